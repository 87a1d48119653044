#pragma once

#include "platform/SNMPSettingFile.h"
#include "snmp_agent/AgentSettings.h"

#include <QDateTime>
#include <QString>

// SNMPSetting.ini, the only channel between the main program and the agent:
// both only read and write keys of it.
namespace marlowin {

namespace control {
// The control file's sections and keys, as the service names them too.
using namespace platform::snmpsetting;
inline const QString MapperFileName = QStringLiteral("OIDToDBMapper.ini");
inline const QString DebugLogFileName = QStringLiteral("Debug.ini");
inline const QString DefaultMIB = QStringLiteral("QVN-MIB2011");
} // namespace control

// Reads a key of the sections Application, Settings, Mode or DEBUG ("0"
// when missing) and writes a key of the section Application.
QString readControlKey(const AgentSettings &settings, const QString &section, const QString &key);
qint16 readControlNumber(const AgentSettings &settings, const QString &section, const QString &key);
void writeApplicationKey(const AgentSettings &settings, const QString &key, const QString &value);

// The values read once at start: the debug log switch (emptying the log
// when it is on), ResTimeout (below 1: 1000), WindowFormControl,
// IODebugShow (anything but 1: 0) and ShowInSysTray.
void readStartSettings(AgentSettings &settings);

// Loads the settings that every start of the listener reloads: mode, test
// switch, versions and request types (only when all four flag keys have six
// characters), community, port, MIB path and the database settings of the
// mode. Writes Close "0", Status "0" and ServerIP = localAddress.
void LoadAgentSettings(AgentSettings &settings, const QString &localAddress);

// One line of the agent's debug log (numbered on from the last) while the
// log is on; nothing while it is off. The agent core and its windows all
// write through this, so their lines share one numbering.
void writeDebugLine(AgentSettings &settings, const QDateTime &when, const QString &objectName, const QString &procedure,
                    double checkpoint);

// The MIB path as the status page shows it: at most 80 characters, the file
// name kept whole behind "...\".
QString shortenedMIBPath(const QString &mibPath);

} // namespace marlowin
