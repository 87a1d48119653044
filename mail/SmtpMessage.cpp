/*
 * Builds the bytes that follow DATA and offers the text checks that go with them.
 * composeMailData() puts its fields in unchecked, so breaks in them must be ruled out beforehand,
 * as the SmtpDialogue constructor does.
 */
#include "mail/SmtpMessage.h"

#include <QLocale>

namespace corvantis {

namespace {
const QString CrLf = QStringLiteral("\r\n");
const QString XMailer = QStringLiteral("X-Mailer: JNQ Reporter v 2.x");
} // namespace

QString smtpDateText(const QDateTime &time)
{
    // The C locale keeps the names English whatever the system's language.
    return QLocale::c().toString(time, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
}

bool isPlainMailAddress(const QString &address)
{
    for (const QChar c : address) {
        // An empty address passes, since there is no character to reject.
        if (c.unicode() <= 32 || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
    }
    return true;
}

bool hasOnlyCrLfPairs(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The bounds are tested before the neighbour is read, so a CR at the very end or an LF at
        // the very start fails.
        if (text[i] == QLatin1Char('\r') && (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n')))
            return false;
        if (text[i] == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r')))
            return false;
    }
    return true;
}

QByteArray composeMailData(const SmtpMessage &message)
{
    QString headers;
    headers += QStringLiteral("From: ") + message.displayName + QLatin1Char('<') + message.senderAddress
        + QLatin1Char('>') + CrLf;
    headers += QStringLiteral("Date: ") + message.dateText + CrLf;
    headers += XMailer + CrLf;
    // Further recipients go on folded lines that start with a tab.
    QString to = QStringLiteral("To: ");
    for (qsizetype i = 0; i < message.recipients.size(); ++i) {
        // Recipients A and B give "To: A<A>," and, on the next line after a tab, "B<B>".
        if (i > 0)
            to += QLatin1Char(',') + CrLf + QLatin1Char('\t');
        to += message.recipients[i] + QLatin1Char('<') + message.recipients[i] + QLatin1Char('>');
    }
    headers += to + CrLf;
    headers += QStringLiteral("Subject: ") + message.title + CrLf;

    const QString data = headers + CrLf + message.body + CrLf + CrLf;
    return dotStuff(data.toLatin1());
}

QByteArray dotStuff(const QByteArray &data)
{
    QByteArray out;
    out.reserve(data.size() + 16);
    // The first byte starts a line too, though no CR LF precedes it.
    bool lineStart = true;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (lineStart && c == '.')
            out += '.';
        out += c;
        // Only a full CR LF starts a new line: ".a", CR LF, ".b" becomes "..a", CR LF, "..b".
        lineStart = c == '\n' && i > 0 && data[i - 1] == '\r';
    }
    return out;
}

} // namespace corvantis
