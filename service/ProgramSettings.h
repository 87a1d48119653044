#pragma once

#include <QDate>
#include <QString>

// The program's own files and folders, and the installation settings of
// Config.ini. The start-up form builds and reads them once; the main form, the
// periodic jobs and the tray menu read them afterwards (the first-run
// installer hands over the values it has just written instead).

namespace corvantis {

struct ProgramPaths {
    QString ProgramFolder; // the running program's folder, without a trailing '/'
    QString ModelMapperFile; // PDU model file
    QString TempIniFile; // the next day to back up
    QString MailCacheFolder; // queued mail files, ends with '/'
    QString SNMPSettingFile; // the agent's control file
    QString AgentProgram; // the SNMP agent
    QString ConfigIniFile; // installation settings
    // The web pages copied into the web server's document root at every
    // start. Not "Corvantis/" as beside a Windows program: here the program
    // file itself has that name.
    QString WebPagesFolder; // ends with '/'
    QString InstanceLockFile; // held while an instance runs

    static ProgramPaths under(const QString &programFolder);
};

// The password a dongle's factory settings give it, unless Config.ini's
// [IPDongle] FactoryPassword names another.
inline constexpr char DefaultDongleFactoryPassword[] = "51738264";

// What Config.ini holds for the service. A missing file or key reads "0".
struct ConfigValues {
    QString Setup; // [KVR] Setup: "0" runs the installer
    QString WebBrowserPath; // [WebBrowser] Path: the browser program
    // Read only once the set-up has run.
    QString ApachePath; // [Apache] Path
    QString ApachePort; // [Apache] Port: the port in the front end's address
    QString WWWPath; // [Apache] WWWPath: the web server's document root
    QString PHPPath; // [PHP] Path
    // [PostgreSQL] RolePassword: the login role's password; missing or empty
    // gives the installer's default.
    QString RolePassword;
    // [IPDongle] FactoryPassword: the dongle password that the factory-settings
    // request writes; missing or empty gives the default.
    QString DongleFactoryPassword = QLatin1String(DefaultDongleFactoryPassword);

    bool setupDone() const { return Setup != QLatin1String("0"); }
};

// Reads Config.ini the way the start-up form does: Setup, the browser and the
// passwords always, the web server and PHP keys only when Setup is not
// "0".
ConfigValues readConfigIni(const QString &path);

// The address of the local web front end for the web server's port value, as
// given (a port of 80 gives an address ending in ":80").
QString frontEndAddress(const QString &apachePort);

// The backup date the service keeps for the value of temp.ini's [temp] data:
// the value when it is a date "YYYY/MM/DD", otherwise (also the "0" of a
// missing file or key, and an empty value) today's date, which the caller
// writes back at once.
QString repairedBackupDate(const QString &stored, const QDate &today);

// Whether text is a calendar date written "YYYY/MM/DD".
bool isBackupDate(const QString &text);

} // namespace corvantis
