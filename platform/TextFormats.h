#pragma once

#include <QDateTime>
#include <QLatin1StringView>
#include <QString>

// Text forms that both programs, their database and their files share, so
// that a key or a stamp written in one folder is read alike in another.
namespace platform {

// A group, level, PDU index or outlet key as two decimal digits ("01",
// "15"); a number of more digits keeps them all.
QString twoDigits(int number);

// The time stamp of log rows, mails, control times and the programs' own
// logs: "2026/03/01 12:00:05".
inline constexpr QLatin1StringView StampFormat("yyyy/MM/dd HH:mm:ss");

// The moment as a stamp, in the time it carries (local or UTC).
QString stampText(const QDateTime &when);

// A stamp read as local time; an invalid QDateTime for any other text.
QDateTime fromStampText(const QString &text);

} // namespace platform
