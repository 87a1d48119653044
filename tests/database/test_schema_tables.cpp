/*
 * Compares the built-in table definitions with lists and rows written out by hand, without opening
 * a database. schemaTables gives the tables in the order of creation, schemaTable finds one by
 * name, and the statement functions turn such a table into SQL text. The tests go from names and
 * shapes to default rows, columns and finally the statements. A change to a table therefore often
 * needs a matching change in several expectations here, among them the totals of tables and rows.
 */
#include "database/core/DatabaseError.h"
#include "database/core/DatabaseSettings.h"
#include "database/core/SchemaStatements.h"
#include "database/core/SchemaTables.h"
#include "platform/TextFormats.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace corvantis;

namespace {

// The digest a default DatabaseSettings holds, as the digest test below confirms. The default rows
// carry it wherever no other digest is passed to schemaTables.
const QString kDigest = QStringLiteral("1B8E4D0C7A2F6E93D5B1C8E04A7F3D26");
// The start date in the default rows. Its 19 characters fill a LastDateModified column exactly.
const QString kDate = QStringLiteral("2011/01/01 00:00:00");

// Three names for each of the 15 groups, so 45 in all. The tables of one group stay together, Log,
// SYSLog, TempLog, before the next group starts, because the expected list is compared in order.
QStringList groupTableNames()
{
    QStringList names;
    for (int n = 1; n <= 15; ++n) {
        // Group 1 becomes 01, so the names have the same length for one and two digit groups.
        const QString nn = platform::twoDigits(n);
        names << "tb_PDUGroup" + nn + "Log"
              << "tb_PDUGroup" + nn + "SYSLog"
              << "tb_PDUGroup" + nn + "TempLog";
    }
    return names;
}

// Keeps the order of the tables, which is part of what is compared.
QStringList tableNames(const QList<SchemaTable> &tables)
{
    QStringList names;
    for (const SchemaTable &t : tables)
        names.append(t.name);
    return names;
}

} // namespace

// The order is checked as well as the names: a table with a foreign key can only be created after
// the one it refers to, so tb_Connection stands before tb_PDU, and tb_PDU before tb_Outlet.
TEST(SchemaTables, SixtyFourTablesInTheOrderOfCreation)
{
    const QStringList expected =
        QStringList{
            "tb_SysStatus",         "tb_Request",       "tb_SystemUser", "tb_SystemUserLoggedin", "tb_Connection",
            "tb_IPDongle",          "tb_PDU",           "tb_Outlet",     "tb_SNMPConfiguration",  "tb_SystemSetup",
            "tb_SMTPConfiguration", "tb_BackupSetting", "tb_PastLog"}
        + groupTableNames() + QStringList{"tb_MailList",      "tb_MailRecipient", "tb_SYSLog",
                                          "tb_SYSLogPastLog", "tb_SYSTempLog",    "tb_Process"};
    // Checks the list written here before it is used: 13 fixed tables, 45 group tables and 6 more
    // make 64.
    ASSERT_EQ(expected.size(), 64);
    EXPECT_EQ(tableNames(schemaTables()), expected);
}

// What one table is expected to look like, used as the parameter of the shape test.
struct TableShape {
    const char *name;
    int columns;
    // In key order, since the lists are compared element by element.
    QStringList primaryKey;
    QString foreignTable; // empty: no foreign key
    int defaultRows;
};

// Carries no state of its own; each TableShape in the list below becomes a separate test, so a
// failure names one table.
class SchemaTableShape : public ::testing::TestWithParam<TableShape> { };

TEST_P(SchemaTableShape, KeysColumnCountAndDefaultRows)
{
    const TableShape &want = GetParam();
    const SchemaTable &t = schemaTable(want.name);
    EXPECT_EQ(t.columns.size(), want.columns);
    EXPECT_EQ(t.primaryKey, want.primaryKey);
    // A table without a foreign key gives a null string here, which Qt treats as equal to the
    // empty one in the list.
    EXPECT_EQ(t.foreignKey ? t.foreignKey->referencedTable : QString(), want.foreignTable);
    EXPECT_EQ(t.defaultRows.size(), want.defaultRows);
}

