// Any file in the mail cache folder read as a queued mail: the seven values,
// each a single line within its length, the same from the file as from its
// bytes, and a mail read back as it was written when its values fit the file.

#include "fuzz/FuzzCheck.h"
#include "mail/MailFile.h"

#include <cstddef>
#include <cstdint>

using namespace corvantis;

namespace {

const fuzz::ScratchFolder &scratch()
{
    static const fuzz::ScratchFolder folder;
    return folder;
}

QList<QString> valuesOf(const MailFile &m) { return {m.EventTime, m.To, m.Cc, m.Bcc, m.Title, m.Body, m.Attachment}; }

// A value that the file's reading rules give back unchanged: no blank or tab
// at either end, not enclosed in a pair of quotes, within the read limit.
bool keepsAsWritten(const QString &value, qsizetype limit)
{
    if (value.size() > limit || value.contains(QChar(0)))
        return false;
    if (!value.isEmpty()) {
        const QChar first = value.front(), last = value.back();
        if (first == u' ' || first == u'\t' || last == u' ' || last == u'\t')
            return false;
        if (value.size() >= 2 && (first == u'"' || first == u'\'') && last == first)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const MailFile mail = MailFile::from(platform::IniFile(bytes));
    FUZZ_CHECK(!mail.hasLineBreak());
    const QList<QString> values = valuesOf(mail);
    for (qsizetype i = 0; i < values.size(); ++i)
        FUZZ_CHECK(values[i].size() <= (i == 5 ? 9999 : 999));
    (void)mail.sentBody();

    bool roundTrip = true;
    for (qsizetype i = 0; i < values.size(); ++i)
        roundTrip = roundTrip && keepsAsWritten(values[i], i == 5 ? 9999 : 999);
    if (roundTrip) {
        platform::IniFile written;
        FUZZ_CHECK(mail.setIn(written));
        FUZZ_CHECK(valuesOf(MailFile::from(platform::IniFile(written.toBytes()))) == values);
    }

    // Reading and writing a file on disk are the same steps on its contents
    // after one read and before one replacement: one input in 256 goes
    // through real files, on memory, so that those steps stay covered
    // without being most of the run.
    if (size % 256 != 0)
        return 0;
    const QString path = scratch().put(QStringLiteral("mail.ini"), bytes);
    FUZZ_CHECK(valuesOf(MailFile::read(path)) == values);
    if (roundTrip) {
        const QString copy = scratch().path(QStringLiteral("copy.ini"));
        QFile::remove(copy);
        FUZZ_CHECK(mail.write(copy));
        FUZZ_CHECK(valuesOf(MailFile::read(copy)) == values);
    }
    return 0;
}
