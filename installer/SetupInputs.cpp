#include "installer/SetupInputs.h"

namespace corvantis {

QString toCleanInstallPath(const QString &typed, const QString &defaultFolder, const DriveTest &driveTest)
{
    QString folder;
    for (const QChar c : typed.trimmed()) {
        if (!QStringLiteral(":*?<>|\"").contains(c))
            folder.append(c);
    }
    while (folder.contains(QLatin1String("//")))
        folder.replace(QLatin1String("//"), QLatin1String("/"));
    if (!folder.endsWith(QLatin1Char('/')))
        folder.append(QLatin1Char('/'));
    if (!folder.startsWith(QLatin1Char('/')) || folder == QLatin1String("/") || !driveTest(folder))
        return defaultFolder;
    return folder;
}

bool toIsValidPort(const QString &text)
{
    if (text.isEmpty() || text.size() > kPortBoxLength)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int port = text.toInt();
    return port > 0 && port < 65536;
}

bool toIsValidPassword(const QString &text) { return text.size() >= 8 && text.size() <= kPasswordBoxLength; }

} // namespace corvantis
