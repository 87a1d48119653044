#pragma once

#include <QString>

#include <functional>

namespace corvantis {

// The checks of what is typed into the wizard's boxes.

// Whether the storage of a path can be used (toGetDiskFreeSpace, or a stand-in
// in tests).
using DriveTest = std::function<bool(const QString &path)>;

// Cleans a typed folder: blanks at both ends go; ':', '*', '?', '<', '>',
// '|' and '"' are dropped; "//" collapses to "/"; the result ends with "/".
// A folder that is not absolute, is only "/", holds a "." or ".." segment or
// a character below 32 or DEL, or whose storage the drive test refuses gives
// the box's default instead, never the root.
QString toCleanInstallPath(const QString &typed, const QString &defaultFolder, const DriveTest &driveTest);

// A port: decimal digits only, 1 to 65535.
bool toIsValidPort(const QString &text);

// A superuser password: 8 to 16 characters.
bool toIsValidPassword(const QString &text);

// The longest entries the boxes take.
constexpr int kPortBoxLength = 5;
constexpr int kPasswordBoxLength = 16;

} // namespace corvantis