// The 19 fixed tables are all listed, while one group table of each kind stands for the other
// groups. The default rows in this list add up to 68 in 11 tables, the totals that the next test
// counts from the tables themselves.
INSTANTIATE_TEST_SUITE_P(
    FixedAndGroupTables, SchemaTableShape,
    ::testing::Values(
        TableShape{"tb_SysStatus", 2, {"Idx"}, "", 2}, TableShape{"tb_Request", 7, {"RequestID"}, "", 0},
        TableShape{"tb_SystemUser", 7, {"SystemUserID"}, "", 5},
        TableShape{"tb_SystemUserLoggedin", 4, {"Passport"}, "", 0},
        TableShape{"tb_Connection", 9, {"PDUGroup"}, "", 15},
        TableShape{"tb_IPDongle", 13, {"PDUGroup"}, "tb_Connection", 15},
        TableShape{"tb_PDU", 39, {"PDUGroup", "DeviceLevel"}, "tb_Connection", 0},
        TableShape{"tb_Outlet", 14, {"PDUGroup", "DeviceLevel", "OutletID"}, "tb_PDU", 0},
        TableShape{"tb_SNMPConfiguration", 6, {"Idx"}, "", 1}, TableShape{"tb_SystemSetup", 2, {"Idx"}, "", 3},
        TableShape{"tb_SMTPConfiguration", 10, {"Idx"}, "", 1}, TableShape{"tb_BackupSetting", 3, {"Idx"}, "", 1},
        TableShape{"tb_PastLog", 9, {"PDUGroup"}, "", 15}, TableShape{"tb_MailList", 3, {"Idx"}, "", 0},
        TableShape{"tb_MailRecipient", 2, {"Idx"}, "", 9}, TableShape{"tb_SYSLog", 5, {"LogIndex"}, "", 0},
        TableShape{"tb_SYSLogPastLog", 7, {"Idx"}, "", 1}, TableShape{"tb_SYSTempLog", 5, {"TableKEY"}, "", 0},
        TableShape{"tb_Process", 2, {"Idx"}, "", 0}, TableShape{"tb_PDUGroup01Log", 33, {"LogIndex"}, "", 0},
        TableShape{"tb_PDUGroup08SYSLog", 5, {"LogIndex"}, "", 0},
        TableShape{"tb_PDUGroup15TempLog", 14, {"TableKEY"}, "", 0}));

// Checks rules that creating and filling the tables depends on: key columns exist, referenced
// tables come earlier, and default rows fit the width and are unique by key.
TEST(SchemaTables, DefaultRowsFitTheirColumnsAndKeys)
{
    int rows = 0;
    int tablesWithRows = 0;
    // Names are added only after the foreign key check, so a table finds just those made before
    // it.
    QSet<QString> tablesSoFar;
    for (const SchemaTable &t : schemaTables()) {
        SCOPED_TRACE(t.name.toStdString());
        for (const QString &key : t.primaryKey)
            EXPECT_GE(t.columnIndex(key), 0) << key.toStdString();
        if (t.foreignKey) {
            EXPECT_TRUE(tablesSoFar.contains(t.foreignKey->referencedTable)) << "referenced table made later";
            for (const QString &c : t.foreignKey->columns)
                EXPECT_GE(t.columnIndex(c), 0);
        }
        tablesSoFar.insert(t.name);

        QSet<QStringList> keys;
        for (const QStringList &row : t.defaultRows) {
            // Stops the test on a wrong length, because the loop below uses one index for both the
            // row and the columns.
            ASSERT_EQ(row.size(), t.columns.size());
            for (qsizetype i = 0; i < row.size(); ++i) {
                // The columns are created NOT NULL. An empty string is a proper value there, a
                // null one is not.
                EXPECT_FALSE(row[i].isNull()) << t.columns[i].name.toStdString();
                EXPECT_LE(row[i].size(), t.columns[i].width) << t.columns[i].name.toStdString();
            }
            // The key values stay separate items, so 1 and 23 do not count as the same key as 12
            // and 3, which joined text would allow.
            QStringList key;
            for (const QString &k : t.primaryKey)
                key.append(row[t.columnIndex(k)]);
            EXPECT_FALSE(keys.contains(key)) << "duplicate key " << key.join(',').toStdString();
            keys.insert(key);
        }
        rows += t.defaultRows.size();
        tablesWithRows += t.defaultRows.isEmpty() ? 0 : 1;
    }
    // 5 users, 15 rows each for tb_Connection, tb_IPDongle and tb_PastLog, 9 mail recipients and 9
    // rows in the six remaining tables make 68.
    EXPECT_EQ(rows, 68);
    EXPECT_EQ(tablesWithRows, 11);
}

