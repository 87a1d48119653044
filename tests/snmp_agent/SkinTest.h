#pragma once

#include "snmp_agent/skin/SkinPictures.h"
#include "tests/support/LoggedWarnings.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

// Skinned-control tests read the pictures committed with the controls.
class SkinTest : public testing::Test {
protected:
    void SetUp() override { marlowin::setSkinProgramFolder(QStringLiteral(MARLOWIN_SKIN_DIR)); }
    void TearDown() override { marlowin::setSkinProgramFolder({}); }
};

// A mouse event straight to one widget, with the buttons held after it.
inline void sendMouseAt(QWidget *widget, QEvent::Type type, QPoint at, QPoint global, Qt::MouseButton button,
                        Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(global), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline void sendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    sendMouseAt(widget, type, at, widget->mapToGlobal(at), button, held);
}
