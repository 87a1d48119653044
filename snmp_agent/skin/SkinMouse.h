#pragma once

#include <QMouseEvent>
#include <QtGlobal>

// Mouse arguments of the skinned controls' MouseDown, MouseMove and MouseUp
// events, coded as the hosts expect: buttons 1 left, 2 right, 4 middle;
// shift state 1 Shift, 2 Ctrl, 4 Alt; positions in twips.

namespace marlowin {

inline qint16 mouseButtonCode(Qt::MouseButtons buttons)
{
    return static_cast<qint16>((buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0)
                               | (buttons & Qt::MiddleButton ? 4 : 0));
}

inline qint16 shiftCode(Qt::KeyboardModifiers modifiers)
{
    return static_cast<qint16>((modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
                               | (modifiers & Qt::AltModifier ? 4 : 0));
}

// The button of a press or release; the buttons held for a move.
inline qint16 eventButtonCode(const QMouseEvent *event)
{
    return mouseButtonCode(event->type() == QEvent::MouseMove ? event->buttons() : Qt::MouseButtons(event->button()));
}

} // namespace marlowin
