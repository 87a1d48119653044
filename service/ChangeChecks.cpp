/*
 * Decides whether the new values of a request may be taken, before anything is changed.
 * acceptChange runs each value through valueRefusal, which tests the characters first and the
 * column width last, and hands the first refusal to logRefusedChange. Nothing is altered here, so
 * callers have to ask before their first effect.
 */
#include "service/ChangeChecks.h"

#include "database/core/SchemaTables.h"
#include "mail/SmtpMessage.h"
#include "platform/TextChecks.h"
#include "service/RequestCall.h"
#include "service/ServiceLogging.h"

namespace corvantis {

NewValue newSettingValue(const SettingColumn &column, const QString &value, ValueCharacters characters)
{
    return NewValue{QString::fromLatin1(column.table), QString::fromLatin1(column.column), value, characters};
}

QString valueRefusal(const NewValue &value)
{
    const QString &text = value.value;
    switch (value.characters) {
    case ValueCharacters::Frame:
        if (!platform::isPrintableAscii(text))
            return QStringLiteral("it holds a character outside printable ASCII (32 to 126)");
        break;
    case ValueCharacters::MailAddress:
    case ValueCharacters::Line:
        // A line break is a control character too; testing it first gives the log the more exact
        // reason.
        if (platform::hasLineBreak(text))
            return QStringLiteral("it holds a line break (CR or LF)");
        if (!platform::isLatin1(text))
            return QStringLiteral("it holds a character outside Latin-1");
        if (platform::hasControlCharacter(text))
            return QStringLiteral("it holds a control character");
        if (value.characters == ValueCharacters::MailAddress && !isPlainMailAddress(text))
            return QStringLiteral("the address holds \"<\", \">\", a blank or a character below 32");
        break;
    case ValueCharacters::Any:
        break;
    }
    // Only the width test is skipped for such a value; its characters have been checked above.
    if (value.width == ValueWidth::CutWhereItGoes)
        return QString();
    // A width of 0 or less sets no limit. With a width of 16, a text of 16 characters passes and
    // one of 17 is refused as "17 characters, the column holds 16".
    const int width = schemaTable(value.table).columnWidth(value.column);
    if (width > 0 && text.size() > width)
        return QStringLiteral("%1 characters, the column holds %2").arg(text.size()).arg(width);
    return QString();
}

bool acceptChange(const RequestCall &call, std::initializer_list<NewValue> values)
{
    // The first refusal ends the loop, so a request with several bad values still writes one log
    // line.
    for (const NewValue &value : values) {
        const QString reason = valueRefusal(value);
        if (!reason.isEmpty()) {
            logRefusedChange(call, value.table + QLatin1Char('.') + value.column, reason);
            return false;
        }
    }
    return true;
}

void logRefusedChange(const RequestCall &call, const QString &what, const QString &reason)
{
    qCWarning(lcServiceRequests).noquote()
        << QStringLiteral("request %1 code %2: %3 refused, %4; nothing changed")
               .arg(platform::logQuoted(call.M_RequestID), call.command().code(), what, reason);
}

} // namespace corvantis
