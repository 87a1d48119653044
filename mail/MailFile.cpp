#include "MailFile.h"

#include "SmtpMessage.h"

namespace corvantis {

QString MailFile::fileName(const QString &head, const QDateTime &eventTime, const std::array<int, 3> &numbers)
{
    return head + eventTime.toString(QStringLiteral("yyyyMMddHHmmss")) + QString::number(numbers[0])
           + QString::number(numbers[1]) + QString::number(numbers[2]) + QStringLiteral(".ini");
}

QString MailFile::sentBody() const
{
    const QString paragraphBreak = QStringLiteral("\r\n\r\n");
    QString body = Body;
    body.replace(QChar(30), paragraphBreak);
    return EventTime + paragraphBreak + body;
}

bool MailFile::hasLineBreak() const
{
    for (const QString *v : {&EventTime, &To, &Cc, &Bcc, &Title, &Body, &Attachment}) {
        if (corvantis::hasLineBreak(*v))
            return true;
    }
    return false;
}

} // namespace corvantis
