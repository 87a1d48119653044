#pragma once

#include <QDateTime>
#include <QString>

namespace platform {
class Clock;
}

namespace corvantis {

struct ServiceContext;
class uctlMailEngine;

// Whether alarm and connection mails are on (SettingsCache SMTP Enable "1").
bool alarmMailOn();

// Queues one mail as every alarm and connection mail is queued: `moment` as
// its event time, the recipients of SettingsCache's slots, no Cc, Bcc or
// attachment, and `text` as title and body. Returns the queued file, "" when
// the mail control queued nothing (no recipients). Throws DatabaseError when
// the queue row cannot be written.
QString queueMailAt(uctlMailEngine &mail, const QDateTime &moment, const QString &text);
// queueMailAt with the current time.
QString queueMailNow(uctlMailEngine &mail, const platform::Clock &clock, const QString &text);

// queueMailNow while alarm mails are on and the context has a mail control;
// true when a mail was queued.
bool queueAlarmMail(ServiceContext &context, const QString &text);

} // namespace corvantis
