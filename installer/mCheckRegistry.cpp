#include "installer/mCheckRegistry.h"

#include "platform/TextFile.h"

#include <QDir>
#include <QSet>

#include <optional>

namespace corvantis {

namespace {

bool isNameBoundary(QChar c) { return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\''); }

// Where the program's name stands as a whole file name in the text: after a
// "/", a blank, a quote, a command prefix or the start, and before a blank, a
// quote or the end. -1 when it does not.
qsizetype findProgramName(const QString &text, const QString &programName)
{
    for (qsizetype at = text.indexOf(programName); at >= 0; at = text.indexOf(programName, at + 1)) {
        const qsizetype end = at + programName.size();
        const bool startsName = at == 0 || text[at - 1] == QLatin1Char('/') || isNameBoundary(text[at - 1])
            || QStringLiteral("-@:+!").contains(text[at - 1]);
        const bool endsName = end == text.size() || isNameBoundary(text[end]);
        if (startsName && endsName)
            return at;
    }
    return -1;
}

// The folder of the program named in one setting's value, or nothing.
std::optional<QString> folderFromValue(QString value, const QString &programName)
{
    if (findProgramName(value, programName) < 0)
        return std::nullopt;
    value.remove(QLatin1Char('"'));
    value.remove(QLatin1Char('\''));
    value = value.trimmed();
    // The prefixes only change how systemd runs the command, not which.
    while (!value.isEmpty() && QStringLiteral("-@:+!").contains(value.front()))
        value.remove(0, 1);
    const qsizetype at = findProgramName(value, programName);
    if (at < 0)
        return std::nullopt;
    value.truncate(at + programName.size());
    const qsizetype slash = value.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    return value.left(slash);
}

} // namespace

QStringList systemdUnitFolders()
{
    return {QStringLiteral("/etc/systemd/system"), QStringLiteral("/run/systemd/system"),
            QStringLiteral("/usr/local/lib/systemd/system"), QStringLiteral("/lib/systemd/system"),
            QStringLiteral("/usr/lib/systemd/system")};
}

bool toFindServiceFolder(const QString &programName, QString *folder, const QStringList &unitFolders)
{
    folder->clear();
    if (programName.isEmpty())
        return false;
    QSet<QString> seenUnits;
    for (const QString &unitFolder : unitFolders) {
        const QStringList units = QDir(unitFolder).entryList({QStringLiteral("*.service")}, QDir::Files, QDir::Name);
        for (const QString &unit : units) {
            if (seenUnits.contains(unit))
                continue;
            seenUnits.insert(unit);
            QStringList lines;
            if (!platform::readTextLines(QDir(unitFolder).filePath(unit), &lines))
                continue;
            std::optional<QString> found;
            for (const QString &line : lines) {
                const QString trimmed = line.trimmed();
                const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
                if (trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';')) || equals <= 0)
                    continue;
                if (const auto f = folderFromValue(trimmed.mid(equals + 1), programName))
                    found = f;
            }
            if (found) {
                *folder = *found;
                return true;
            }
        }
    }
    return false;
}

} // namespace corvantis
