#include "database/SettingsCache.h"

namespace corvantis {

SettingsCacheRecord SettingsCache;

QString withSingleBackslashes(const QString &path)
{
    QString single = path;
    single.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return single;
}

QString backupFolder() { return withSingleBackslashes(SettingsCache.BackupSetting.LogPath); }

bool isSingleLineText(const QString &text)
{
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
}

} // namespace corvantis