// A few rows and columns checked by hand, so that the table itself is proven
// and not only compared with itself.
TEST(SchemaTables, HandCheckedRows)
{
    const SchemaTable &users = schemaTable("tb_SystemUser");
    // User keys count from 00, so row 4 is user 04. Only the first user has a name and a digest;
    // the others are empty places.
    EXPECT_EQ(users.defaultRows[0], (QStringList{"00", "1", "admin", kDigest, "1", kDate, kDate}));
    EXPECT_EQ(users.defaultRows[4], (QStringList{"04", "0", "", "", "0", kDate, kDate}));

    // Group keys count from 01, so row 6 belongs to group 07.
    EXPECT_EQ(schemaTable("tb_Connection").defaultRows[6],
              (QStringList{"07", "1", kDigest, "0", "", "0", kDate, kDate, ""}));
    const QStringList dongle15 = schemaTable("tb_IPDongle").defaultRows[14];
    EXPECT_EQ(dongle15.first(), "15");
    // The table has 13 columns: the key and 12 empty values.
    EXPECT_EQ(dongle15.mid(1), QStringList(12, ""));
    EXPECT_EQ(schemaTable("tb_SysStatus").defaultRows, (QList<QStringList>{{"Tessaline", "0"}, {"Service", "0"}}));
    EXPECT_EQ(schemaTable("tb_SystemSetup").defaultRows,
              (QList<QStringList>{{"AutoRefresh", "20"}, {"TempUnit", "0"}, {"AutoScan", "5"}}));
    EXPECT_EQ(schemaTable("tb_PastLog").defaultRows[0],
              (QStringList{"01", "0", "01", "2011", "01", "01", "2011", "01", "01"}));
    EXPECT_EQ(schemaTable("tb_MailRecipient").defaultRows[8], (QStringList{"09", ""}));
    EXPECT_EQ(schemaTable("tb_SYSLogPastLog").defaultRows[0],
              (QStringList{"SystemCore", "2011", "01", "01", "2011", "01", "01"}));

    const QStringList snmp = schemaTable("tb_SNMPConfiguration").defaultRows[0];
    EXPECT_EQ(snmp, (QStringList{"SystemCore", "0", "0.0.0.0", "161", "public", "C:\\"}));
    // The C++ literal doubles the backslash, so the stored path is C, a colon and one backslash.
    EXPECT_EQ(snmp[5].size(), 3) << "one backslash, not two";
    EXPECT_EQ(schemaTable("tb_BackupSetting").defaultRows[0], (QStringList{"SystemCore", "1", "C:\\"}));

    const QStringList smtp = schemaTable("tb_SMTPConfiguration").defaultRows[0];
    EXPECT_EQ(smtp.mid(0, 6), (QStringList{"SystemCore", "0", "0.0.0.0", "0", "0.0.0.0", "0"}));
    EXPECT_EQ(smtp.mid(7), (QStringList{"User name", "", "15"}));
}

