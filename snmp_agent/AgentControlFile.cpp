/*
 * Moves the agent's settings between SNMPSetting.ini and the AgentSettings struct, and builds the
 * file paths it needs. forProgramFolder comes first, because the reads and writes use the paths it
 * sets. readStartSettings then takes the values read once, and LoadAgentSettings those that are
 * read again at each listener start, ending with the database settings of the mode. The debug log
 * lines share the counter kept in the struct.
 */
#include "snmp_agent/AgentControlFile.h"

#include "database/core/DatabaseSettings.h"
#include "database/core/OdbcConnectionText.h"
#include "snmp_agent/mRWINI.h"
#include "snmp_agent/mSNMPDBConnect.h"

#include <QDir>

namespace marlowin {

QString readControlKey(const AgentSettings &settings, const QString &section, const QString &key)
{
    return ReadINIDefault0(section, key, settings.settingPath);
}

qint16 readControlNumber(const AgentSettings &settings, const QString &section, const QString &key)
{
    return iniNumber16(readControlKey(settings, section, key));
}

void writeApplicationKey(const AgentSettings &settings, const QString &key, const QString &value)
{
    WriteINI(control::Application::Section, key, value, settings.settingPath);
}

void readStartSettings(AgentSettings &settings)
{
    settings.DebugLineCounter = 0;
    // Any nonzero number turns the log on. Emptying it goes with the counter reset above, so
    // numbering and log start together.
    settings.DebugLogOn = readControlNumber(settings, control::Debug::Section, control::Debug::LogDebugFlag) != 0;
    if (settings.DebugLogOn)
        DeleteINISection(QStringLiteral("Debug"), settings.debugLogPath);

    settings.ShowInSysTray =
        readControlNumber(settings, control::Application::Section, control::Application::ShowInSysTray);
    settings.WindowFormControl =
        readControlNumber(settings, control::Application::Section, control::Application::WindowFormControl);
    settings.ResTimeout = readControlNumber(settings, control::Application::Section, control::Application::ResTimeout);
    // A missing key reads as "0" and so ends up as 1000. The value becomes a timer interval, and 0
    // would make that timer fire without pause.
    if (settings.ResTimeout < 1)
        settings.ResTimeout = 1000;
    settings.IODebugShow =
        readControlNumber(settings, control::Debug::Section, control::Debug::IODebugShow) == 1 ? 1 : 0;
}

void LoadAgentSettings(AgentSettings &settings, const QString &localAddress)
{
    // A missing key comes back as "0" here, not as empty text.
    const auto read = [&](const QString &section, const QString &key) {
        return readControlKey(settings, section, key);
    };
    settings.AgentMode = read(control::Mode::Section, control::Mode::Mode);
    settings.EnableTest = iniNumber16(read(control::Application::Section, control::Application::EnableTest));

    // Close is reset so that a close request left from an earlier run does not end the agent at
    // its next tick.
    writeApplicationKey(settings, control::Application::Close, QStringLiteral("0"));
    writeApplicationKey(settings, control::Application::Status, QStringLiteral("0"));
    writeApplicationKey(settings, control::Application::ServerIP, localAddress);

    const QString version = read(control::Settings::Section, control::Settings::Version);
    const QString request = read(control::Settings::Section, control::Settings::Request);
    const QString swVersion = read(control::Settings::Section, control::Settings::SWVersion);
    const QString swRequest = read(control::Settings::Section, control::Settings::SWRequest);
    // A missing key reads as "0", one character long, so a single absent key leaves all four sets
    // as they were. In "101000" the flags 0 and 2 are set and the other four cleared.
    if (version.size() == 6 && request.size() == 6 && swVersion.size() == 6 && swRequest.size() == 6) {
        for (int i = 0; i < 6; ++i) {
            settings.VersionFlags[i] = version[i] == QLatin1Char('1');
            settings.RequestFlags[i] = request[i] == QLatin1Char('1');
            settings.versionBoxEnabled[i] = swVersion[i] == QLatin1Char('1');
            settings.requestBoxEnabled[i] = swRequest[i] == QLatin1Char('1');
        }
    }
    settings.AgentCommunity = read(control::Settings::Section, control::Settings::Community);
    settings.communityBoxEnabled =
        read(control::Settings::Section, control::Settings::SWCommunity) == QLatin1String("1");
    settings.AgentPort = read(control::Settings::Section, control::Settings::Port);
    settings.portBoxEnabled = read(control::Settings::Section, control::Settings::SWPort) == QLatin1String("1");

    QString mib = read(control::Settings::Section, control::Settings::MIB);
    if (mib.isEmpty())
        mib = control::DefaultMIB;
    settings.MIBPath = settings.programFolder + QStringLiteral("/MIB/") + mib;

    if (settings.AgentMode == QLatin1String("Voltmere")) {
        // ReadINI is used in place of read, whose "0" for a missing key would count as a value and
        // displace the fallback.
        const auto dbKey = [&](const QString &key, const QString &fallback) {
            const QString value = ReadINI(control::VoltmereDBConnect::Section, key, settings.settingPath);
            return value.isEmpty() ? fallback : value;
        };
        // An installation keeps the role's password in one place, the
        // service's Config.ini; the agent falls back to it, as to the
        // service's server, when its own file leaves them empty.
        const corvantis::DatabaseSettings installed;
        AgentDBSettings &db = settings.agentDBSettings;
        db.databaseName = dbKey(control::VoltmereDBConnect::DatabaseName, installed.databaseName);
        db.dbMode = dbKey(control::VoltmereDBConnect::dbMode, QStringLiteral("PostgreSQL"));
        db.userName = dbKey(control::VoltmereDBConnect::UserName, QStringLiteral("postgres"));
        // The fallback is an ordinary argument, so readRolePassword runs even when the agent's own
        // file has a password.
        db.userPassword =
            dbKey(control::VoltmereDBConnect::UserPassword, corvantis::readRolePassword(settings.configIniPath));
        db.host = dbKey(control::VoltmereDBConnect::Host, corvantis::databaseServerHost());
        db.port = dbKey(control::VoltmereDBConnect::Port, corvantis::databaseServerPort());
        // The text from the file goes into db first, because voltmereConnectionString gets the
        // whole struct; its result then replaces it. The other fields must be filled before this.
        db.connectionString = ReadINI(control::VoltmereDBConnect::Section, control::VoltmereDBConnect::ConnectionString,
                                      settings.settingPath);
        db.connectionString = voltmereConnectionString(db);
    } else if (settings.AgentMode == QLatin1String("Quorvane")) {
        QString folder = settings.programFolder;
        // From "/opt/app/Services/SNMP" this leaves "/opt/app", giving
        // "/opt/app/Data/DBConnect.ini". A folder without that part stays as it is.
        folder.remove(QStringLiteral("/Services/SNMP"));
        settings.dbConnectPath = folder + QStringLiteral("/Data/DBConnect.ini");
        ReadFromDBConnect(settings, QStringLiteral("PostgreSQL"));
    }
}

void writeDebugLine(AgentSettings &settings, const QDateTime &when, const QString &objectName, const QString &procedure,
                    double checkpoint)
{
    if (!settings.DebugLogOn)
        return;
    // Counted only while the log is on, so the numbers have no gaps from suppressed lines.
    ++settings.DebugLineCounter;
    WriteDebugLog(settings.debugLogPath, when, settings.DebugLineCounter, objectName, procedure, checkpoint);
}

QString shortenedMIBPath(const QString &mibPath)
{
    if (mibPath.size() <= 80)
        return mibPath;
    const QString name = FileNameOfPath(mibPath);
    // A file name too long for the box keeps its end.
    if (name.size() > 76)
        return QStringLiteral("...\\") + name.right(76);
    // The result is exactly 80 characters: for a name of 20, the first 56 of the path, 4 for
    // "...\" and the 20 of the name. The branch above gives 4 + 76, also 80.
    return mibPath.left(76 - name.size()) + QStringLiteral("...\\") + name;
}

AgentSettings AgentSettings::forProgramFolder(const QString &folder)
{
    AgentSettings s;
    s.programFolder = folder;
    s.settingPath = folder + QLatin1Char('/') + control::FileName;
    s.mapperPath = folder + QLatin1Char('/') + control::MapperFileName;
    s.debugLogPath = folder + QLatin1Char('/') + control::DebugLogFileName;
    // cleanPath resolves the "..", so "/opt/app/Services/SNMP" gives a path directly in
    // "/opt/app/Services".
    s.configIniPath = QDir::cleanPath(folder + QStringLiteral("/../") + corvantis::ConfigIniFileName);
    return s;
}

} // namespace marlowin
