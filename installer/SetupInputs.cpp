#include "installer/SetupInputs.h"

#include <QList>

namespace corvantis {

namespace {

// A folder the set-up may write into: absolute, not the root, naming each
// folder on its way. A "." or ".." segment could make it the root or a
// folder above the typed one, and a control character (a pasted line break
// or tab) would go verbatim into the web server's configuration and PHP's
// settings written from it.
bool isUsableFolder(const QString &folder)
{
    if (!folder.startsWith(QLatin1Char('/')) || folder == QLatin1String("/"))
        return false;
    for (const QChar c : folder) {
        if (c.unicode() < 32 || c.unicode() == 127)
            return false;
    }
    for (const QStringView segment : QStringView(folder).split(QLatin1Char('/'))) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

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
    if (!isUsableFolder(folder) || !driveTest(folder))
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
