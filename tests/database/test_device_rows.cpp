/*
 * Checks the statements and rules behind the rows of the four device tables, without opening a
 * database. Rows are built from records through the DeviceRow factories, and the composed SQL is
 * compared as text together with its values, whose order must match the question marks. Further
 * tests cover the keys a row needs before it may be inserted, the way a loaded key picks a table
 * entry, the defaults of a new outlet and the stamp format. Refused input has to show up as
 * DatabaseError.
 */
#include "database/core/DatabaseError.h"
#include "database/DeviceRow.h"
#include "database/core/SchemaTables.h"
#include "platform/TextFormats.h"

#include <gtest/gtest.h>

using namespace corvantis;

namespace {

// The factory is a plain function pointer, so the lambdas given for it cannot capture anything and
// build their records themselves.
struct RowKind {
    const char *table;
    DeviceRow (*make)();
    QStringList writable; // the names a field-list writer accepts
};

// The keys used here, group 07, level 16 and outlet 24, all differ, so a value bound to the wrong
// key column is noticed.
ConnectionRecord keyedConnection()
{
    ConnectionRecord c;
    c.PDUGroup = "07";
    return c;
}

PDURecord keyedPDU()
{
    PDURecord p;
    p.DeviceLevel = "16";
    return p;
}

// Tests pick entries by position: 0 is the connection, 2 the PDU and 3 the outlet, so a new kind
// belongs at the end. The writable names must stay in schema order, because the SET text is
// compared literally.
const QList<RowKind> &rowKinds()
{
    static const QList<RowKind> kinds{
        {"tb_Connection",
         [] { return DeviceRow::connection(keyedConnection()); },
         {"EnablePw", "CommandPw", "Mode", "Par", "ConnStatus", "DateCreated", "IPDonglePw"}},
        {"tb_IPDongle",
         [] { return DeviceRow::ipDongle(keyedConnection(), IPDongleRecord{}); },
         {"IPDongleID", "Name", "Password", "Location", "DHCP", "DeviceIPAddress", "Subnet", "Gateway", "Port",
          "MACAddress", "FirmwareVersion"}},
        {"tb_PDU",
         [] { return DeviceRow::pdu(keyedConnection(), keyedPDU()); },
         {"PDUID",
          "ModelNumber",
          "Name",
          "Location",
          "PDUStatus",
          "TempEnable",
          "TempUnit",
          "CircuitAStatus",
          "CircuitAMax",
          "CircuitALoading",
          "CircuitAThreshold",
          "CircuitAkWh",
          "CircuitBStatus",
          "CircuitBMax",
          "CircuitBLoading",
          "CircuitBThreshold",
          "CircuitBkWh",
          "CircuitCStatus",
          "CircuitCMax",
          "CircuitCLoading",
          "CircuitCThreshold",
          "CircuitCkWh",
          "TempStatus",
          "TempMax",
          "TempLoading",
          "TempThreshold",
          "HumidityStatus",
          "HumidityMax",
          "HumidityLoading",
          "HumidityThreshold",
          "TotalOutletNum",
          "isAlive",
          "LinkageCheck",
          "CriticalEvent",
          "ControlTime",
          "MTSNum"}},
        {"tb_Outlet",
         [] {
             OutletRecord o;
             o.OutletID = "24";
             return DeviceRow::outlet(keyedConnection(), keyedPDU(), o);
         },
         {"OutletNumber", "OutletName", "OutletType", "OutletControl", "OutletStatus", "OutletMax", "OutletLoading",
          "OutletThreshold", "OutletkWh", "CircuitType"}},
    };
    return kinds;
}

} // namespace

// Every column of each device table has a record field to be written from,
// and the update writes exactly the non-key columns, with the keys in WHERE.
TEST(DeviceRow, EveryWritableColumnComesFromTheRecordAndKeysOnlyRestrict)
{
    for (const RowKind &kind : rowKinds()) {
        SCOPED_TRACE(kind.table);
        const DeviceRow row = kind.make();
        ASSERT_EQ(row.table().name, kind.table);

        // The full column list includes the keys and the stamp, so this also shows that naming
        // them does not put them into SET a second time.
        QStringList everything = row.table().columnNames();
        const ComposedStatement update = row.update(everything, everything.size());
        QStringList set;
        for (const QString &name : kind.writable)
            set.append(QStringLiteral("\"%1\" = ?").arg(name));
        set.append("\"LastDateModified\" = ?");
        const QString head = QStringLiteral("UPDATE \"%1\" SET %2 WHERE ").arg(kind.table, set.join(", "));
        EXPECT_TRUE(update.sql.startsWith(head)) << update.sql.toStdString();
        for (const QString &key : row.table().primaryKey)
            EXPECT_TRUE(update.sql.contains(QStringLiteral("\"%1\" = ?").arg(key)));
        // writable values, the stamp, then one value per key
        EXPECT_EQ(update.values.size(), kind.writable.size() + 1 + row.table().primaryKey.size());
        // The WHERE values come last, in the order of the primary key, so the final value belongs
        // to the final key column.
        EXPECT_EQ(update.values.last(), row.value(row.table().primaryKey.last()));
    }
}

