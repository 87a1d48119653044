#pragma once

#include <QDateTime>
#include <QString>

// The agent's INI and debug-log routines, over the one INI layer of the
// platform (same rules as the main program's settings files).
namespace marlowin {

// The value of a key, "" when the file, section or key is missing; at most
// bufferSize - 1 characters (999 for 0, the default).
QString ReadINI(const QString &section, const QString &key, const QString &path, qint16 bufferSize = 0);
// The same, but "0" when the file, section or key is missing.
QString ReadINIDefault0(const QString &section, const QString &key, const QString &path, qint16 bufferSize = 0);
// Writes key=value, creating file and section as needed. Non-zero when
// written; no caller acts on a failure.
int WriteINI(const QString &section, const QString &key, const QString &value, const QString &path);
// Removes a section with its keys; a missing file or section is left alone.
void DeleteINISection(const QString &section, const QString &path);

// A control-file value used as a 16-bit number; a text that is no such
// number reads as 0, so that an odd value switches its feature off.
qint16 iniNumber16(const QString &value);

// The key and the value of one debug line: "YYYY-MMM-DD HH:NN:SS", two
// blanks, the line number with at least four digits; and the checkpoint,
// ")", blanks up to the seventh column, the procedure text padded to 20
// characters, the object name. A procedure text of 20 characters or more
// keeps one blank before the object name.
QString debugLogKey(const QDateTime &when, qint32 lineNumber);
QString debugLogValue(const QString &objectName, const QString &procedure, double checkpoint);

// Writes one line to the section "DEBUG" of the debug log file.
void WriteDebugLog(const QString &debugLogPath, const QDateTime &when, qint32 lineNumber, const QString &objectName,
                   const QString &procedure, double checkpoint);

// The part of a path after its last separator ('/' or '\'); the whole text
// without one; "" for "" or a text ending in a separator.
QString FileNameOfPath(const QString &path);
// True for an existing file; with alsoFolder also for an existing folder.
bool FileOrFolderExists(const QString &path, bool alsoFolder);

} // namespace marlowin
