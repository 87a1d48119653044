#pragma once

#include <QString>
#include <QStringList>

namespace corvantis {

// Text files of single-byte text with lines ended by CR LF.

// The whole file, each line followed by CR LF (a last line without a line end
// gets one too); the empty text when the file is missing or unreadable.
QString toGetTXT(const QString &path);

// Creates or replaces the file with exactly the text, adding no line end.
bool toSetTXT(const QString &path, const QString &text);

// Writes each line followed by CR LF, appended when append is set, otherwise
// replacing the file; a missing file is created either way. When nothing was
// written, `error` (if given) receives the system's reason.
bool toSetTXTLines(const QString &path, const QStringList &lines, bool append, QString *error = nullptr);

} // namespace corvantis
