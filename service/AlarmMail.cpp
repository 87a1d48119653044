/*
 * Queues the service's mails through the mail control. queueAlarmMail decides whether a mail may
 * go out, queueMailNow adds the current time, and queueMailAt puts the mail together.
 */
#include "service/AlarmMail.h"

#include "service/ServiceContext.h"

#include "database/SettingsCache.h"
#include "mail/MailRecipientList.h"
#include "mail/uctlMailEngine.h"
#include "platform/Clock.h"
#include "platform/TextFormats.h"

namespace corvantis {

bool alarmMailOn() { return SettingsCache.SMTPConfiguration.Enable == QLatin1String("1"); }

QString queueMailAt(uctlMailEngine &mail, const QDateTime &moment, const QString &text)
{
    // The slots are taken as they stand, without a test for empty addresses here;
    // BuildRecipientList gets them all.
    QStringList addresses;
    for (const MailRecipientRecord &recipient : SettingsCache.MailRecipient)
        addresses << recipient.EmailAddress;
    return mail.toOutputMailFile(platform::stampText(moment), BuildRecipientList(addresses), QString(), QString(), text,
                                 text, QString());
}

QString queueMailNow(uctlMailEngine &mail, const platform::Clock &clock, const QString &text)
{
    return queueMailAt(mail, clock.now(), text);
}

bool queueAlarmMail(ServiceContext &context, const QString &text)
{
    // The control is tested here because it is dereferenced below; a DatabaseError from the
    // queueing goes on to the caller.
    if (!alarmMailOn() || !context.uc_MailEngine)
        return false;
    return !queueMailNow(*context.uc_MailEngine, context.clock, text).isEmpty();
}

} // namespace corvantis
