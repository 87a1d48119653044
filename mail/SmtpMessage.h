#pragma once

#include "platform/TextChecks.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace corvantis {

// What the sender hands to one SMTP dialogue: the sender settings, the mail's
// recipients (slots already parsed, empty ones left out), its title, its body
// as it is sent (event time, blank line, paragraphs) and the Date header text.
struct SmtpMessage {
    QString senderAddress;
    QString displayName;
    QStringList recipients;
    QString title;
    QString body;
    QString dateText;
};

// "DDD, DD MMM YYYY HH:NN:SS" with English day and month abbreviations and no
// time zone, as the mail headers of this system have always carried it.
QString smtpDateText(const QDateTime &time);

// A text with a CR or an LF would end an SMTP command or a header early and
// let its remainder act as commands or headers.
using platform::hasLineBreak;

// True when the address can stand between the "<" and ">" of MAIL FROM or
// RCPT TO as it is: a "<", ">", blank or character below 32 would close the
// path early and let the rest act as parameters the server refuses, so no
// mail would go out while the setting holds.
bool isPlainMailAddress(const QString &address);

// True when every CR of the text is followed by an LF and every LF follows a
// CR: a bare one inside the message data is read differently by different
// servers, so it is never sent.
bool hasOnlyCrLfPairs(const QString &text);

// The message data sent after DATA, up to but without the closing ".": the
// header block, the blank line that ends it, the body with its CR LF and one
// more CR LF. Lines that start with "." are dot-stuffed so that no line of the
// mail can end the data early.
QByteArray composeMailData(const SmtpMessage &message);

// Doubles the leading "." of every line of CR LF separated data.
QByteArray dotStuff(const QByteArray &data);

} // namespace corvantis
