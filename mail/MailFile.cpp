/*
 * Converts an alarm mail between its seven strings and its INI file. write() passes setIn() to the
 * file update, and read() hands the parsed file to from(), so both can also run on contents in
 * memory. writeTo() touches one key of an existing mail, and sentBody() derives the mailed text
 * without changing the stored Body.
 */
#include "mail/MailFile.h"

#include "mail/SmtpMessage.h"

namespace corvantis {

QString MailFile::fileName(const QString &head, const QDateTime &eventTime, const std::array<int, 3> &numbers)
{
    // Numbers 7, 12 and 0 add "7120" after the time.
    return head + eventTime.toString(QStringLiteral("yyyyMMddHHmmss")) + QString::number(numbers[0])
        + QString::number(numbers[1]) + QString::number(numbers[2]) + QStringLiteral(".ini");
}

QString MailFile::sentBody() const
{
    const QString paragraphBreak = QStringLiteral("\r\n\r\n");
    QString body = Body;
    // Works on a copy. With event time T, a Body of A, character 30, B becomes T, blank line, A,
    // blank line, B.
    body.replace(QChar(30), paragraphBreak);
    return EventTime + paragraphBreak + body;
}

bool MailFile::hasLineBreak() const
{
    for (const QString *v : {&EventTime, &To, &Cc, &Bcc, &Title, &Body, &Attachment}) {
        // The namespace must be spelled out, because the member function of the same name hides
        // the free one here.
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
    return platform::updateIniFile(path, [this](platform::IniFile &file) { return setIn(file); });
}

bool MailFile::setIn(platform::IniFile &file) const
{
    // In the order a reader of the file expects them.
    const std::pair<const char *, const QString *> keys[] = {
        {"Event time", &EventTime}, {"To", &To}, {"Cc", &Cc}, {"Bcc", &Bcc}, {"Title", &Title}, {"Body", &Body},
        {"Attachment", &Attachment}};
    for (const auto &[key, value] : keys) {
        // Stops at the first value that cannot be set. Keys set before it stay in `file`, so a
        // caller working in memory should drop the object on false.
        if (!file.setValue(Section, QString::fromLatin1(key), *value))
            return false;
    }
    return true;
}

bool MailFile::writeTo(const QString &path, const QString &to)
{
    if (corvantis::hasLineBreak(to))
        return false;
    return platform::updateIniFile(
        path, [&to](platform::IniFile &file) { return file.setValue(Section, QStringLiteral("To"), to); });
}

MailFile MailFile::read(const QString &path) { return from(platform::readIniFile(path)); }

MailFile MailFile::from(const platform::IniFile &file)
{
    const auto get = [&file](const char *key, int bufferSize) {
        // The default "0" makes a missing key look the same as a stored "0".
        return platform::iniString(file, Section, QString::fromLatin1(key), QStringLiteral("0"), bufferSize);
    };
    MailFile f;
    f.To = get("To", 1000);
    f.Cc = get("Cc", 1000);
    f.Bcc = get("Bcc", 1000);
    f.Title = get("Title", 1000);
    f.Body = get("Body", 10000);
    f.EventTime = get("Event time", 1000);
    f.Attachment = get("Attachment", 1000);
    return f;
}

} // namespace corvantis
