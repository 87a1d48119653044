/*
 * Takes over Qt's process-wide message handler for the lifetime of an object and keeps the texts
 * in lines. The handler is a static function, so it finds the object through one shared pointer;
 * only one object may live at a time. The previous handler is not called meanwhile and returns on
 * destruction.
 */
#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the warnings (and info lines) logged while it lives, and the
// debug lines too when asked.
class LoggedWarnings {
public:
    enum Lines { WarningsAndInfo, EveryLine };

    explicit LoggedWarnings(Lines lines = WarningsAndInfo)
        : m_everyLine(lines == EveryLine)
    {
        m_previous = qInstallMessageHandler(&LoggedWarnings::handler);
        current() = this;
    }
    ~LoggedWarnings()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LoggedWarnings(const LoggedWarnings &) = delete;
    LoggedWarnings &operator=(const LoggedWarnings &) = delete;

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
        // Only debug messages are filtered, so critical ones are kept too.
        if (current() && (type != QtDebugMsg || current()->m_everyLine))
            current()->lines.append(message);
    }
    QtMessageHandler m_previous = nullptr;
    bool m_everyLine = false;
};
