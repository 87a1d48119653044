/*
 * Checks the list of read commands built from a stored group of PDUs. Status reads of the occupied
 * slots come first, then the detail reads slot by slot, so the expected lists fix the order as
 * well as the content.
 */
#include "device_link/StartupReads.h"

#include <gtest/gtest.h>

using namespace corvantis;

namespace {

// An item is a hyphen, character 30, then the command word with its fields. The two digits after
// the word are the slot number.
QString item(const char *rest) { return QStringLiteral("-") + QChar(30) + QLatin1String(rest); }

} // namespace

TEST(StartupReads, StatusReadsOfAllPDUsFirstThenEachPDUsDetails)
{
    // Slots 0 and 2 are filled and slot 1 stays empty, which shows that an empty slot is skipped
    // without renumbering the later ones.
    IPDongleRecord group;
    group.PDUs[0].DeviceLevel = "01";
    group.PDUs[0].MTSNum = "2";
    group.PDUs[2].DeviceLevel = "03";
    group.PDUs[2].HumidityStatus = "1";
    group.PDUs[2].TempEnable = "1";
    group.PDUs[2].MTSNum = "1";

    // Two outlets in slot 0 give two 0x17P items, 00 and 01, and one outlet in slot 2 gives one.
    const QStringList expected{
        item("0x22P00---"), item("0x23T02---"), item("0x07P00---"), item("0x16P00---"),
        item("0x21P0000-"), item("0x17P0000-"), item("0x17P0001-"), item("0x07P02---"),
        item("0x16P02---"), item("0x21P0200-"), item("0x17P0200-"),
    };
    EXPECT_EQ(toStartupReads(group), expected);
}

TEST(StartupReads, SensorNeedsBothFlagsAndOutletCountMayBeMissing)
{
    struct Case {
        const char *humidity;
        const char *temp;
        const char *mts;
        QStringList expected;
    };
    // An outlet count of "", "0" or "x" gives no 0x17P items, while the other reads remain.
    const Case cases[] = {
        {"1", "0", "0", {item("0x22P05---"), item("0x07P05---"), item("0x16P05---"), item("0x21P0500-")}},
        {"0", "1", "", {item("0x22P05---"), item("0x07P05---"), item("0x16P05---"), item("0x21P0500-")}},
        {"1", "1", "x", {item("0x23T05---"), item("0x07P05---"), item("0x16P05---"), item("0x21P0500-")}},
    };
    for (const Case &c : cases) {
        IPDongleRecord group;
        // The level is 06 but the items carry 05: the index comes from the slot, not from this
        // field.
        group.PDUs[5].DeviceLevel = "06";
        group.PDUs[5].HumidityStatus = c.humidity;
        group.PDUs[5].TempEnable = c.temp;
        group.PDUs[5].MTSNum = c.mts;
        EXPECT_EQ(toStartupReads(group), c.expected) << c.humidity << c.temp << c.mts;
    }
    EXPECT_TRUE(toStartupReads(IPDongleRecord{}).isEmpty());
}
