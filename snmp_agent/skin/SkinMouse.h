#pragma once

#include "snmp_agent/skin/SkinPictures.h"

#include <QMouseEvent>
#include <QWidget>
#include <QtGlobal>

// The mouse as the skinned controls report it: the arguments of their
// MouseDown, MouseMove and MouseUp events, coded as the hosts expect
// (buttons 1 left, 2 right, 4 middle; shift state 1 Shift, 2 Ctrl, 4 Alt;
// positions in twips), and when a release completes a Click.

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

inline bool isMouseButtonOrMove(const QEvent *event)
{
    const auto type = event->type();
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseMove;
}

// One mouse event on a clickable element of a control.
struct SkinMouseEvent {
    enum Kind { Down, SecondDown, Move, Up } kind;
    qint16 button; // the button pressed or released; the buttons held for a move
    qint16 shift;
    float x; // twips, in the element
    float y;
    bool click; // an Up that completes a click
};

// Tells clicks on one element: the left button pressed on it and released
// over the area (the element itself or a control that holds it). The second press of a
// double click starts none.
class SkinClickTracker {
public:
    // For an event that isMouseButtonOrMove.
    SkinMouseEvent read(const QEvent *event, const QWidget *element, const QWidget *area)
    {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        SkinMouseEvent read{
            SkinMouseEvent::Move,
            mouseButtonCode(event->type() == QEvent::MouseMove ? mouse->buttons() : Qt::MouseButtons(mouse->button())),
            shiftCode(mouse->modifiers()),
            float(mouse->position().x() * TwipsPerPixel),
            float(mouse->position().y() * TwipsPerPixel),
            false};
        const bool left = mouse->button() == Qt::LeftButton;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            read.kind = SkinMouseEvent::Down;
            m_armed = left;
            break;
        case QEvent::MouseButtonDblClick:
            read.kind = SkinMouseEvent::SecondDown;
            m_armed = false;
            break;
        case QEvent::MouseButtonRelease:
            read.kind = SkinMouseEvent::Up;
            read.click = m_armed && left && area->rect().contains(element->mapTo(area, mouse->position().toPoint()));
            m_armed = false;
            break;
        default:
            break;
        }
        return read;
    }
    void reset() { m_armed = false; }

private:
    bool m_armed = false;
};

} // namespace marlowin
