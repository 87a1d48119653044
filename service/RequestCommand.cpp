/*
 * Takes a request's Input apart in stages: into commands, each command into its filtered text and
 * code, and that text into fields, which the strict converters turn into numbers, places and
 * dates. The functions keep no state, and a field that breaks a converter's rule gives nullopt
 * instead of an exception.
 */
#include "service/RequestCommand.h"

#include "device_link/mConvertion.h"

namespace corvantis {

QStringList toSplitRequestInput(const QString &Input)
{
    // Without a character 29 indexOf gives -1, and left(-1) keeps the whole Input. Split returns
    // at least one piece, so removeLast has one to take even for an empty Input.
    QStringList commands = Input.left(Input.indexOf(RequestInputEnd)).split(RequestCommandEnd);
    // The piece after the last 30 (empty when Input ends with one) never runs.
    commands.removeLast();
    return commands;
}

QString requestCommandCode(const QString &command)
{
    if (command.size() < 9)
        return QString();
    return command.mid(4, 5);
}

QStringList requestInputCodes(const QString &Input)
{
    QStringList codes;
    for (const QString &command : toSplitRequestInput(Input))
        codes.append(requestCommandCode(command));
    return codes;
}

QString toFilterRequestCommand(const QString &command, const std::function<bool(const QString &code)> &keepsAll)
{
    const QString code = requestCommandCode(command);
    if (!code.isEmpty() && keepsAll && keepsAll(code))
        return command;
    return toRemoveSpecialChar(command);
}

// m_fields splits m_text, not the moved-from parameter; this relies on m_text being declared first
// in the class.
RequestCommand::RequestCommand(QString text)
    : m_text(std::move(text))
    , m_fields(m_text.split(RequestFieldSeparator))
{ }

std::optional<int> toStrictNumber(const QString &text, int min, int max)
{
    // Nine digits always fit an int, so no value can wrap into the bounds.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<int> toRequestPlace(const QString &text, RequestPlace place)
{
    switch (place) {
    case RequestPlace::Group:
        return toStrictNumber(text, 1, 15);
    case RequestPlace::Level:
        return toStrictNumber(text, 1, 16);
    case RequestPlace::Outlet:
        return toStrictNumber(text, 1, 24);
    case RequestPlace::WebUser:
        return toStrictNumber(text, 0, 4);
    case RequestPlace::Recipient:
        return toStrictNumber(text, 1, 10);
    }
    return std::nullopt;
}

std::optional<QDate> toStrictDate(const QString &year, const QString &month, const QString &day)
{
    const auto y = toStrictNumber(year, 1, 9999);
    const auto m = toStrictNumber(month, 1, 12);
    const auto d = toStrictNumber(day, 1, 31);
    // The three are tested before they are dereferenced; 31, 4 and 2023 pass their ranges, and
    // only isValid turns that date down.
    if (!y || !m || !d || !QDate::isValid(*y, *m, *d))
        return std::nullopt;
    return QDate(*y, *m, *d);
}

} // namespace corvantis
