#pragma once

#include <QString>

namespace corvantis {

// The value of one key of an INI file, or "0" when the file, section or key
// is missing (a key written as "key=" gives the empty text). The read buffer
// holds size characters, 1000 when size is 0 or less, so at most size - 1
// come back.
QString toGetINI(const QString &section, const QString &key, const QString &path, qint16 size = 0);

// Writes one key of an INI file, creating the file, section or key when
// missing. Non-zero when written, 0 when not (a missing folder, a value with
// a line break).
int toSetINI(const QString &section, const QString &key, const QString &value, const QString &path);

} // namespace corvantis
