#pragma once

#include "platform/TextChecks.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <utility>
#include <variant>

// "Catch, log and go on" for the service: every entry point from the event
// loop (a timer tick, a link or reply event, a request, a start-up or
// shutdown step) runs its steps through contained(), so that one failing
// statement never leaves the later steps undone and no exception ever
// reaches Qt's event loop.
namespace corvantis {

// What a step does, and the request or group it does it for, as its failure
// names it: {"removing the process row", "of request", RequestID} logs
// `removing the process row of request "R1" failed: ...`. A text subject is
// quoted through platform::logQuoted, so that no character of it can break
// or forge the line.
struct StepName {
    StepName(const char *what)
        : what(what)
    { }
    StepName(const char *what, const char *of, int subject)
        : what(what)
        , of(of)
        , subject(subject)
    { }
    StepName(const char *what, const char *of, const QString &subject)
        : what(what)
        , of(of)
        , subject(subject)
    { }

    const char *what;
    const char *of = nullptr;
    std::variant<std::monostate, int, QString> subject;
};

inline QDebug operator<<(QDebug line, const StepName &name)
{
    line << name.what;
    if (name.of) {
        line << name.of;
        if (const int *number = std::get_if<int>(&name.subject))
            line << *number;
        else if (const QString *text = std::get_if<QString>(&name.subject)) {
            const QDebugStateSaver saved(line);
            line.noquote() << platform::logQuoted(*text);
        }
    }
    return line;
}

using LogCategory = const QLoggingCategory &(*)();

// Runs the step. When it throws (a DatabaseError from a failing statement,
// or any other std::exception), logs a warning in the category:
//     <step name> failed: "<the error's text>"
// and returns false; the caller goes on. The error's text is quoted through
// platform::logQuoted, as it can carry a value; it is all that is told of the
// error, and no connection text is ever part of it. Returns true when the
// step ran through.
template<typename Step>
bool contained(LogCategory category, const StepName &name, Step &&step)
{
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const std::exception &e) {
        qCWarning(category).noquote() << name << "failed:" << platform::logQuoted(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace corvantis