TEST(SchemaTables, HandCheckedColumns)
{
    const SchemaTable &request = schemaTable("tb_Request");
    EXPECT_EQ(request.columnNames(),
              (QStringList{"RequestID", "Input", "Output", "Status", "Timeout", "UserID", "LastDateModified"}));
    EXPECT_EQ(request.columns[1].width, 5000);

    const SchemaTable &pdu = schemaTable("tb_PDU");
    EXPECT_EQ(pdu.columns[3].name, "ModelNumber");
    EXPECT_EQ(pdu.columns[3].width, 22);
    EXPECT_EQ(pdu.columns[8].name, "TempUnit");
    EXPECT_EQ(pdu.columns[38].name, "MTSNum");
    EXPECT_EQ(pdu.columnWidth("ModelNumber"), 22);
    // An unknown column has width 0, and columnIndex gives -1 for it. Neither throws, in contrast
    // to schemaTable with an unknown table name.
    EXPECT_EQ(pdu.columnWidth("NoSuchColumn"), 0);

    // The reading log is a tb_PDU snapshot without TempUnit and without the
    // columns after HumidityThreshold.
    const SchemaTable &log = schemaTable("tb_PDUGroup01Log");
    EXPECT_EQ(log.columnNames().mid(0, 5), (QStringList{"LogIndex", "Date", "Time", "DeviceLevel", "PDUID"}));
    EXPECT_EQ(log.columnIndex("TempUnit"), -1);
    EXPECT_EQ(log.columnIndex("TotalOutletNum"), -1);
    EXPECT_EQ(log.columns.last().name, "HumidityThreshold");
    // The first three columns belong to the log itself. The other 30 are looked up in tb_PDU by
    // name, not by position, and must be equally wide so that a copied reading fits.
    for (qsizetype i = 3; i < log.columns.size(); ++i)
        EXPECT_EQ(log.columns[i].width, pdu.columns[pdu.columnIndex(log.columns[i].name)].width);

    // Group event logs and the system log share one layout.
    EXPECT_EQ(schemaTable("tb_PDUGroup09SYSLog").columnNames(), schemaTable("tb_SYSLog").columnNames());
    EXPECT_EQ(schemaTable("tb_PDUGroup15TempLog").columnNames(),
              (QStringList{"Date", "Time", "ModelNumber", "Name", "PDUStatus", "CircuitAMax", "CircuitALoading",
                           "CircuitAThreshold", "CircuitBMax", "CircuitBLoading", "CircuitBThreshold", "Event",
                           "Description", "TableKEY"}));
    // A RequestID of 22 characters and three draws of up to three digits each make 22 + 9 = 31.
    EXPECT_EQ(schemaTable("tb_Process").columns[0].width, 31) << "holds the longest ProcessToken";
}

// Passing another digest must change the password of the administrator and of the 15 connections
// and nothing else. Counting it over all default rows finds a copy in a wrong place as well as a
// missing one.
TEST(SchemaTables, DigestSettingReachesOnlyTheAdministratorAndCommandPasswords)
{
    const QString other = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    const QList<SchemaTable> tables = schemaTables(other);
    int found = 0;
    for (const SchemaTable &t : tables) {
        for (const QStringList &row : t.defaultRows)
            found += row.count(other);
    }
    // One for user 00 and one for each of the 15 groups.
    EXPECT_EQ(found, 16);
    for (const SchemaTable &t : tables) {
        if (t.name == "tb_SystemUser") {
            EXPECT_EQ(t.defaultRows[0][3], other);
        } else if (t.name == "tb_Connection") {
            EXPECT_EQ(t.defaultRows[14][2], other);
        }
    }
    EXPECT_EQ(DatabaseSettings().administratorPasswordDigest, kDigest);
}

