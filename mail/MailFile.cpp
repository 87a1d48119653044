#include "mail/MailFile.h"

#include "mail/SmtpMessage.h"
#include "device_link/mGSini.h"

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

namespace corvantis {

namespace {
const QString Section = QStringLiteral("Mail");
} // namespace

bool MailFile::write(const QString &path) const
{
    // In the order a reader of the file expects them; the first write creates
    // the file.
    const std::pair<const char *, const QString *> keys[] = {
        {"Event time", &EventTime}, {"To", &To}, {"Cc", &Cc}, {"Bcc", &Bcc}, {"Title", &Title}, {"Body", &Body},
        {"Attachment", &Attachment}};
    for (const auto &[key, value] : keys) {
        if (toSetINI(Section, QString::fromLatin1(key), *value, path) == 0)
            return false;
    }
    return true;
}

MailFile MailFile::read(const QString &path)
{
    MailFile f;
    f.To = toGetINI(Section, QStringLiteral("To"), path, 1000);
    f.Cc = toGetINI(Section, QStringLiteral("Cc"), path, 1000);
    f.Bcc = toGetINI(Section, QStringLiteral("Bcc"), path, 1000);
    f.Title = toGetINI(Section, QStringLiteral("Title"), path, 1000);
    f.Body = toGetINI(Section, QStringLiteral("Body"), path, 10000);
    f.EventTime = toGetINI(Section, QStringLiteral("Event time"), path, 1000);
    f.Attachment = toGetINI(Section, QStringLiteral("Attachment"), path, 1000);
    return f;
}

} // namespace corvantis
