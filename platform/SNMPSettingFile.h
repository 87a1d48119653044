#pragma once

#include <QFileDevice>
#include <QString>

// SNMPSetting.ini, the SNMP agent's control file and the only channel between
// the service and the agent: the service writes the switches and the SNMP
// settings, the agent reads them and writes its state back. Both programs
// name its sections and keys from here, so neither can drift from the other.
namespace platform::snmpsetting {

// In the agent's own folder (SNMP/ below the service's).
inline const QString FileName = QStringLiteral("SNMPSetting.ini");

// The file names the agent's database login: the INI layer writes it for its
// owner alone every time, whatever mode a copy put in its place had.
inline constexpr QFileDevice::Permissions FileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The programs write a few hundred bytes. A file far larger (grown by hand or
// by a fault) would be parsed whole and written back at every key, every
// second, by both programs: the INI layer treats it as damaged.
inline constexpr qint64 DamagedSize = 1024 * 1024;

// The switches and the agent's state.
namespace Application {
inline const QString Section = QStringLiteral("Application");
// "1": the agent ends; the service writes it when it shuts down.
inline const QString Close = QStringLiteral("Close");
// "1": the listener is to run; the service mirrors the SNMP enable setting
// into it, the agent writes back what it managed.
inline const QString Service = QStringLiteral("Service");
// Above 0: ticks after which a stopped listener is started again.
inline const QString AutoService = QStringLiteral("AutoService");
inline const QString Status = QStringLiteral("Status");
inline const QString ServerIP = QStringLiteral("ServerIP");
inline const QString Show = QStringLiteral("Show");
inline const QString EnableTest = QStringLiteral("EnableTest");
inline const QString ShowInSysTray = QStringLiteral("ShowInSysTray");
inline const QString WindowFormControl = QStringLiteral("WindowFormControl");
inline const QString ResTimeout = QStringLiteral("ResTimeout");
} // namespace Application

// What the listener answers with; Port and Community come from the service's
// SNMP settings.
namespace Settings {
inline const QString Section = QStringLiteral("Settings");
inline const QString Port = QStringLiteral("Port");
inline const QString Community = QStringLiteral("Community");
inline const QString SWPort = QStringLiteral("SWPort");
inline const QString SWCommunity = QStringLiteral("SWCommunity");
inline const QString Version = QStringLiteral("Version");
inline const QString Request = QStringLiteral("Request");
inline const QString SWVersion = QStringLiteral("SWVersion");
inline const QString SWRequest = QStringLiteral("SWRequest");
inline const QString MIB = QStringLiteral("MIB");
} // namespace Settings

namespace Mode {
inline const QString Section = QStringLiteral("Mode");
inline const QString Mode = QStringLiteral("Mode");
} // namespace Mode

namespace Debug {
inline const QString Section = QStringLiteral("DEBUG");
inline const QString LogDebugFlag = QStringLiteral("LogDebugFlag");
inline const QString IODebugShow = QStringLiteral("IODebugShow");
} // namespace Debug

// The database the agent's lookup reads in its Voltmere mode; empty keys fall
// back to the installation's.
namespace VoltmereDBConnect {
inline const QString Section = QStringLiteral("Voltmere_DBConnect");
inline const QString DatabaseName = QStringLiteral("DatabaseName");
inline const QString dbMode = QStringLiteral("dbMode");
inline const QString UserName = QStringLiteral("UserName");
inline const QString UserPassword = QStringLiteral("UserPassword");
inline const QString Host = QStringLiteral("Host");
inline const QString Port = QStringLiteral("Port");
inline const QString ConnectionString = QStringLiteral("ConnectionString");
} // namespace VoltmereDBConnect

} // namespace platform::snmpsetting
