/*
 * Turns one mouse event on a clickable element into signals and a pressed or released look. The
 * look changes before the signal goes out, and the second press of a double click changes it
 * without a MouseDown.
 */
#include "snmp_agent/skin/SkinControl.h"

namespace marlowin {

void SkinControl::raiseMouseEvents(const SkinMouseEvent &mouse, const std::function<void(bool pressed)> &showPressed)
{
    switch (mouse.kind) {
    case SkinMouseEvent::Down:
        showPressed(true);
        emit MouseDown(mouse.button, mouse.shift, mouse.x, mouse.y);
        break;
    case SkinMouseEvent::SecondDown:
        showPressed(true);
        break;
    case SkinMouseEvent::Move:
        emit MouseMove(mouse.button, mouse.shift, mouse.x, mouse.y);
        break;
    case SkinMouseEvent::Up:
        showPressed(false);
        emit MouseUp(mouse.button, mouse.shift, mouse.x, mouse.y);
        if (mouse.click)
            emit Click();
        break;
    }
}

} // namespace marlowin