// A table name cannot be bound as a value, so the key becomes part of the SQL text. That is why
// anything but 01 to 15 has to throw before a name is built.
TEST(SchemaTables, GroupTablesAreNamedOnlyFromTheFifteenKeys)
{
    EXPECT_EQ(groupLogTableName("01", GroupLogTable::Log), "tb_PDUGroup01Log");
    EXPECT_EQ(groupLogTableName("09", GroupLogTable::SYSLog), "tb_PDUGroup09SYSLog");
    EXPECT_EQ(groupLogTableName("15", GroupLogTable::TempLog), "tb_PDUGroup15TempLog");
    EXPECT_EQ(groupKey(1), "01");
    EXPECT_EQ(groupKey(15), "15");

    // 00 and 16 lie just outside the range, 1 and 001 have the wrong length, and 0 with a quote
    // would end a quoted name. The last entry is two digits outside ASCII, which a Unicode digit
    // test would accept.
    for (const char *bad : {"", "1", "00", "16", "99", "1a", " 1", "01 ", "001", "-1", "0\"", "\xd9\xa1\xd9\xa1"}) {
        const QString key = QString::fromUtf8(bad);
        EXPECT_FALSE(isGroupKey(key)) << bad;
        EXPECT_THROW(groupLogTableName(key, GroupLogTable::Log), DatabaseError) << bad;
    }
    EXPECT_THROW(groupKey(0), DatabaseError);
    EXPECT_THROW(groupKey(16), DatabaseError);
    // The lookup is case sensitive: tb_pdu is not tb_PDU.
    EXPECT_THROW(schemaTable("tb_pdu"), DatabaseError);
}

// Names are placed in the text in double quotes, which keeps their capitals in PostgreSQL, and row
// values become question marks.
TEST(SchemaStatements, NamesQuotedValuesBound)
{
    EXPECT_EQ(createTableStatement(schemaTable("tb_Outlet")),
              "CREATE TABLE \"tb_Outlet\" (\"PDUGroup\" VARCHAR(2) NOT NULL, \"DeviceLevel\" VARCHAR(2) NOT NULL, "
              "\"OutletID\" VARCHAR(2) NOT NULL, \"OutletNumber\" VARCHAR(2) NOT NULL, "
              "\"OutletName\" VARCHAR(16) NOT NULL, \"OutletType\" VARCHAR(10) NOT NULL, "
              "\"OutletControl\" VARCHAR(1) NOT NULL, \"OutletStatus\" VARCHAR(1) NOT NULL, "
              "\"OutletMax\" VARCHAR(3) NOT NULL, \"OutletLoading\" VARCHAR(3) NOT NULL, "
              "\"OutletThreshold\" VARCHAR(3) NOT NULL, \"OutletkWh\" VARCHAR(10) NOT NULL, "
              "\"CircuitType\" VARCHAR(1) NOT NULL, \"LastDateModified\" VARCHAR(19) NOT NULL, "
              "PRIMARY KEY (\"PDUGroup\", \"DeviceLevel\", \"OutletID\"), "
              "FOREIGN KEY (\"PDUGroup\", \"DeviceLevel\") REFERENCES \"tb_PDU\" (\"PDUGroup\", \"DeviceLevel\"))");

    const SchemaTable &setup = schemaTable("tb_SystemSetup");
    // One group of marks for each default row, so three rows of two columns need six values.
    // defaultRowValues must list them row by row in the same order, or they would land in the
    // wrong columns.
    EXPECT_EQ(insertDefaultRowsStatement(setup), "INSERT INTO \"tb_SystemSetup\" VALUES (?, ?), (?, ?), (?, ?)");
    EXPECT_EQ(defaultRowValues(setup), (QStringList{"AutoRefresh", "20", "TempUnit", "0", "AutoScan", "5"}));

    const SchemaTable &log = schemaTable("tb_PDUGroup03Log");
    // The next check reads the first index, so there must be one.
    ASSERT_EQ(log.indexes.size(), 1);
    EXPECT_EQ(createIndexStatement(log, log.indexes[0]),
              "CREATE INDEX \"ix_PDUGroup03Log_DeviceLevel_Date_Time\" ON \"tb_PDUGroup03Log\" "
              "(\"DeviceLevel\", \"Date\", \"Time\")");

    // A quote inside a name is doubled, so it cannot end the name early.
    EXPECT_EQ(quoteIdentifier("a\"b"), "\"a\"\"b\"");
    // Without the quotes, the hyphen in these names would be a syntax error.
    EXPECT_EQ(createDatabaseStatement("db_KVR-01"), "CREATE DATABASE \"db_KVR-01\"");
    EXPECT_EQ(grantCreateOnSchemaStatement("elw-40"), "GRANT CREATE ON SCHEMA public TO \"elw-40\"");
}
