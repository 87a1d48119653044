/*
 * Thin file helpers: copying and deleting are handed whole to the platform layer, while the
 * existence check and folder creation use Qt directly.
 */
#include "device_link/mFileControl.h"

#include "platform/FileOperations.h"

#include <QDir>
#include <QFileInfo>

namespace corvantis {

void toCopyFolder(const QString &sourceFolder, const QString &destinationFolder)
{
    platform::copyFolderContents(sourceFolder, destinationFolder);
}

void toCopyFile(const QString &sourcePath, const QString &destinationPath)
{
    platform::copyFiles(sourcePath, destinationPath);
}

void toDeleteFile(const QString &path) { platform::removePath(path); }

// QFileInfo follows symbolic links, so a link to a file counts and a dangling one does not.
bool toFileExists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

void toCreateFolder(const QString &path)
{
    // Goes left to right because mkdir makes one level only and needs the parent first:
    // "/a/b/c.txt" yields "", "/a", then "/a/b".
    for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash >= 0;
         slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
        const QString folder = path.left(slash);
        // The root (the part before a leading '/') always exists.
        if (folder.isEmpty() || QFileInfo(folder).isDir())
            continue;
        QDir().mkdir(folder);
    }
}

} // namespace corvantis
