/*
 * Copies and deletes files and whole folder trees, and matches names against '*' and '?' patterns.
 * copyFiles() works out what source and destination mean and hands folders to
 * copyFolderContents(), which refuses a copy into itself before copyInto() and copyEntry() call
 * each other down the tree. removePath() checks the name first, then removes a folder's children
 * before the folder. An entry that fails does not stop the rest; it makes the result false.
 */
#include "platform/FileOperations.h"
#include "platform/PlatformLogging.h"
#include "platform/TextChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

// Hidden and system entries, which include broken links, have to be listed, or a copy would lack
// them and rmdir() would find the folder not empty. "." and ".." stay out, as following them would
// never end.
constexpr QDir::Filters everyEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

bool hasWildcard(const QString &name) { return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')); }

// The path as it will be once the missing parts exist: links resolved as far
// as the path exists already.
QString resolvedPath(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // With /data a link to /srv and /data/new/x not there yet, the calls climb to /data, resolve
    // it to /srv and return /srv/new/x.
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath())
        return parent;
    return QDir::cleanPath(resolvedPath(parent) + QLatin1Char('/') + info.fileName());
}

bool copyEntry(const QFileInfo &source, const QString &target);

bool copyInto(const QString &sourceFolder, const QString &targetFolder)
{
    if (!QDir().mkpath(targetFolder)) {
        qCWarning(lcFiles) << "cannot create folder" << targetFolder;
        return false;
    }
    bool ok = true;
    const QFileInfoList entries = QDir(sourceFolder).entryInfoList(everyEntry, QDir::Name);
    // The copy stands to the left of &&, so it runs even after an earlier entry failed.
    for (const QFileInfo &entry : entries)
        ok = copyEntry(entry, targetFolder + QLatin1Char('/') + entry.fileName()) && ok;
    return ok;
}

bool copyEntry(const QFileInfo &source, const QString &target)
{
    if (source.isSymLink() && source.isDir())
        return true; // a linked folder could lead anywhere, even back up the tree
    if (source.isDir())
        return copyInto(source.filePath(), target);

    const QFileInfo existing(target);
    if (existing.isDir() && !existing.isSymLink()) {
        qCWarning(lcFiles) << "cannot replace folder" << target << "by a file";
        return false;
    }
    // Removing first also replaces a link at the target instead of writing
    // through it.
    if ((existing.exists() || existing.isSymLink()) && !QFile::remove(target)) {
        qCWarning(lcFiles) << "cannot replace" << target;
        return false;
    }
    // QFile::copy() does not overwrite, which is why the target had to go first. A link to a file
    // is copied as the content it points to.
    if (!QFile::copy(source.filePath(), target)) {
        qCWarning(lcFiles) << "cannot copy" << source.filePath() << "to" << target;
        return false;
    }
    return true;
}

// rmdir() takes only empty folders, so the children go first. A link to a folder is removed like a
// file, and what it points to stays.
bool removeEntry(const QFileInfo &entry)
{
    if (entry.isDir() && !entry.isSymLink()) {
        bool ok = true;
        const QFileInfoList children = QDir(entry.filePath()).entryInfoList(everyEntry);
        for (const QFileInfo &child : children)
            ok = removeEntry(child) && ok;
        return QDir().rmdir(entry.filePath()) && ok;
    }
    return QFile::remove(entry.filePath());
}

} // namespace

// Matches the whole name and respects case. For "a1b2b" and "a*b" the first 'b' fits, but the
// pattern is then used up with "2b" left; the match falls back to the '*', which grows to "1b2",
// and the last 'b' ends both.
bool matchesWildcard(const QString &name, const QString &pattern)
{
    // Iterative matching with one point to fall back to after the last '*'.
    qsizetype n = 0, p = 0, starAt = -1, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern.at(p) == QLatin1Char('?') || pattern.at(p) == name.at(n))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starAt = p++;
            resumeAt = n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // The name is used up here, and a '*' can stand for nothing, so "a" still fits "a**".
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

bool copyFolderContents(const QString &source, const QString &destination)
{
    const QFileInfo from(source);
    if (!from.isDir()) {
        qCWarning(lcFiles) << "no folder to copy from" << source;
        return false;
    }
    const QString sourcePath = from.canonicalFilePath();
    const QString targetPath = resolvedPath(destination);
    // The added '/' keeps neighbours apart: /data/a may go to /data/ab but not to /data/a/b.
    // Without this test the copy would meet its own output in the source and nest it ever deeper.
    if (targetPath == sourcePath || targetPath.startsWith(sourcePath + QLatin1Char('/'))) {
        qCWarning(lcFiles) << "cannot copy folder" << source << "into itself";
        return false;
    }
    return copyInto(source, destination);
}

bool copyFiles(const QString &source, const QString &destination)
{
    const QFileInfo from(source);
    const bool pattern = hasWildcard(from.fileName());
    // If "out" is not a folder yet, copying a.txt to "out" makes a file of that name, while "out/"
    // makes the folder and puts a.txt in it.
    const bool intoFolder = pattern || destination.endsWith(QLatin1Char('/')) || QFileInfo(destination).isDir();

    QFileInfoList entries;
    if (pattern) {
        // Taken literally, "*.*" would leave out names without a dot; here it stands for every
        // entry.
        const QString filter = from.fileName() == QLatin1String("*.*") ? QStringLiteral("*") : from.fileName();
        for (const QFileInfo &entry : QDir(from.path()).entryInfoList(everyEntry, QDir::Name)) {
            if (matchesWildcard(entry.fileName(), filter))
                entries.append(entry);
        }
    } else if (from.exists()) {
        entries.append(from);
    }
    if (entries.isEmpty()) {
        qCWarning(lcFiles) << "nothing to copy at" << source;
        return false;
    }

    if (!intoFolder) {
        const QString parent = QFileInfo(destination).absolutePath();
        if (!QDir().mkpath(parent))
            return false;
        if (from.isDir())
            return copyFolderContents(source, destination);
        return copyEntry(from, destination);
    }

    if (!QDir().mkpath(destination))
        return false;
    bool ok = true;
    for (const QFileInfo &entry : entries) {
        const QString target = QDir(destination).filePath(entry.fileName());
        ok = (entry.isDir() && !entry.isSymLink() ? copyFolderContents(entry.filePath(), target)
                                                  : copyEntry(entry, target))
            && ok;
    }
    return ok;
}

namespace {

QString withoutTrailingSlashes(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

// "/tmp/x/" passes with the name "x"; "/", an empty path and "/tmp/.." do not.
bool isRemovablePath(const QString &path)
{
    // A path that ends in a real name removes that entry, as the kernel finds
    // it, and no other; "." and ".." could name the root or any folder above.
    const QString named = withoutTrailingSlashes(path);
    const QString name = named.mid(named.lastIndexOf(QLatin1Char('/')) + 1);
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

bool removePath(const QString &path)
{
    if (!isRemovablePath(path)) {
        qCWarning(lcFiles).noquote() << "refused to delete" << logQuoted(path);
        return false;
    }
    // Without its trailing '/' a link to a folder names the link, not the
    // folder it points to.
    const QFileInfo entry(withoutTrailingSlashes(path));
    // A broken link fails exists() but can still be removed. Where nothing is there at all, the
    // result is false.
    if (!entry.exists() && !entry.isSymLink())
        return false;
    return removeEntry(entry);
}

} // namespace platform
