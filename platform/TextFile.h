#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// Whole text files of single-byte (Latin-1) text.

// The file's lines without their line ends (LF, CR LF or a lone CR); a last
// line without a line end counts as a line, an empty file has none. False,
// with lines left empty, when the file cannot be opened or read.
bool readTextLines(const QString &path, QStringList *lines);

// The lines of a file's bytes by the same rules, for text already read.
QStringList toTextLines(const QByteArray &bytes);

// Replaces the file with exactly these characters, in one step (temporary
// file, then rename). False when nothing was written.
bool writeTextFile(const QString &path, const QString &text);

// Writes each line followed by CR LF: appended to the end of the file when
// append is set, otherwise replacing it; a missing file is created either way.
// When nothing was written, `error` (if given) receives the system's reason.
bool writeTextLines(const QString &path, const QStringList &lines, bool append, QString *error = nullptr);

} // namespace platform
