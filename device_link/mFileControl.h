#pragma once

#include <QString>

namespace corvantis {

// File and folder helpers. Paths use '/'. The copy, delete and create helpers
// report no failure: whatever can be done is done, silently.

// Copies everything in the source folder, subfolders included, into the
// destination folder, creating it when missing and overwriting existing files.
void toCopyFolder(const QString &sourceFolder, const QString &destinationFolder);

// Copies one file (or every file matching a '*'/'?' pattern) to the
// destination: a new file name, or a folder when it ends with '/' or exists.
void toCopyFile(const QString &sourcePath, const QString &destinationPath);

// Deletes the file, or the folder with everything in it, at once. A symbolic
// link is removed itself and never followed; an empty path and "/" are
// refused.
void toDeleteFile(const QString &path);

// True when a file (not a folder) of that path exists.
bool toFileExists(const QString &path);

// Creates every missing folder of the path up to its last '/': the part after
// it is taken as a file name, so "/a/b/c.txt" and "/a/b/" both create /a and
// /a/b. The current folder of the process is not changed.
void toCreateFolder(const QString &path);

} // namespace corvantis
