#pragma once

#include <QString>

namespace platform {

// Silent copies and deletes of files and folders, without questions: existing
// files are overwritten and missing destination folders created. Each returns
// false when any part failed; what could be done is done.
//
// Symbolic links are never followed into folders: a copy does not descend
// into a linked folder (a linked file is copied by its content), and a delete
// removes the link itself, never what it points to.

// Copies everything inside source (files and subfolders, hidden ones too)
// into destination. Refused when destination is source or lies inside it.
bool copyFolderContents(const QString &source, const QString &destination);

// Copies one file or folder, or every entry matching a file-name pattern with
// '*' and '?' ("*.*" matches every name). The destination is taken as a
// folder to copy into when it ends with '/', already is a folder, or the
// source is a pattern; otherwise as the new name.
bool copyFiles(const QString &source, const QString &destination);

// Deletes a file, a link, or a folder with everything in it, at once. Refuses
// a path that is not removable (below). False when the path does not exist.
bool removePath(const QString &path);

// Whether removePath would touch the path: it must end in the name of the
// entry to remove, so the empty path, the root however it is written ("/",
// "//", "/tmp/..") and paths ending in "." or ".." are refused.
bool isRemovablePath(const QString &path);

// Whether name matches a pattern of '*' (any run of characters) and '?' (any
// one character).
bool matchesWildcard(const QString &name, const QString &pattern);

} // namespace platform
