#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

// The contents of one INI file, read and changed with the rules that both
// programs' settings files were written for:
// - "[section]" lines open a section, "key=value" lines belong to the last
//   section opened; section and key names compare case-insensitively;
// - names and values are trimmed of blanks and tabs, and a value enclosed in a
//   matching pair of single or double quotes loses them;
// - the first matching section, and in it the first matching key, is the one
//   read and written;
// - lines that are no key of any section (comments starting with ';', text
//   without '=', keys before the first section) are never read and are kept,
//   as is the order of everything, when the file is written back;
// - lines end with LF, CR LF or CR; a written file uses the line end of its
//   first line (CR LF for a new file), and every line gets one.
// Text is single-byte (Latin-1) on both sides.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QByteArray &content);

    // The value of the key, or nothing when the section or key is missing.
    std::optional<QString> value(const QString &section, const QString &key) const;

    // Sets the key, adding it after the last key of its section, or the
    // section at the end of the file, when missing. Refuses (false, nothing
    // changed) a name or value that would break the file's structure: a line
    // break anywhere, '=' or a leading '[' or ';' in the key, ']' in the
    // section name, or an empty key.
    bool setValue(const QString &section, const QString &key, const QString &value);

    // Removes every section of that name with all its lines; false when none
    // was there.
    bool removeSection(const QString &section);

    QByteArray toBytes() const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        Kind kind = Kind::Other;
        QString name; // section or key name, trimmed
        QString text; // the line as it stands in the file
    };

    static Line parse(const QString &text);
    // Index of the first section header of that name, or -1.
    qsizetype findSection(const QString &section) const;
    // One past the last line that belongs to the section opened at header.
    qsizetype sectionEnd(qsizetype header) const;
    qsizetype findKey(qsizetype header, const QString &key) const;

    QList<Line> m_lines;
    QByteArray m_lineEnd = "\r\n";
};

// Reads one key of an INI file: defaultValue when the file, section or key is
// missing. At most bufferSize - 1 characters come back, the default included
// (so 999 for a buffer of 1000).
QString readIniString(const QString &path, const QString &section, const QString &key, const QString &defaultValue,
                      int bufferSize = 1000);

// The contents of an INI file; empty when it is missing or unreadable, so
// that every key then reads as missing. For reading several keys of a file
// with one read.
IniFile readIniFile(const QString &path);
// One key of contents already read, by the rules of readIniString.
QString iniString(const IniFile &file, const QString &section, const QString &key, const QString &defaultValue,
                  int bufferSize = 1000);

// Writes one key of an INI file, creating the file, section or key when
// missing (but not a missing folder). The file is replaced in one step
// (temporary file, then rename), so the other program never reads half of it;
// an existing file keeps its permissions. Writers take turns on an advisory
// lock of the folder, so two programs writing different keys of one file
// never lose each other's change. False when nothing was written.
bool writeIniString(const QString &path, const QString &section, const QString &key, const QString &value);

// The same replacement for several keys at once: change gets the file's
// contents (empty for a missing file) and sets its keys; false from it, or a
// file that cannot be read or written, leaves the file as it was.
bool updateIniFile(const QString &path, const std::function<bool(IniFile &file)> &change);

// Removes a whole section with all its keys. A missing file or section is left
// as it is and counts as done.
bool deleteIniSection(const QString &path, const QString &section);

} // namespace platform
