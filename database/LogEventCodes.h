#pragma once

#include <QString>

#include <cstddef>
#include <optional>

// The events that the monitoring service writes into the group event logs
// (GroupEvent) and into the system log (SystemEvent), and their texts. The
// enumerators keep the event numbers the service has always used; a value
// outside an enumeration has no texts and writes no row.
namespace corvantis {

enum class GroupEvent : qint16 {
    AlarmCurrentChanged = 0,
    PDUNameChanged = 1,
    PDULocationChanged = 2,
    OutletSwitched = 3,
    OutletNameChanged = 4,
    AmpAlarm = 5,
    PDUDisconnection = 6,
    PDUReconnection = 7,
    DongleDisconnection = 8,
    DongleReconnection = 9,
    TempAlarmChanged = 10,
    HumidityAlarmChanged = 11,
    SensorActivated = 12,
    SensorDeactivated = 13,
    SensorDisconnection = 14,
    SensorReconnection = 15,
    TempAlarm = 16,
    HumidityAlarm = 17,
};
// How many GroupEvents there are; the text table holds a row for each.
inline constexpr std::size_t GroupEventCount = std::size_t(GroupEvent::HumidityAlarm) + 1;

enum class SystemEvent : qint16 {
    OperatorAdded = 0,
    OperatorDeleted = 1,
    LoginPasswordChanged = 2,
    GroupActivated = 3,
    GroupDeactivated = 4,
    DongleAccessChanged = 5, // address or password
    CommandPasswordEnabled = 6,
    CommandPasswordDisabled = 7,
    CommandPasswordChanged = 8,
    AlarmEnabled = 9,
    AlarmDisabled = 10,
    MailServerChanged = 11,
    RecipientAdded = 12,
    RecipientDeleted = 13,
    ScanRateChanged = 14,
    RefreshRateChanged = 15,
    BackupEnabled = 16,
    BackupDisabled = 17,
    BackupPathChanged = 18,
    SNMPEnabled = 19,
    SNMPDisabled = 20,
    SNMPServerChanged = 21,
    AdministratorAdded = 22,
    AdministratorDeleted = 23,
    TempUnitCelsius = 24,
    TempUnitFahrenheit = 25,
};
// How many SystemEvents there are; the text table holds a row for each.
inline constexpr std::size_t SystemEventCount = std::size_t(SystemEvent::TempUnitFahrenheit) + 1;

struct LogEventText {
    QString Event;
    QString Description;
};

// What a group event's description may name, as the records hold it.
struct GroupEventSubject {
    QString level; // DeviceLevel of the PDU
    QString outlet; // OutletID of the outlet
    QString group; // PDUGroup of the group
    QString exData; // "0"/"1": circuit A/B for the alarm codes, off/on for switching
};

// Which records a group event's description reads: the caller checks the
// PDU and outlet indexes only for the codes that use them.
struct GroupEventUse {
    bool pdu = false;
    bool outlet = false;
};

// nullopt for a value that is no GroupEvent.
std::optional<GroupEventUse> groupEventUse(GroupEvent event);

// The texts of a GroupEvent, or nullopt for a value that is none.
std::optional<LogEventText> groupEventText(GroupEvent event, const QString &userID, const GroupEventSubject &subject);

// The texts of a SystemEvent, or nullopt for a value that is none. exData is
// written only by the events whose description names it.
std::optional<LogEventText> systemEventText(SystemEvent event, const QString &userID, const QString &exData);

} // namespace corvantis
