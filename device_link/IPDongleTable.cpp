/*
 * Holds the storage of the process-wide table and, for each record type, an array that pairs a
 * column name with a pointer to the member that carries it. The field accessors index those arrays
 * and the clearing methods walk them, so an entry's place in its array is the position callers
 * pass. The two clearing functions check both indices, then empty the record where it stands.
 */
#include "device_link/IPDongleTable.h"

#include <stdexcept>

namespace corvantis {

// Starts with empty texts throughout, which reads as no dongle in a group and no PDU at a level
// until a record is filled.
IPDongleTableArray IPDongleTable;

// Text and pointer come from the one member name, so they cannot disagree; renaming a member also
// changes the column name that users of the array see.
#define CORVANTIS_FIELD(Record, name)                                                                                  \
    Record::Field { #name, &Record::name }

// An entry too few would still compile and leave a null member pointer at the end for field() and
// clear() to follow; one too many does not compile.
const std::array<OutletRecord::Field, OutletRecord::FieldCount> OutletRecord::Fields{{
    CORVANTIS_FIELD(OutletRecord, OutletID),
    CORVANTIS_FIELD(OutletRecord, OutletNumber),
    CORVANTIS_FIELD(OutletRecord, OutletName),
    CORVANTIS_FIELD(OutletRecord, OutletType),
    CORVANTIS_FIELD(OutletRecord, OutletControl),
    CORVANTIS_FIELD(OutletRecord, OutletStatus),
    CORVANTIS_FIELD(OutletRecord, OutletMax),
    CORVANTIS_FIELD(OutletRecord, OutletLoading),
    CORVANTIS_FIELD(OutletRecord, OutletThreshold),
    CORVANTIS_FIELD(OutletRecord, OutletkWh),
    CORVANTIS_FIELD(OutletRecord, CircuitType),
    CORVANTIS_FIELD(OutletRecord, LastDateModified),
}};

// ControlTime sits at position 37, the last stored one, and CircuitAAlarmTime at 38. A column
// inserted before them needs StoredFieldCount raised along with FieldCount, or ControlTime slides
// to 38 and out of the stored range.
const std::array<PDURecord::Field, PDURecord::FieldCount> PDURecord::Fields{{
    CORVANTIS_FIELD(PDURecord, DeviceLevel),
    CORVANTIS_FIELD(PDURecord, PDUID),
    CORVANTIS_FIELD(PDURecord, ModelNumber),
    CORVANTIS_FIELD(PDURecord, Name),
    CORVANTIS_FIELD(PDURecord, Location),
    CORVANTIS_FIELD(PDURecord, PDUStatus),
    CORVANTIS_FIELD(PDURecord, TempUnit),
    CORVANTIS_FIELD(PDURecord, CircuitAStatus),
    CORVANTIS_FIELD(PDURecord, CircuitAMax),
    CORVANTIS_FIELD(PDURecord, CircuitALoading),
    CORVANTIS_FIELD(PDURecord, CircuitAThreshold),
    CORVANTIS_FIELD(PDURecord, CircuitAkWh),
    CORVANTIS_FIELD(PDURecord, CircuitBStatus),
    CORVANTIS_FIELD(PDURecord, CircuitBMax),
    CORVANTIS_FIELD(PDURecord, CircuitBLoading),
    CORVANTIS_FIELD(PDURecord, CircuitBThreshold),
    CORVANTIS_FIELD(PDURecord, CircuitBkWh),
    CORVANTIS_FIELD(PDURecord, CircuitCStatus),
    CORVANTIS_FIELD(PDURecord, CircuitCMax),
    CORVANTIS_FIELD(PDURecord, CircuitCLoading),
    CORVANTIS_FIELD(PDURecord, CircuitCThreshold),
    CORVANTIS_FIELD(PDURecord, CircuitCkWh),
    CORVANTIS_FIELD(PDURecord, HumidityStatus),
    CORVANTIS_FIELD(PDURecord, TempEnable),
    CORVANTIS_FIELD(PDURecord, TempStatus),
    CORVANTIS_FIELD(PDURecord, TempLoading),
    CORVANTIS_FIELD(PDURecord, TempThreshold),
    CORVANTIS_FIELD(PDURecord, HumidityLoading),
    CORVANTIS_FIELD(PDURecord, HumidityThreshold),
    CORVANTIS_FIELD(PDURecord, TempMax),
    CORVANTIS_FIELD(PDURecord, HumidityMax),
    CORVANTIS_FIELD(PDURecord, TotalOutletNum),
    CORVANTIS_FIELD(PDURecord, MTSNum),
    CORVANTIS_FIELD(PDURecord, isAlive),
    CORVANTIS_FIELD(PDURecord, LinkageCheck),
    CORVANTIS_FIELD(PDURecord, LastDateModified),
    CORVANTIS_FIELD(PDURecord, CriticalEvent),
    CORVANTIS_FIELD(PDURecord, ControlTime),
    CORVANTIS_FIELD(PDURecord, CircuitAAlarmTime),
    CORVANTIS_FIELD(PDURecord, CircuitAMailTime),
    CORVANTIS_FIELD(PDURecord, CircuitBAlarmTime),
    CORVANTIS_FIELD(PDURecord, CircuitBMailTime),
    CORVANTIS_FIELD(PDURecord, FirstMissTime),
    CORVANTIS_FIELD(PDURecord, LostMailTime),
    CORVANTIS_FIELD(PDURecord, NotAnswering),
    CORVANTIS_FIELD(PDURecord, TempAlarmTime),
    CORVANTIS_FIELD(PDURecord, TempMailTime),
    CORVANTIS_FIELD(PDURecord, HumidityAlarmTime),
    CORVANTIS_FIELD(PDURecord, HumidityMailTime),
    CORVANTIS_FIELD(PDURecord, SpareStamp1),
    CORVANTIS_FIELD(PDURecord, SpareStamp2),
    CORVANTIS_FIELD(PDURecord, SensorLostTime),
    CORVANTIS_FIELD(PDURecord, SensorLostMailTime),
}};

// PDUs has no entry here, so a walk over these positions does not reach the dongle's PDUs.
const std::array<IPDongleRecord::Field, IPDongleRecord::FieldCount> IPDongleRecord::Fields{{
    CORVANTIS_FIELD(IPDongleRecord, PDUGroup),
    CORVANTIS_FIELD(IPDongleRecord, IPDongleID),
    CORVANTIS_FIELD(IPDongleRecord, Name),
    CORVANTIS_FIELD(IPDongleRecord, Password),
    CORVANTIS_FIELD(IPDongleRecord, Location),
    CORVANTIS_FIELD(IPDongleRecord, DHCP),
    CORVANTIS_FIELD(IPDongleRecord, DeviceIPAddress),
    CORVANTIS_FIELD(IPDongleRecord, Subnet),
    CORVANTIS_FIELD(IPDongleRecord, Gateway),
    CORVANTIS_FIELD(IPDongleRecord, Port),
    CORVANTIS_FIELD(IPDongleRecord, MACAddress),
    CORVANTIS_FIELD(IPDongleRecord, FirmwareVersion),
    CORVANTIS_FIELD(IPDongleRecord, LastDateModified),
}};

#undef CORVANTIS_FIELD

void OutletRecord::clear()
{
    // A member left out of Fields would keep its old text here.
    for (const Field &f : Fields)
        (this->*f.member).clear();
}

void PDURecord::clearFields()
{
    for (const Field &f : Fields)
        (this->*f.member).clear();
    // The loop does not reach these three. Left standing, they would pass to the next PDU entered
    // at this level: reads due, columns to store and a hold stamp that belong to the old one.
    IdentityReadsDue = false;
    UnstoredColumns.clear();
    ControlTimeHeldSince.clear();
}

namespace {

PDURecord &checkedPDU(int groupIndex, int pduIndex)
{
    // The array's operator[] does not check, and a negative int would turn into a huge unsigned
    // index. Key "15" is index 14 and passes; 15 throws.
    if (groupIndex < 0 || groupIndex >= GroupCount)
        throw std::out_of_range("group index outside 0..14");
    if (pduIndex < 0 || pduIndex >= PDUCount)
        throw std::out_of_range("PDU index outside 0..15");
    return IPDongleTable[groupIndex].PDUs[pduIndex];
}

} // namespace

void toClearOutlets(int groupIndex, int pduIndex)
{
    // The range expression is evaluated once, before the first outlet is touched, so a bad index
    // throws with the table unchanged.
    for (OutletRecord &outlet : checkedPDU(groupIndex, pduIndex).Outlets)
        outlet.clear();
}

void toClearPDU(int groupIndex, int pduIndex)
{
    PDURecord &pdu = checkedPDU(groupIndex, pduIndex);
    // This empties DeviceLevel, by which toStartupReads skips the level, but leaves the outlets,
    // hence the loop that follows.
    pdu.clearFields();
    for (OutletRecord &outlet : pdu.Outlets)
        outlet.clear();
}

} // namespace corvantis
