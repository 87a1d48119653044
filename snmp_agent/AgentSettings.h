#pragma once

#include "snmp_codec/SNMPPacket.h"

#include <QString>

namespace marlowin {

// The database kind, connection settings and finished connection string of
// the OID lookup. Filled by the settings load (mode "Voltmere") or by
// ReadFromDBConnect (mode "Quorvane"); read by the lookup.
struct AgentDBSettings {
    QString dbMode;
    QString databaseName;
    QString userName;
    QString userPassword;
    QString host;
    QString port;
    QString connectionString;
};

// The agent's process-wide settings. The agent core (MarlowinAgent) writes
// them on the main thread at start, at every settings load and at every
// supervisor tick; the request processor, the lookup and the agent's windows
// read them on the same thread.
struct AgentSettings {
    QString programFolder;
    QString settingPath; // SNMPSetting.ini
    QString mapperPath; // OIDToDBMapper.ini
    QString dbConnectPath; // DBConnect.ini (mode "Quorvane")
    QString debugLogPath; // Debug.ini
    QString configIniPath; // the installation's Config.ini, in the folder above the agent's

    QString AgentPort;
    QString AgentCommunity;
    QString AgentMode;
    VersionTypeFlags VersionFlags{};
    RequestTypeFlags RequestFlags{};
    // Which check boxes of the status page may be changed, and whether the
    // community and port boxes are enabled; only the window reads these.
    std::array<bool, 7> versionBoxEnabled{};
    std::array<bool, 7> requestBoxEnabled{};
    bool communityBoxEnabled = false;
    bool portBoxEnabled = false;

    qint16 ResTimeout = 0;
    qint16 IODebugShow = 0;
    qint16 WindowFormControl = 0;
    qint16 ShowInSysTray = 0;
    qint16 EnableTest = 0;
    QString MIBPath;
    AgentDBSettings agentDBSettings;

    qint16 ListenerRunning = 0;
    qint16 LastShowState = 2;
    bool AgentClosing = false;
    qint16 autoStartCount = 0;

    bool DebugLogOn = false;
    qint32 DebugLineCounter = 0;

    // The file paths of a program folder; every other value keeps its start
    // value.
    static AgentSettings forProgramFolder(const QString &folder);
};

} // namespace marlowin
