/*
 * Formats numbers and moments as text, with one stamp pattern for both writing and reading back.
 */
#include "platform/TextFormats.h"

namespace platform {

QString twoDigits(int number) { return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')); }

QString stampText(const QDateTime &when) { return when.toString(StampFormat); }

QDateTime fromStampText(const QString &text) { return QDateTime::fromString(text, StampFormat); }

} // namespace platform
