/*
 * Defines the shared settings cache and the path and line checks around it.
 */
#include "database/SettingsCache.h"

#include "platform/TextChecks.h"

namespace corvantis {

SettingsCacheRecord SettingsCache;

QString withSingleBackslashes(const QString &path)
{
    QString single = path;
    // One pass without rescanning: four backslashes in a row become two.
    single.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return single;
}

QString backupFolder() { return withSingleBackslashes(SettingsCache.BackupSetting.LogPath); }

bool isSingleLineText(const QString &text) { return !platform::hasLineBreak(text); }

} // namespace corvantis
