#pragma once

#include <QString>

#include <optional>

// The texts of the event numbers that the monitoring service passes to the
// group event logs (GroupEventCode, 0 to 17) and to the system log
// (SystemEventCode, 0 to 25). Any other number has no texts and writes no row.
namespace corvantis {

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

// nullopt for a number that is not a GroupEventCode.
std::optional<GroupEventUse> groupEventUse(int code);

// The texts of a GroupEventCode, or nullopt for any other number.
std::optional<LogEventText> groupEventText(int code, const QString &userID, const GroupEventSubject &subject);

// The texts of a SystemEventCode, or nullopt for any other number. exData is
// written only by the codes whose description names it.
std::optional<LogEventText> systemEventText(int code, const QString &userID, const QString &exData);

} // namespace corvantis
