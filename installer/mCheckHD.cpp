/*
 * Judges a path's storage by its first folder alone, so a target folder that does not exist yet
 * can still count as usable.
 */
#include "installer/mCheckHD.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace corvantis {

bool toGetDiskFreeSpace(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const qsizetype end = path.indexOf(QLatin1Char('/'), 1);
    const QString top = end < 0 ? path : path.left(end);
    if (!QFileInfo(top).isDir())
        return false;
    const QStorageInfo storage(top);
    return storage.isValid() && storage.isReady();
}

} // namespace corvantis
