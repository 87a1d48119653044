#pragma once

#include "snmp_agent/skin/SkinMouse.h"

#include <QWidget>
#include <QtGlobal>

#include <functional>

namespace marlowin {

// What the skinned controls share: the mouse events they raise to their
// host, and how a press and a release on their clickable element show.
class SkinControl : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void Click();
    void KeyUp(qint16 Keycode); // never raised
    void MouseDown(qint16 Button, qint16 Shift, float X, float Y);
    void MouseMove(qint16 Button, qint16 Shift, float X, float Y);
    void MouseUp(qint16 Button, qint16 Shift, float X, float Y);

protected:
    // Raises the events of one mouse event on the clickable element.
    // showPressed(true) comes with a press, showPressed(false) with the
    // release. Click comes last: a host may close the window on it, so
    // nothing of the control is touched after.
    void raiseMouseEvents(const SkinMouseEvent &mouse, const std::function<void(bool pressed)> &showPressed);
};

} // namespace marlowin
