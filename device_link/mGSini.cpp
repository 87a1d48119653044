/*
 * Reads and writes single INI keys through the platform layer, supplying the default text and
 * buffer size.
 */
#include "device_link/mGSini.h"

#include "platform/IniFile.h"

namespace corvantis {

namespace {
constexpr int defaultBufferSize = 1000;
}

QString toGetINI(const QString &section, const QString &key, const QString &path, qint16 size)
{
    // With "0" as the default, a missing key cannot be told from a stored 0.
    return platform::readIniString(path, section, key, QStringLiteral("0"), size > 0 ? size : defaultBufferSize);
}

int toSetINI(const QString &section, const QString &key, const QString &value, const QString &path)
{
    return platform::writeIniString(path, section, key, value) ? 1 : 0;
}

} // namespace corvantis
