#include "platform/IniFile.h"
#include "platform/PlatformLogging.h"

#include "platform/SNMPSettingFile.h"
#include "platform/TextChecks.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Only blanks and tabs: a Latin-1 no-break space (0xA0) is part of a value.
QStringView trimmedBlanks(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString unquoted(QStringView value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2).toString();
    }
    return value.toString();
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

IniFile::IniFile(const QByteArray &content)
{
    const QString text = QString::fromLatin1(content);
    m_lines.reserve(content.count('\n') + 1);
    bool lineEndSeen = false;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        m_lines.append(parse(text.mid(start, end - start)));
        if (end == text.size())
            break;
        qsizetype next = end + 1;
        if (text.at(end) == QLatin1Char('\r') && next < text.size() && text.at(next) == QLatin1Char('\n'))
            ++next;
        if (!lineEndSeen) {
            m_lineEnd = text.mid(end, next - end).toLatin1();
            lineEndSeen = true;
        }
        start = next;
    }
}

IniFile::Line IniFile::parse(const QString &text)
{
    Line line;
    line.text = text;
    // Views of the line: a file's lines are parsed whole at every read, and
    // only the name is kept apart.
    const QStringView trimmed = trimmedBlanks(text);
    if (trimmed.startsWith(QLatin1Char('['))) {
        qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        if (close < 0)
            close = trimmed.size();
        line.kind = Kind::Section;
        line.name = trimmedBlanks(trimmed.mid(1, close - 1)).toString();
    } else if (!trimmed.startsWith(QLatin1Char(';'))) {
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            line.kind = Kind::Key;
            line.name = trimmedBlanks(trimmed.left(equals)).toString();
        }
    }
    return line;
}

qsizetype IniFile::findSection(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).kind == Kind::Section && sameName(m_lines.at(i).name, section))
            return i;
    }
    return -1;
}

qsizetype IniFile::sectionEnd(qsizetype header) const
{
    qsizetype i = header + 1;
    while (i < m_lines.size() && m_lines.at(i).kind != Kind::Section)
        ++i;
    return i;
}

qsizetype IniFile::findKey(qsizetype header, const QString &key) const
{
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (m_lines.at(i).kind == Kind::Key && sameName(m_lines.at(i).name, key))
            return i;
    }
    return -1;
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const qsizetype at = findKey(header, key);
    if (at < 0)
        return std::nullopt;
    const QString &text = m_lines.at(at).text;
    return unquoted(trimmedBlanks(QStringView(text).mid(text.indexOf(QLatin1Char('=')) + 1)));
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString name = trimmedBlanks(key).toString();
    if (hasLineBreak(section) || section.contains(QLatin1Char(']')) || hasLineBreak(key) || hasLineBreak(value)
        || name.isEmpty() || name.contains(QLatin1Char('=')) || name.startsWith(QLatin1Char('['))
        || name.startsWith(QLatin1Char(';'))) {
        return false;
    }

    qsizetype header = findSection(section);
    if (header < 0) {
        // A new section goes last, set apart from the one before by a blank line.
        if (!m_lines.isEmpty() && !trimmedBlanks(m_lines.back().text).isEmpty())
            m_lines.append(parse(QString()));
        m_lines.append(parse(QLatin1Char('[') + section + QLatin1Char(']')));
        header = m_lines.size() - 1;
    }

    const qsizetype at = findKey(header, name);
    if (at >= 0) {
        m_lines[at] = parse(m_lines.at(at).name + QLatin1Char('=') + value);
        return true;
    }

    qsizetype insertAt = header + 1;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (m_lines.at(i).kind == Kind::Key)
            insertAt = i + 1;
    }
    m_lines.insert(insertAt, parse(name + QLatin1Char('=') + value));
    return true;
}

bool IniFile::removeSection(const QString &section)
{
    bool removed = false;
    for (qsizetype header = findSection(section); header >= 0; header = findSection(section)) {
        m_lines.remove(header, sectionEnd(header) - header);
        removed = true;
    }
    return removed;
}

QByteArray IniFile::toBytes() const
{
    // One conversion for the whole file rather than one per line.
    const QString lineEnd = QString::fromLatin1(m_lineEnd);
    qsizetype length = 0;
    for (const Line &line : m_lines)
        length += line.text.size() + lineEnd.size();
    QString text;
    text.reserve(length);
    for (const Line &line : m_lines) {
        text += line.text;
        text += lineEnd;
    }
    return text.toLatin1();
}

