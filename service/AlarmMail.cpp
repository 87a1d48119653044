#include "service/AlarmMail.h"

#include "service/RequestCommand.h"
#include "service/ServiceContext.h"

#include "database/SettingsCache.h"
#include "mail/MailRecipientList.h"
#include "mail/uctlMailEngine.h"
#include "platform/Clock.h"

namespace corvantis {

bool alarmMailOn() { return SettingsCache.SMTPConfiguration.Enable == QLatin1String("1"); }

std::optional<qint64> mailIntervalSeconds()
{
    // The setting holds at most two digits; a wider number is taken as it
    // stands rather than folded into 16 bits.
    const auto minutes = toStrictNumber(SettingsCache.SMTPConfiguration.Interval, 0, 999999999);
    if (!minutes)
        return std::nullopt;
    return qint64(*minutes) * 60;
}

bool queueAlarmMail(ServiceContext &context, const QString &text)
{
    if (!alarmMailOn() || !context.uc_MailEngine)
        return false;
    QStringList addresses;
    for (const MailRecipientRecord &recipient : SettingsCache.MailRecipient)
        addresses << recipient.EmailAddress;
    const QString when = context.clock.now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    return !context.uc_MailEngine
                ->toOutputMailFile(when, BuildRecipientList(addresses), QString(), QString(), text, text, QString())
                .isEmpty();
}

QString toRunTimeStamp(const QDateTime &moment) { return moment.toUTC().toString(Qt::ISODateWithMs); }

QDateTime fromRunTimeStamp(const QString &stamp)
{
    // Only what toRunTimeStamp writes: "yyyy-MM-ddTHH:mm:ss.zzzZ".
    if (stamp.size() != 24 || stamp.at(10) != QLatin1Char('T') || !stamp.endsWith(QLatin1Char('Z')))
        return QDateTime();
    return QDateTime::fromString(stamp, Qt::ISODateWithMs);
}

bool stampOlderThan(const QString &stamp, const QDateTime &now, std::optional<qint64> seconds)
{
    const QDateTime when = fromRunTimeStamp(stamp);
    if (!when.isValid() || !seconds)
        return false;
    return when.msecsTo(now) > *seconds * 1000;
}

} // namespace corvantis
