// Any INI file as people edit them (Config.ini, ModelMapper.ini,
// SNMPSetting.ini, OIDToDBMapper.ini): every key found, written back
// unchanged, and a key set reads back as set, in memory and through a file
// replaced on disk. The section, key and value set are taken from the file's
// own first lines, so that they meet its names.

#include "fuzz/FuzzCheck.h"
#include "platform/IniFile.h"

#include <QLoggingCategory>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace platform;

namespace {

const fuzz::ScratchFolder &scratch()
{
    static const fuzz::ScratchFolder folder;
    return folder;
}

// Written apart from the reader's own loop, so that the check does not
// share its mistakes.
QString trimmedBlanks(QString text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    qsizetype lead = 0;
    while (lead < text.size() && blank(text.at(lead)))
        ++lead;
    return text.remove(0, lead);
}

// How a value reads back: trimmed of blanks and tabs, out of one pair of
// enclosing quotes.
QString readForm(const QString &value)
{
    const QString v = trimmedBlanks(value);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A refused key is logged; the checks, not the log, judge it.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = fuzz::bytesOf(data, size);
    const IniFile file(content);
    const QByteArray written = file.toBytes();
    const IniFile reread(written);
    // Written back, the file reads the same and writes the same again.
    FUZZ_CHECK(reread.toBytes() == written);

    // Only the first three lines name what is looked up; splitting the whole
    // file again would be most of an input's work.
    QStringList lines;
    for (qsizetype at = 0; lines.size() < 3 && at <= content.size();) {
        qsizetype end = at;
        while (end < content.size() && content.at(end) != '\n' && content.at(end) != '\r')
            ++end;
        lines.append(QString::fromLatin1(content.mid(at, end - at)));
        at = end + (end + 1 < content.size() && content.at(end) == '\r' && content.at(end + 1) == '\n' ? 2 : 1);
    }
    const auto line = [&lines](qsizetype i) { return i < lines.size() ? lines.at(i) : QString(); };
    const QString section = trimmedBlanks(trimmedBlanks(line(0)).mid(1).section(u']', 0, 0));
    // Keys are looked up by their trimmed name; setting one trims it.
    const QString key = trimmedBlanks(line(1).section(u'=', 0, 0));
    const QString value = line(1).section(u'=', 1);

    const std::optional<QString> before = file.value(section, key);
    FUZZ_CHECK(reread.value(section, key) == before);

    IniFile changed = file;
    if (changed.setValue(section, key, value)) {
        FUZZ_CHECK(changed.value(section, key) == readForm(value));
        FUZZ_CHECK(IniFile(changed.toBytes()).value(section, key) == readForm(value));
        // Every other key of the file reads as before.
        const QString other = trimmedBlanks(line(2).section(u'=', 0, 0));
        if (other.compare(key, Qt::CaseInsensitive) != 0)
            FUZZ_CHECK(changed.value(section, other) == file.value(section, other));
    }

    // The same through the file on disk, as both programs use it. A file
    // replaced on disk costs far more than the rules above, which are the
    // same code after one read and before one replacement: one input in
    // 128 goes there (some 80,000 in a run of 10 million).
    if (size % 128 != 0)
        return 0;
    const QString path = scratch().put(QStringLiteral("settings.ini"), content);
    FUZZ_CHECK(readIniString(path, section, key, QStringLiteral("0"))
               == before.value_or(QStringLiteral("0")).left(999));
    if (writeIniString(path, section, key, value))
        FUZZ_CHECK(readIniString(path, section, key, QString(), 100000) == readForm(value));
    (void)deleteIniSection(path, section);
    FUZZ_CHECK(readIniString(path, section, key, QStringLiteral("gone")) == QStringLiteral("gone"));
    return 0;
}
