#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvantis {

struct ServiceContext;

// Queues one alarm or connection mail while the alarm-mail switch of
// SettingsCache is "1": the current time as the event time, the recipients
// of the cache's slots, no Cc, Bcc or attachment, and `text` as title and
// body. True when a mail was queued; false with the switch off, without a
// mail control, or when the mail control queued nothing (no recipients).
// Throws DatabaseError when the queue row cannot be written.
bool queueAlarmMail(ServiceContext &context, const QString &text);

// Whether alarm mails are on (SettingsCache SMTP Enable is "1").
bool alarmMailOn();

// The mail interval setting in seconds; nullopt when the setting is no whole
// number, which then never counts as elapsed.
std::optional<qint64> mailIntervalSeconds();

// Run-time stamps that stay in memory (the time of the last mail about a
// lost link, the alarm stamps) are kept in UTC, so that their ages hold
// across midnight and clock changes. Held as text in the records' fields.
QString toRunTimeStamp(const QDateTime &moment);
// The moment of a stamp; an invalid QDateTime for "" or any other text.
QDateTime fromRunTimeStamp(const QString &stamp);
// True when the stamp holds a moment more than `seconds` before `now`; an
// empty or unreadable stamp, or no interval, is never older.
bool stampOlderThan(const QString &stamp, const QDateTime &now, std::optional<qint64> seconds);

} // namespace corvantis