namespace {

enum class Loaded { Missing, Read, Failed };

// What a file's name asks of the layer beyond the profile rules: the control
// file shared by both programs holds a login and is read every second.
struct FileRules {
    std::optional<QFileDevice::Permissions> mode;
    qint64 damagedSize = -1;
};

FileRules rulesOf(const QFileInfo &info)
{
    if (info.fileName() == snmpsetting::FileName)
        return {snmpsetting::FileMode, snmpsetting::DamagedSize};
    return {};
}

// A damaged file is read (and refused) every second by both programs: it is
// said once until it has been found sound again.
bool isDamaged(const QFileInfo &info)
{
    const qint64 limit = rulesOf(info).damagedSize;
    if (limit < 0)
        return false;
    static QMutex mutex;
    static QSet<QString> reported;
    const bool damaged = info.size() > limit;
    const QString path = info.absoluteFilePath();
    const QMutexLocker lock(&mutex);
    if (!damaged) {
        reported.remove(path);
        return false;
    }
    if (!reported.contains(path)) {
        reported.insert(path);
        qCWarning(lcIni).noquote() << logQuoted(path) << "holds" << info.size()
                                   << "bytes, far larger than any settings file the programs write: damaged, "
                                      "neither read nor written until it is mended or replaced";
    }
    return true;
}

Loaded load(const QString &path, IniFile *file)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        isDamaged(info);
        return Loaded::Missing;
    }
    if (info.isFile() && isDamaged(info))
        return Loaded::Failed;
    QFile in(path);
    if (info.isDir() || !in.open(QIODevice::ReadOnly))
        return Loaded::Failed;
    const QByteArray content = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return Loaded::Failed;
    *file = IniFile(content);
    return Loaded::Read;
}

bool save(const QString &path, const IniFile &file)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        qCWarning(lcIni) << "cannot write" << path << out.errorString();
        return false;
    }
    // Set before anything is written, on the new file itself: a mode taken
    // from the file it replaces would be whatever a copy put there had.
    if (const auto mode = rulesOf(QFileInfo(path)).mode; mode && !out.setPermissions(*mode)) {
        qCWarning(lcIni) << "cannot set the mode of" << path << out.errorString();
        out.cancelWriting();
        return false;
    }
    out.write(file.toBytes());
    if (!out.commit()) {
        qCWarning(lcIni) << "cannot write" << path << out.errorString();
        return false;
    }
    return true;
}

// Both programs write keys of one file (SNMPSetting.ini): each write reads,
// changes and replaces the whole file, so two writers must take turns or one
// loses the other's key. The lock is held on the file's folder, which stays
// while the file itself is replaced, and leaves no file of its own behind.
class FolderWriteLock {
public:
    explicit FolderWriteLock(const QString &path)
        : m_fd(
            ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~FolderWriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderWriteLock(const FolderWriteLock &) = delete;
    FolderWriteLock &operator=(const FolderWriteLock &) = delete;

private:
    int m_fd;
};

} // namespace

QString readIniString(const QString &path, const QString &section, const QString &key, const QString &defaultValue,
                      int bufferSize)
{
    return iniString(readIniFile(path), section, key, defaultValue, bufferSize);
}

IniFile readIniFile(const QString &path)
{
    IniFile file;
    if (load(path, &file) != Loaded::Read)
        return IniFile();
    return file;
}

QString iniString(const IniFile &file, const QString &section, const QString &key, const QString &defaultValue,
                  int bufferSize)
{
    const QString value = file.value(section, key).value_or(defaultValue);
    return value.left(qMax(0, bufferSize - 1));
}

bool writeIniString(const QString &path, const QString &section, const QString &key, const QString &value)
{
    return updateIniFile(path, [&](IniFile &file) {
        if (file.setValue(section, key, value))
            return true;
        qCWarning(lcIni).noquote() << "refused to write key" << logQuoted(key) << "of section" << logQuoted(section)
                                   << "to" << logQuoted(path);
        return false;
    });
}

bool updateIniFile(const QString &path, const std::function<bool(IniFile &file)> &change)
{
    const FolderWriteLock lock(path);
    IniFile file;
    // A file that exists but cannot be read is never replaced by one holding
    // only the new keys.
    if (load(path, &file) == Loaded::Failed)
        return false;
    if (!change(file))
        return false;
    return save(path, file);
}

bool deleteIniSection(const QString &path, const QString &section)
{
    const FolderWriteLock lock(path);
    IniFile file;
    switch (load(path, &file)) {
    case Loaded::Missing:
        return true;
    case Loaded::Failed:
        return false;
    case Loaded::Read:
        break;
    }
    if (!file.removeSection(section))
        return true;
    return save(path, file);
}

} // namespace platform
