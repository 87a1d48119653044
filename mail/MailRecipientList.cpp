/*
 * Writes and reads the "To" text of a stored mail. Both readers go through recipientEntries() and
 * entryAddress(), so they agree on which entries count and where an address starts.
 */
#include "mail/MailRecipientList.h"

#include "mail/MailLogging.h"
#include "mail/SmtpMessage.h"

namespace corvantis {

// Slots A, empty and B give two entries, "A", character 30, "A;" and the same for B; the empty
// slot leaves no gap.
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

namespace {

// The entries ended by ";" that the sender reads (the first nine).
QStringList recipientEntries(const QString &to)
{
    QStringList pieces = to.split(QLatin1Char(';'));
    // split() gives at least one piece even for an empty text, so there is something to remove.
    // "A;B" yields only A, "A;B;" yields both.
    pieces.removeLast(); // the text after the last ";" is no entry
    // The cut comes before empty addresses are dropped, so an empty entry still uses up one of the
    // nine places.
    return pieces.mid(0, MaxMailRecipients);
}

QString entryAddress(const QString &entry)
{
    const qsizetype sep = entry.indexOf(RecipientFieldSeparator);
    return sep < 0 ? entry : entry.mid(sep + 1);
}

} // namespace

QStringList toParseRecipients(const QString &to)
{
    QStringList recipients;
    for (const QString &entry : recipientEntries(to)) {
        const QString address = entryAddress(entry);
        if (!address.isEmpty())
            recipients.append(address);
    }
    return recipients;
}

QString toKeepRecipients(const QString &to, const QStringList &addresses)
{
    QString kept;
    for (const QString &entry : recipientEntries(to)) {
        const QString address = entryAddress(entry);
        // Compares whole addresses, case included. The ";" is put back so that the result can be
        // parsed again.
        if (!address.isEmpty() && addresses.contains(address))
            kept += entry + QLatin1Char(';');
    }
    return kept;
}

} // namespace corvantis
