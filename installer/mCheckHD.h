#pragma once

#include <QString>

namespace corvantis {

// Whether a path's storage can be used: its top folder ("/var" for
// "/var/www/html/", "/" for "/") exists and the file system holding it can
// be read. A full file system still counts as usable. A relative path gives
// false.
bool toGetDiskFreeSpace(const QString &path);

} // namespace corvantis
