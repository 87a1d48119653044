/*
 * Checks the global table of dongle groups, their PDUs and outlets: what the clear functions
 * empty, what they leave alone, and which column each field position stands for. The fixture fills
 * group 6 with recognisable marks before each of its tests and resets it afterwards, because the
 * table is shared by the whole process. Helpers then compare the marks to tell cleared records
 * from untouched ones. The layout test works on the static field lists and a local record, so it
 * needs no fixture.
 */
#include "device_link/mGlobalVariablePDU.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvantis;

namespace {

// Marks every field of one group, so that a clear shows exactly what it
// touched.
void fillGroup(int g)
{
    IPDongleRecord &group = IPDongleTable[g];
    // Fields pairs each name with a member pointer, so a field added to the list is marked here
    // without a change to this loop.
    for (const auto &f : IPDongleRecord::Fields)
        group.*f.member = QStringLiteral("h");
    for (PDURecord &pdu : group.PDUs) {
        // The mark carries the field's index, "p0", "p1" and so on, so a value that ends up in
        // another field shows as well as one that was emptied.
        for (int i = 0; i < PDURecord::FieldCount; ++i)
            pdu.field(i) = QStringLiteral("p%1").arg(i);
        for (OutletRecord &outlet : pdu.Outlets)
            for (int i = 0; i < OutletRecord::FieldCount; ++i)
                outlet.field(i) = QStringLiteral("o%1").arg(i);
    }
}

bool outletsEmpty(const PDURecord &pdu)
{
    for (const OutletRecord &outlet : pdu.Outlets)
        for (int i = 0; i < OutletRecord::FieldCount; ++i)
            if (!outlet.field(i).isEmpty())
                return false;
    return true;
}

bool fieldsEmpty(const PDURecord &pdu)
{
    for (int i = 0; i < PDURecord::FieldCount; ++i)
        if (!pdu.field(i).isEmpty())
            return false;
    return true;
}

// Stricter than not being empty: each field must still hold the mark that fillGroup gave its
// index. Change the marks in both places together.
bool untouched(const PDURecord &pdu)
{
    for (int i = 0; i < PDURecord::FieldCount; ++i)
        if (pdu.field(i) != QStringLiteral("p%1").arg(i))
            return false;
    for (const OutletRecord &outlet : pdu.Outlets)
        for (int i = 0; i < OutletRecord::FieldCount; ++i)
            if (outlet.field(i) != QStringLiteral("o%1").arg(i))
                return false;
    return true;
}

class DeviceTables : public ::testing::Test {
protected:
    void SetUp() override { fillGroup(6); }
    // Assigning a fresh record drops all marks, so later tests do not find group 6 filled.
    void TearDown() override { IPDongleTable[6] = IPDongleRecord{}; }
};

} // namespace

TEST_F(DeviceTables, ClearPDUEmptiesThatPDUOnly)
{
    // 15 is the last PDU index, so this also covers the upper edge of the group.
    toClearPDU(6, 15);
    const IPDongleRecord &group = IPDongleTable[6];
    EXPECT_TRUE(fieldsEmpty(group.PDUs[15]));
    EXPECT_TRUE(outletsEmpty(group.PDUs[15]));
    EXPECT_TRUE(group.PDUs[15].DeviceLevel.isEmpty()); // no longer polled
    for (int p = 0; p < 15; ++p)
        EXPECT_TRUE(untouched(group.PDUs[p])) << "PDU " << p;
    // Clearing a PDU must not reach up into the group record that contains it.
    for (const auto &f : IPDongleRecord::Fields)
        EXPECT_EQ(group.*f.member, QStringLiteral("h")) << f.name;
}

TEST_F(DeviceTables, ClearOutletsKeepsThePDUsOwnFields)
{
    toClearOutlets(6, 2);
    const PDURecord &pdu = IPDongleTable[6].PDUs[2];
    EXPECT_TRUE(outletsEmpty(pdu));
    for (int i = 0; i < PDURecord::FieldCount; ++i)
        EXPECT_EQ(pdu.field(i), QStringLiteral("p%1").arg(i));
    // The neighbouring PDU shows that the clear stayed within PDU 2.
    EXPECT_TRUE(untouched(IPDongleTable[6].PDUs[3]));
}

TEST_F(DeviceTables, IndexesOutsideTheTablesChangeNothing)
{
    // Each pair has one bad index, so both are checked on their own. PDU 15 is cleared
    // successfully above, which makes 16 the first index past the end.
    const std::pair<int, int> bad[] = {{-1, 0}, {15, 0}, {6, -1}, {6, 16}};
    for (const auto &[g, p] : bad) {
        EXPECT_THROW(toClearPDU(g, p), std::out_of_range) << g << "," << p;
        EXPECT_THROW(toClearOutlets(g, p), std::out_of_range) << g << "," << p;
    }
    // The bad calls must throw before they write anything: the last two pairs name the marked
    // group, and its PDUs must all keep their marks.
    for (int p = 0; p < PDUCount; ++p)
        EXPECT_TRUE(untouched(IPDongleTable[6].PDUs[p]));
}

// The data access control finds columns by name and position in these
// tables; a field out of place would store a value in the wrong column.
TEST(DeviceTableLayout, FieldsStandAtTheirColumnPositions)
{
    struct Case {
        int position;
        const char *name;
    };
    // These are samples spread over the list. A field inserted or removed ahead of a sample shifts
    // it: one more field before position 31 would move TotalOutletNum to 32 and fail the check.
    const Case pdu[] = {{0, "DeviceLevel"},    {6, "TempUnit"},           {7, "CircuitAStatus"},
                        {11, "CircuitAkWh"},   {17, "CircuitCStatus"},    {22, "HumidityStatus"},
                        {23, "TempEnable"},    {30, "HumidityMax"},       {31, "TotalOutletNum"},
                        {32, "MTSNum"},        {37, "ControlTime"},       {38, "CircuitAAlarmTime"},
                        {42, "FirstMissTime"}, {43, "LostMailTime"},      {44, "NotAnswering"},
                        {49, "SpareStamp1"},   {52, "SensorLostMailTime"}};
    for (const Case &c : pdu)
        EXPECT_STREQ(PDURecord::Fields[c.position].name, c.name);

    const Case outlet[] = {{0, "OutletID"}, {2, "OutletName"}, {9, "OutletkWh"}, {11, "LastDateModified"}};
    for (const Case &c : outlet)
        EXPECT_STREQ(OutletRecord::Fields[c.position].name, c.name);

    const Case dongle[] = {{0, "PDUGroup"}, {1, "IPDongleID"}, {10, "MACAddress"}, {12, "LastDateModified"}};
    for (const Case &c : dongle)
        EXPECT_STREQ(IPDongleRecord::Fields[c.position].name, c.name);

    const Case connection[] = {{0, "PDUGroup"}, {3, "Mode"}, {4, "Par"}, {8, "IPDonglePw"}};
    for (const Case &c : connection)
        EXPECT_STREQ(ConnectionRecord::StoredFields[c.position].name, c.name);

    // Each position reaches its own member.
    PDURecord record;
    // Matching names do not prove that an entry points at the right member. Writing each index
    // through field() and reading it back by member name does, for the members read below.
    for (int i = 0; i < PDURecord::FieldCount; ++i)
        record.field(i) = QString::number(i);
    EXPECT_EQ(record.DeviceLevel, "0");
    EXPECT_EQ(record.MTSNum, "32");
    EXPECT_EQ(record.NotAnswering, "44");
    EXPECT_EQ(record.SensorLostMailTime, "52");
}
