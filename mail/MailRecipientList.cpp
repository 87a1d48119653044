#include "mail/MailRecipientList.h"

#include "mail/MailLogging.h"
#include "mail/SmtpMessage.h"

namespace corvantis {

QString BuildRecipientList(const QStringList &slotAddresses)
{
    QString list;
    for (const QString &address : slotAddresses) {
        if (address.isEmpty())
            continue;
        if (hasLineBreak(address)) {
            qCWarning(lcMail) << "a mail recipient holding a line break is left out";
            continue;
        }
        list += address + RecipientFieldSeparator + address + QLatin1Char(';');
    }
    return list;
}

QStringList toParseRecipients(const QString &to)
{
    QStringList pieces = to.split(QLatin1Char(';'));
    pieces.removeLast(); // the text after the last ";" is no entry
    QStringList recipients;
    for (qsizetype i = 0; i < pieces.size() && i < MaxMailRecipients; ++i) {
        const qsizetype sep = pieces[i].indexOf(RecipientFieldSeparator);
        const QString address = sep < 0 ? pieces[i] : pieces[i].mid(sep + 1);
        if (!address.isEmpty())
            recipients.append(address);
    }
    return recipients;
}

} // namespace corvantis