TEST(DeviceRow, KeyColumnsAndTheStampInTheListArePassedOver)
{
    const DeviceRow row = rowKinds()[3].make(); // outlet
    const ComposedStatement update = row.update({"OutletID", "DeviceLevel", "PDUGroup", "LastDateModified"}, 4);
    EXPECT_EQ(update.sql,
              "UPDATE \"tb_Outlet\" SET \"LastDateModified\" = ? WHERE \"PDUGroup\" = ? AND "
              "\"DeviceLevel\" = ? AND \"OutletID\" = ?");
    ASSERT_EQ(update.values.size(), 4);
    // The first value is the fresh stamp, which depends on the clock, so only the three keys after
    // it are compared.
    EXPECT_EQ(update.values.mid(1), (QStringList{"07", "16", "24"}));
}

TEST(DeviceRow, OnlyTheCountedEntriesOfTheListAreRead)
{
    const DeviceRow row = rowKinds()[0].make();
    // Entries past the count may be left over from an earlier use of the list.
    const ComposedStatement update = row.update({"Mode", "Par", "NoSuchColumn"}, 1);
    EXPECT_EQ(update.sql, "UPDATE \"tb_Connection\" SET \"Mode\" = ?, \"LastDateModified\" = ? WHERE \"PDUGroup\" = ?");
}

// A name that is not a column of the table composes no statement at all, so
// neither a typo nor outside text ever reaches the statement's text.
TEST(DeviceRow, NameThatIsNoColumnComposesNothing)
{
    // Names must match a column exactly: other case, a blank on either side or SQL text inside the
    // name is refused.
    const QStringList refused{"pduid",     " PDUID", "PDUID ", "Bogus", "", "PDUID\" = 'x', \"Name",
                              "OutletName" /* a column, but of another table */};
    const DeviceRow row = rowKinds()[2].make();
    for (const QString &name : refused) {
        SCOPED_TRACE(name.toStdString());
        // A good name stands before the bad one, so accepting the first entry must not let the
        // rest through.
        EXPECT_THROW(row.update({"Name", name}, 2), DatabaseError);
    }
}

TEST(DeviceRow, ListShorterThanItsCountIsRefused)
{
    // The count may be smaller than the list but not larger, since the entries it promises would
    // not exist.
    EXPECT_THROW(rowKinds()[0].make().update({"Mode"}, 2), DatabaseError);
}

TEST(DeviceRow, InsertSuppliesEveryColumnInSchemaOrderWithAFreshStamp)
{
    PDURecord pdu = keyedPDU();
    pdu.LastDateModified = "stale";
    pdu.TempEnable = "1";
    const DeviceRow row = DeviceRow::pdu(keyedConnection(), pdu);
    const ComposedStatement insert = row.insert();
    const SchemaTable &table = schemaTable("tb_PDU");
    QStringList quoted;
    for (const QString &c : table.columnNames())
        quoted.append('"' + c + '"');
    EXPECT_EQ(insert.sql,
              QStringLiteral("INSERT INTO \"tb_PDU\" (%1) VALUES (%2)")
                  .arg(quoted.join(", "), QStringList(table.columns.size(), "?").join(", ")));
    ASSERT_EQ(insert.values.size(), table.columns.size());
    EXPECT_EQ(insert.values[table.columnIndex("PDUGroup")], "07");
    EXPECT_EQ(insert.values[table.columnIndex("DeviceLevel")], "16");
    EXPECT_EQ(insert.values[table.columnIndex("TempEnable")], "1");
    // The record's own stamp is ignored on insert; the value must be new and readable as a stamp.
    const QString stamp = insert.values[table.columnIndex("LastDateModified")];
    EXPECT_NE(stamp, "stale");
    EXPECT_TRUE(platform::fromStampText(stamp).isValid()) << stamp.toStdString();
}

