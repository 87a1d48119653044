#pragma once

#include "snmp_agent/skin/SkinPictures.h"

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

// Collects the warnings logged while it lives.
class LoggedWarnings {
public:
    LoggedWarnings()
    {
        m_previous = qInstallMessageHandler(&LoggedWarnings::handler);
        current() = this;
    }
    ~LoggedWarnings()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    // Whether a warning holds the text.
    bool mention(const QString &text) const
    {
        for (const QString &line : lines)
            if (line.contains(text))
                return true;
        return false;
    }
    QStringList lines;

private:
    static LoggedWarnings *&current()
    {
        static LoggedWarnings *instance = nullptr;
        return instance;
    }
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type >= QtWarningMsg && current())
            current()->lines.append(message);
    }
    QtMessageHandler m_previous = nullptr;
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
