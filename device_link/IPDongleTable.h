#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>

// The in-memory copy of the dongle, PDU and outlet tables, shared by the whole
// process: the data access control fills it, the monitoring service updates
// it from replies and requests, and the link controls read it in the middle of
// their ticks. One thread, no locking: a reader sees what the last writer left.
//
// Every field is text, an empty text meaning "not set". The tables are fixed
// arrays for the life of the process; entries are filled and emptied, never
// created or destroyed.

namespace corvantis {

inline constexpr int GroupCount = 15; // PDU groups, index = group key "01".."15" minus one
inline constexpr int PDUCount = 16; // PDU levels of a group, index = level minus one
inline constexpr int OutletCount = 24; // outlets of a PDU, index = OutletID minus one

// One outlet: the columns of tb_Outlet other than its keys PDUGroup and
// DeviceLevel, in column order.
struct OutletRecord {
    QString OutletID;
    QString OutletNumber;
    QString OutletName;
    QString OutletType;
    QString OutletControl;
    QString OutletStatus;
    QString OutletMax;
    QString OutletLoading;
    QString OutletThreshold;
    QString OutletkWh;
    QString CircuitType;
    QString LastDateModified;

    static constexpr int FieldCount = 12;
    struct Field {
        const char *name;
        QString OutletRecord::*member;
    };
    // Position, column name and member of every field, in column order.
    static const std::array<Field, FieldCount> Fields;

    QString &field(int position) { return this->*Fields.at(position).member; }
    const QString &field(int position) const { return this->*Fields.at(position).member; }
    void clear();
};

// One PDU: positions 0 to 37 are the columns of tb_PDU other than its group
// key; positions 38 to 52 exist only in memory for the evaluation of replies
// (the loader empties them and no statement stores them).
struct PDURecord {
    // 0 to 6
    QString DeviceLevel; // empty: no PDU at this level; links poll only levels that have one
    QString PDUID;
    QString ModelNumber;
    QString Name;
    QString Location;
    QString PDUStatus;
    QString TempUnit;
    // 7 to 11
    QString CircuitAStatus;
    QString CircuitAMax;
    QString CircuitALoading;
    QString CircuitAThreshold;
    QString CircuitAkWh;
    // 12 to 16
    QString CircuitBStatus;
    QString CircuitBMax;
    QString CircuitBLoading;
    QString CircuitBThreshold;
    QString CircuitBkWh;
    // 17 to 21
    QString CircuitCStatus;
    QString CircuitCMax;
    QString CircuitCLoading;
    QString CircuitCThreshold;
    QString CircuitCkWh;
    // 22 to 30
    QString HumidityStatus; // "1": the model carries the temperature and humidity sensor
    QString TempEnable; // "1": the sensor is enabled
    QString TempStatus;
    QString TempLoading;
    QString TempThreshold;
    QString HumidityLoading;
    QString HumidityThreshold;
    QString TempMax;
    QString HumidityMax;
    // 31 to 37
    QString TotalOutletNum;
    QString MTSNum; // number of outlets whose names a link reads when it connects
    QString isAlive;
    QString LinkageCheck;
    QString LastDateModified;
    QString CriticalEvent;
    QString ControlTime;
    // 38 to 52: run-time stamps of the status evaluation (service/RunTimeStamp.h)
    QString CircuitAAlarmTime;
    QString CircuitAMailTime;
    QString CircuitBAlarmTime;
    QString CircuitBMailTime;
    QString FirstMissTime; // first unanswered status poll; empty while the PDU answers
    QString LostMailTime;
    QString NotAnswering; // "1": the link drops this PDU's internal requests
    QString TempAlarmTime;
    QString TempMailTime;
    QString HumidityAlarmTime;
    QString HumidityMailTime;
    QString SpareStamp1;
    QString SpareStamp2;
    QString SensorLostTime;
    QString SensorLostMailTime;

    std::array<OutletRecord, OutletCount> Outlets;

    // Not among the fields: a new PDU's identity reads stay due until they
    // are queued (and are due again when an identity reply's store fails),
    // and the tb_PDU columns of an evaluation whose store failed or was not
    // reached go with the next store, so that one failed statement loses
    // neither.
    bool IdentityReadsDue = false;
    QStringList UnstoredColumns;
    // Not among the fields either: the run-time stamp of the critical event
    // raised in this run, from which its hold is measured; ControlTime keeps
    // the local time of day that the database stores.
    QString ControlTimeHeldSince;

    static constexpr int FieldCount = 53;
    static constexpr int StoredFieldCount = 38; // positions 0 to 37 are columns of tb_PDU
    struct Field {
        const char *name;
        QString PDURecord::*member;
    };
    static const std::array<Field, FieldCount> Fields;

    QString &field(int position) { return this->*Fields.at(position).member; }
    const QString &field(int position) const { return this->*Fields.at(position).member; }
    void clearFields(); // the 53 fields, what is due and the hold's stamp, outlets kept
};

// One dongle: the thirteen columns of tb_IPDongle, then its 16 PDUs.
struct IPDongleRecord {
    QString PDUGroup; // empty: the group has no dongle record
    QString IPDongleID;
    QString Name;
    QString Password;
    QString Location;
    QString DHCP;
    QString DeviceIPAddress;
    QString Subnet;
    QString Gateway;
    QString Port;
    QString MACAddress;
    QString FirmwareVersion;
    QString LastDateModified;

    std::array<PDURecord, PDUCount> PDUs;

    static constexpr int FieldCount = 13;
    struct Field {
        const char *name;
        QString IPDongleRecord::*member;
    };
    static const std::array<Field, FieldCount> Fields;

    QString &field(int position) { return this->*Fields.at(position).member; }
    const QString &field(int position) const { return this->*Fields.at(position).member; }
};

using IPDongleTableArray = std::array<IPDongleRecord, GroupCount>;

// The process-wide table, group index 0 to 14. Written by the data access
// control's start-up loaders (toGETIPDongle, toGETPDU, toGETOutlet) and its
// toSETDisconnectedPDU, and by the service as replies are evaluated and
// requests add, rename or remove devices. Read by each group's link control
// (which PDUs to poll, the start-up reads), by the data access control's
// writers, logs and exports, and by the service. Everything runs on the one
// event loop, so no lock guards it.
extern IPDongleTableArray IPDongleTable;

// Empties the twelve fields of the 24 outlets of one PDU; the PDU's own fields
// stay. Throws std::out_of_range, before anything changes, for a group index
// outside 0..14 or a PDU index outside 0..15.
void toClearOutlets(int groupIndex, int pduIndex);

// Empties all 53 fields of one PDU and its 24 outlets, so that links no longer
// poll that level. Same range check as toClearOutlets.
void toClearPDU(int groupIndex, int pduIndex);

} // namespace corvantis