TEST(DeviceRow, DongleRowTakesItsGroupKeyFromTheConnection)
{
    IPDongleRecord dongle;
    dongle.PDUGroup = "03";
    // The dongle record says 03, but the connection's 07 wins, so a dongle row cannot land in a
    // group other than its connection's.
    EXPECT_EQ(DeviceRow::ipDongle(keyedConnection(), dongle).value("PDUGroup"), "07");
}

TEST(DeviceRow, OnlyRowsWithTwoDigitKeysInRangeMayBeInserted)
{
    struct Case {
        QString group, level, outlet;
        bool accepted;
    };
    // The ranges are 01 to 15 for groups, 01 to 16 for levels and 01 to 24 for outlets, always two
    // digits. Thus "16" is refused as a group but accepted as a level. Each refused case has one
    // bad key, so it tests that key's rule alone.
    const QList<Case> cases{
        {"01", "01", "01", true},  {"15", "16", "24", true}, {"", "01", "01", false},   {"16", "01", "01", false},
        {"00", "01", "01", false}, {"1", "01", "01", false}, {"01", "17", "01", false}, {"01", "", "01", false},
        {"01", "01", "25", false}, {"01", "01", "", false},  {"01", "01", "5", false},  {"01", "01", " 5", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.group + "/" + c.level + "/" + c.outlet).toStdString());
        ConnectionRecord connection;
        connection.PDUGroup = c.group;
        PDURecord pdu;
        pdu.DeviceLevel = c.level;
        OutletRecord outlet;
        outlet.OutletID = c.outlet;
        const DeviceRow row = DeviceRow::outlet(connection, pdu, outlet);
        if (c.accepted) {
            EXPECT_NO_THROW(row.requireLoadableKeys());
        } else {
            EXPECT_THROW(row.requireLoadableKeys(), DatabaseError);
        }
    }
}

TEST(DeviceRow, LoadedKeyNamesItsEntry)
{
    struct Case {
        QString key;
        int count;
        int entry; // -1: refused
    };
    // The entry is the key minus one, and the count sets the upper limit: "16" is refused for 15
    // entries but gives entry 15 for 16. Loading is more lenient than inserting, as the single
    // digit "1" is accepted here.
    const QList<Case> cases{
        {"01", 15, 0},  {"1", 15, 0},   {"07", 15, 6},  {"15", 15, 14}, {"16", 15, -1}, {"16", 16, 15},
        {"24", 24, 23}, {"25", 24, -1}, {"00", 24, -1}, {"", 15, -1},   {"x1", 15, -1}, {"-1", 15, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        if (c.entry < 0) {
            EXPECT_THROW(entryOfKey(c.key, c.count, "Key"), DatabaseError);
        } else {
            EXPECT_EQ(entryOfKey(c.key, c.count, "Key"), c.entry);
        }
    }
}

TEST(DeviceRow, NewOutletIsNamedAfterItsIdAndGetsPlaceholderReadings)
{
    // The ID is padded to two digits in the name, and an empty one counts as zero. The outlet's
    // earlier name and readings are overwritten, while its ID and status stay.
    const QList<std::pair<QString, QString>> cases{
        {"07", "DeviceName_07"}, {"12", "DeviceName_12"}, {"5", "DeviceName_05"}, {"", "DeviceName_00"}};
    for (const auto &[id, name] : cases) {
        OutletRecord outlet;
        outlet.OutletID = id;
        outlet.OutletName = "Rack fan";
        outlet.OutletMax = "16";
        outlet.OutletStatus = "1";
        setNewOutletDefaults(outlet);
        EXPECT_EQ(outlet.OutletName, name);
        EXPECT_EQ(outlet.OutletMax, "-");
        EXPECT_EQ(outlet.OutletLoading, "-");
        EXPECT_EQ(outlet.OutletThreshold, "-");
        EXPECT_EQ(outlet.OutletkWh, "-");
        EXPECT_EQ(outlet.OutletStatus, "1");
        EXPECT_EQ(outlet.OutletID, id);
    }
}

TEST(DeviceRow, StampIsNineteenCharactersOfLocalTime)
{
    // Month, day and time parts are padded with zeros, which keeps every stamp at the same length.
    EXPECT_EQ(modificationStamp(QDateTime(QDate(2024, 2, 9), QTime(7, 5, 3))), "2024/02/09 07:05:03");
}
