#pragma once

#include <QString>
#include <QStringList>

namespace corvantis {

// A MailRecipientList entry joins display text and address with this
// character; entries end with ";".
inline constexpr QChar RecipientFieldSeparator = QChar(30);
// The sender addresses at most this many recipients of a list.
inline constexpr int MaxMailRecipients = 9;

// The "To" value of an alarm mail, from the recipient slots (slot 0 first):
// for each slot with an address, the address, the character 30, the address
// and ";". No addresses give "". An address holding a CR or LF is left out,
// since it could never be sent.
QString BuildRecipientList(const QStringList &slotAddresses);

// The recipients of a stored "To" value: the address part (after the first
// character 30, or the whole entry without one) of each of the first nine
// entries ended by ";", leaving out entries whose address is empty.
QStringList toParseRecipients(const QString &to);

// The entries of a stored "To" value whose address is one of `addresses`,
// as they stand and in their order: the "To" of a mail that is still due to
// those recipients alone.
QString toKeepRecipients(const QString &to, const QStringList &addresses);

} // namespace corvantis
