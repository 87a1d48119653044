/*
 * Packs a queued request into one text and back, with its fields in fixed order around character
 * 29.
 */
#include "database/RequestListItem.h"

#include <QChar>
#include <QStringList>

namespace corvantis {

namespace {
constexpr QChar kFieldSeparator(29);
}

QString RequestListItem::toText() const { return RequestID + kFieldSeparator + UserID + kFieldSeparator + Input; }

RequestListItem RequestListItem::fromText(const QString &text)
{
    const QStringList fields = text.split(kFieldSeparator);
    // Missing fields come out as null strings.
    return {fields.value(0), fields.value(1), fields.value(2)};
}

} // namespace corvantis
