/*
 * Derives the program's paths from one folder, reads the installation settings and checks the
 * stored backup date. The functions keep no state between calls and return their results by value;
 * only readConfigIni depends on an order, since Setup decides which further keys are read.
 */
#include "service/ProgramSettings.h"

#include "database/core/DatabaseSettings.h"
#include "device_link/mGSini.h"
#include "platform/IniFile.h"
#include "platform/SNMPSettingFile.h"

#include <QRegularExpression>

namespace corvantis {

namespace {
const QString kDateFormat = QStringLiteral("yyyy/MM/dd");
} // namespace

ProgramPaths ProgramPaths::under(const QString &programFolder)
{
    QString folder = programFolder;
    // Strips repeated slashes too, so "/opt/app//" becomes "/opt/app"; the size test keeps a lone
    // "/" from becoming empty.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    ProgramPaths p;
    p.ProgramFolder = folder;
    p.ModelMapperFile = folder + QStringLiteral("/ModelMapper.ini");
    p.TempIniFile = folder + QStringLiteral("/temp.ini");
    p.MailCacheFolder = folder + QStringLiteral("/EmailServ/Cache/");
    p.SNMPSettingFile = folder + QStringLiteral("/SNMP/") + platform::snmpsetting::FileName;
    p.AgentProgram = folder + QStringLiteral("/SNMP/Marlowin");
    p.ConfigIniFile = folder + QLatin1Char('/') + ConfigIniFileName;
    p.WebPagesFolder = folder + QStringLiteral("/WebPages/");
    p.InstanceLockFile = folder + QStringLiteral("/Corvantis.lock");
    return p;
}

ConfigValues readConfigIni(const QString &path)
{
    ConfigValues c;
    c.Setup = toGetINI(QStringLiteral("KVR"), QStringLiteral("Setup"), path);
    c.WebBrowserPath = toGetINI(QStringLiteral("WebBrowser"), QStringLiteral("Path"), path);
    // Setup must be read before this test, because an empty Setup also counts as done. When it is
    // "0", the four fields below stay empty.
    if (c.setupDone()) {
        c.ApachePath = toGetINI(QStringLiteral("Apache"), QStringLiteral("Path"), path);
        c.ApachePort = toGetINI(QStringLiteral("Apache"), QStringLiteral("Port"), path);
        c.WWWPath = toGetINI(QStringLiteral("Apache"), QStringLiteral("WWWPath"), path);
        c.PHPPath = toGetINI(QStringLiteral("PHP"), QStringLiteral("Path"), path);
    }
    c.RolePassword = readRolePassword(path);
    // The fallback is empty rather than "0", so a missing key is caught by the test below and gets
    // the default password.
    c.DongleFactoryPassword =
        platform::readIniString(path, QStringLiteral("IPDongle"), QStringLiteral("FactoryPassword"), {});
    if (c.DongleFactoryPassword.isEmpty())
        c.DongleFactoryPassword = QLatin1String(DefaultDongleFactoryPassword);
    return c;
}

QString frontEndAddress(const QString &apachePort) { return QStringLiteral("http://127.0.0.1:") + apachePort; }

bool isBackupDate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}$"));
    // Both checks count: "2024/02/30" fits the pattern but is no calendar date.
    return form.match(text).hasMatch() && QDate::fromString(text, kDateFormat).isValid();
}

QString repairedBackupDate(const QString &stored, const QDate &today)
{
    // A valid date later than today is kept as well.
    return isBackupDate(stored) ? stored : today.toString(kDateFormat);
}

} // namespace corvantis
