/*
 * Runs the log writers and the daily exports of m_ado against a scratch database and checks the
 * rows and files they leave. The writers take group, PDU and outlet indexes, find table keys and
 * values in the global ConnectionTable and IPDongleTable, trim the log to 5000 rows and then
 * insert one under a stamped key. The exports read the rows of one day and write text files below
 * the folder in SettingsCache. A test therefore fills these globals first, then calls, then
 * queries the table or reads the file.
 */
#include "tests/support/ServiceDatabaseTest.h"
#include "platform/Clock.h"
#include "tests/support/ProcessTables.h"
#include "device_link/ConnectionTable.h"
#include "database/DailyLogFiles.h"
#include "platform/TextChecks.h"
#include "database/core/DatabaseError.h"
#include "tests/support/DbTestEnv.h"
#include "device_link/IPDongleTable.h"
#include "tests/support/LogRows.h"
#include "tests/support/LoggedWarnings.h"
#include "database/core/SchemaStatements.h"
#include "database/core/SchemaTables.h"
#include "tests/support/ServiceDatabase.h"
#include "database/SettingsCache.h"
#include "tests/support/TempFolderTest.h"
#include "database/uctlADO.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimer>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

using namespace corvantis;

namespace {

const QString SystemLog = QStringLiteral("tb_SYSLog");

// Group events and readings have a table per group, named from the group's two-digit key, while
// SystemLog is a single table for all groups.
QString eventLog(const QString &key) { return groupLogTableName(key, GroupLogTable::SYSLog); }
QString readingLog(const QString &key) { return groupLogTableName(key, GroupLogTable::Log); }

// A scratch service database; the daily exports below also write into the
// test's own folder.
class Logs : public dbtest::ServiceDatabaseTest<TempFolderTest> {
protected:
    Logs()
        : ServiceDatabaseTest("logs")
    { }

    void SetUp() override
    {
        ServiceDatabaseTest::SetUp();
        if (!databaseReady())
            return;
        // The writers take a group index but name their table from this key, and indexes start at
        // 0 while keys start at 1: index 1 writes to the tables of group "02".
        for (int g = 0; g < GroupCount; ++g)
            ConnectionTable[g].PDUGroup = groupKey(g + 1);
    }

    // An empty level counts the whole table. The level is bound as a parameter, but a table name
    // cannot be bound and is quoted into the text instead. COUNT(*) returns one row even for an
    // empty table, so at(0) holds.
    int rowCount(const QString &table, const QString &level = {})
    {
        const QString where = level.isEmpty() ? QString() : QStringLiteral(" WHERE \"DeviceLevel\" = ?");
        return m_ado
            .runStatement(QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(quoteIdentifier(table), where),
                          level.isEmpty() ? QStringList{} : QStringList{level})
            .rows.at(0)
            .text(0)
            .toInt();
    }

    bool hasKey(const QString &table, const QString &key)
    {
        return !m_ado
                    .runStatement(QStringLiteral("SELECT 1 FROM %1 WHERE \"LogIndex\" = ?").arg(quoteIdentifier(table)),
                                  {key})
                    .rows.isEmpty();
    }

    // Rows the writers added: every key that fillLogRows did not make.
    QList<StatementRow> written(const QString &table)
    {
        // The percent sign after F has no digit behind it, so arg leaves it alone and it reaches
        // the server as the LIKE wildcard. Sorting by key puts rows of different seconds in time
        // order, since a key starts with its stamp; within one second the order depends on the
        // random digits.
        return m_ado
            .runStatement(QStringLiteral("SELECT * FROM %1 WHERE \"LogIndex\" NOT LIKE 'F%' ORDER BY \"LogIndex\"")
                              .arg(quoteIdentifier(table)))
            .rows;
    }

    // Tests that loop over cases call this first, so that written() returns just the row of the
    // current case.
    void clear(const QString &table)
    {
        m_ado.runStatement(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(table)));
    }
};

// Shared by the group and the system event tests; user and exData are inputs, event and
// description the texts expected in the stored row.
struct EventCase {
    int code;
    QString user;
    QString exData;
    QString event;
    QString description;
};

} // namespace

TEST_F(Logs, GroupEventCodesGiveTheirTexts)
{
    // Group index 1 ("02"), PDU index 2 at level "03", outlet index 4 "05".
    IPDongleTable[1].PDUs[2].DeviceLevel = "03";
    IPDongleTable[1].PDUs[2].Outlets[4].OutletID = "05";
    // A user who is given is put before the text as "[ admin ] : ", an empty one adds nothing. For
    // codes 0, 3 and 5 exData selects a word: "1" gives Circuit B or "on". A value without a word
    // leaves its place empty, which is why "Switch outlet  - PDU" has two blanks. The quote in
    // "op'1" must come back from the server unchanged.
    const QList<EventCase> cases{
        {0, "", "0", "PDU configuration", "Change alarm amp. - PDU Level 03 - Circuit A"},
        {0, "", "1", "PDU configuration", "Change alarm amp. - PDU Level 03 - Circuit B"},
        {0, "", "7", "PDU configuration", "Change alarm amp. - PDU Level 03 - "},
        {1, "", "", "PDU configuration", "Change PDU name - PDU Level 03"},
        {2, "", "", "PDU configuration", "Change PDU location - PDU Level 03"},
        {3, "", "1", "PDU configuration", "Switch outlet on - PDU Level 03 - Outlet 05"},
        {3, "admin", "0", "PDU configuration", "[ admin ] : Switch outlet off - PDU Level 03 - Outlet 05"},
        {3, "", "", "PDU configuration", "Switch outlet  - PDU Level 03 - Outlet 05"},
        {4, "op'1", "", "PDU configuration", "[ op'1 ] : Change outlet name - PDU Level 03 - Outlet 05"},
        {5, "", "1", "PDU configuration", "Amp. alarm - PDU Level 03 - Circuit B"},
        {5, "", "", "PDU configuration", "Amp. alarm - PDU Level 03 - "},
        {6, "", "", "PDU connection", "Disconnection - PDU Level 03"},
        {7, "", "", "PDU connection", "Reconnection - PDU Level 03"},
        {8, "", "", "IP dongle connection", "Disconnection - IP dongle group 02"},
        {9, "", "", "IP dongle connection", "Reconnection - IP dongle group 02"},
        {10, "", "", "Sensor configuration", "Change temp. alarm - PDU Level 03"},
        {11, "", "", "Sensor configuration", "Change humid. alarm - PDU Level 03"},
        {12, "", "", "Sensor configuration", "Activate TH sensor - PDU Level 03"},
        {13, "", "", "Sensor configuration", "Deactivate TH sensor - PDU Level 03"},
        {14, "", "", "Sensor connection", "Disconnection - PDU Level 03"},
        {15, "", "", "Sensor connection", "Reconnection - PDU Level 03"},
        {16, "", "", "Sensor configuration", "Temp. alarm - PDU Level 03"},
        {17, "", "", "Sensor configuration", "Humid. alarm - PDU Level 03"},
    };
    const QString table = eventLog("02");
    for (const EventCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " exData " << c.exData.toStdString());
        clear(table);
        // The indexes 1, 2 and 4 select the keys and levels set above, so the texts show "02",
        // "03" and "05" rather than the indexes themselves.
        m_ado.toSETSYSLog(GroupEvent(c.code), c.user, 1, 2, 4, c.exData);
        const QList<StatementRow> rows = written(table);
        // An ASSERT, because the lines below index rows[0].
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].text("Event"), c.event);
        EXPECT_EQ(rows[0].text("Description"), c.description);
    }
}

TEST_F(Logs, SystemEventCodesGiveTheirTexts)
{
    // Here exData is put into the text as it stands, so an empty one leaves "Add operator - " with
    // its final blank and "{X}" is not taken as a placeholder. The cases with "ignored" show codes
    // whose text does not use exData at all.
    const QList<EventCase> cases{
        {0, "", "kim", "User", "Add operator - kim"},
        {1, "", "kim", "User", "Delete operator - kim"},
        {2, "", "kim", "User", "Change user login password - kim"},
        {3, "", "03", "Setup", "Activate IP dongle group 03"},
        {4, "", "03", "Setup", "Deactivate IP dongle group 03"},
        {5, "", "03", "Setup", "Change IP dongle 03 address or password"},
        {6, "", "03", "Setup", "Enable IP dongle group 03 command password"},
        {7, "", "03", "Setup", "Disable IP dongle group 03 command password"},
        {8, "", "03", "Setup", "Change IP dongle group 03 command password"},
        {9, "admin", "ignored", "Alarm", "[ admin ] : Enable alarm"},
        {10, "", "ignored", "Alarm", "Disable alarm"},
        {11, "", "SMTP port", "Alarm", "Change alarm email server setting - SMTP port"},
        {12, "", "a@b.example", "Alarm", "Add alarm mail recipient - a@b.example"},
        {13, "", "a@b.example", "Alarm", "Delete alarm mail recipient - a@b.example"},
        {14, "", "ignored", "Scan", "Change scan mode time rate"},
        {15, "", "ignored", "Refresh", "Change refresh mode time rate"},
        {16, "", "", "Backup", "Enable daily backup"},
        {17, "", "", "Backup", "Disable daily backup"},
        {18, "", "", "Backup", "Change backup path"},
        {19, "", "", "SNMP", "Enable SNMP"},
        {20, "", "", "SNMP", "Disable SNMP"},
        {21, "admin", "Community String", "SNMP", "[ admin ] : Change SNMP server setting - Community String"},
        {22, "", "root", "User", "Add administrator - root"},
        {23, "", "root", "User", "Delete administrator - root"},
        {24, "", "", "Temp.", "Change temp. unit - Celsius"},
        {25, "", "", "Temp.", "Change temp. unit - Fahrenheit"},
        {0, "", "", "User", "Add operator - "},
        {11, "", "{X}", "Alarm", "Change alarm email server setting - {X}"},
    };
    for (const EventCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        clear(SystemLog);
        m_ado.toSETOverallSYSLog(SystemEvent(c.code), c.user, c.exData);
        const QList<StatementRow> rows = written(SystemLog);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].text("Event"), c.event);
        EXPECT_EQ(rows[0].text("Description"), c.description);
    }
}

TEST_F(Logs, RowIsKeyedAndStampedFromOneMoment)
{
    // Twenty calls in a row mostly fall within one second and so share a stamp. Only the random
    // digits, and a new draw when a key is taken, keep the rows apart.
    for (int i = 0; i < 20; ++i)
        m_ado.toSETOverallSYSLog(SystemEvent::AlarmEnabled, "");
    const QList<StatementRow> rows = written(SystemLog);
    ASSERT_EQ(rows.size(), 20); // no key was used twice
    for (const StatementRow &row : rows) {
        const QString key = row.text("LogIndex");
        SCOPED_TRACE(key.toStdString());
        // The stamp has 14 digits and is followed by three numbers from 0 to 100 without padding:
        // 14 + 3 gives 17, 14 + 9 gives 23.
        EXPECT_GE(key.size(), 17);
        EXPECT_LE(key.size(), 23);
        // Date "2031/07/04" and time "23:59:58" without their marks give 20310704235958, the start
        // of the key. Reading the clock separately for the key and the columns could break this
        // match at the turn of a second.
        EXPECT_TRUE(key.startsWith(QString(row.text("Date") + row.text("Time")).remove('/').remove(':')));
        EXPECT_TRUE(QDate::fromString(row.text("Date"), "yyyy/MM/dd").isValid());
        EXPECT_TRUE(QTime::fromString(row.text("Time"), "HH:mm:ss").isValid());
    }
}

// The stamps come from the control's clock, so day rules can be driven from a
// test.
TEST_F(Logs, RowIsStampedByTheControlsClock)
{
    // Two seconds before midnight, so that three seconds later the row belongs to the next day at
    // 00:00:01.
    platform::ManualClock clock(QDateTime(QDate(2031, 7, 4), QTime(23, 59, 58)));
    m_ado.setClock(clock);
    m_ado.toSETOverallSYSLog(SystemEvent::AlarmEnabled, "");
    clock.advanceSecs(3);
    m_ado.toSETOverallSYSLog(SystemEvent::AlarmEnabled, "");
    // The control refers to the local clock, as the second stamp shows by following advanceSecs.
    // The system clock is put back before any ASSERT can leave the test, so that the control does
    // not keep a reference to a clock that is gone.
    m_ado.setClock(platform::systemClock());

    const QList<StatementRow> rows = written(SystemLog);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].text("Date"), "2031/07/04");
    EXPECT_EQ(rows[0].text("Time"), "23:59:58");
    EXPECT_TRUE(rows[0].text("LogIndex").startsWith("20310704235958"));
    EXPECT_EQ(rows[1].text("Date"), "2031/07/05");
    EXPECT_EQ(rows[1].text("Time"), "00:00:01");
}

TEST_F(Logs, InsertUnderATakenKeyChangesNoRow)
{
    // The writers draw a new key while their insert reports no row added.
    const QString sql =
        QStringLiteral("INSERT INTO \"tb_SYSLog\" VALUES (?, ?, ?, ?, ?) ON CONFLICT (\"LogIndex\") DO NOTHING");
    // A count of 0 is how a writer learns that its key was taken. The conflict raises no error,
    // and the row "first" stays as it was.
    EXPECT_EQ(m_ado.runStatement(sql, {"20110101000000123", "2011/01/01", "00:00:00", "A", "first"}).rowsAffected, 1);
    EXPECT_EQ(m_ado.runStatement(sql, {"20110101000000123", "2011/01/01", "00:00:00", "B", "second"}).rowsAffected, 0);
    EXPECT_EQ(rowCount(SystemLog), 1);
}

TEST_F(Logs, EventLogsKeepTheNewestRowsPlusTheNewOne)
{
    struct Case {
        QString table;
        int filled;
        int removed; // the oldest this many go
    };
    // The trim runs before the insert and leaves 5000 rows, so a full log settles at 5001. With
    // 5003 filled rows, 3 go and 1 comes in; with 5000 none goes, and the log still ends at 5001.
    const QList<Case> cases{
        {eventLog("01"), 4999, 0}, {eventLog("01"), 5000, 0}, {eventLog("01"), 5001, 1}, {eventLog("01"), 5003, 3},
        {SystemLog, 5000, 0},      {SystemLog, 5001, 1},      {SystemLog, 5003, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.table.toStdString() << " " << c.filled);
        clear(c.table);
        dbtest::fillLogRows(m_ado, c.table, c.filled);
        if (c.table == SystemLog)
            m_ado.toSETOverallSYSLog(SystemEvent::BackupEnabled, "");
        else
            m_ado.toSETSYSLog(GroupEvent::DongleDisconnection, "", 0);

        EXPECT_EQ(rowCount(c.table), c.filled - c.removed + 1);
        EXPECT_EQ(written(c.table).size(), 1);
        // Filled rows are numbered from the oldest, so exactly the numbers 1 to removed must be
        // gone. The next number and the last one must remain, which catches a trim that takes too
        // many rows or takes them from the wrong end.
        for (int n = 1; n <= c.removed; ++n)
            EXPECT_FALSE(hasKey(c.table, dbtest::filledLogIndex(n))) << "row " << n;
        EXPECT_TRUE(hasKey(c.table, dbtest::filledLogIndex(c.removed + 1)));
        EXPECT_TRUE(hasKey(c.table, dbtest::filledLogIndex(c.filled)));
    }
}

TEST_F(Logs, ReadingLogKeepsItsCapPerLevel)
{
    const QString table = readingLog("01");
    dbtest::fillLogRows(m_ado, table, 5001, {"01"});
    dbtest::fillLogRows(m_ado, table, 10, {"02"});
    IPDongleTable[0].PDUs[0].DeviceLevel = "01";
    IPDongleTable[0].PDUs[1].DeviceLevel = "02";

    // PDU index 1 has level "02", so this call must leave the overfull level "01" alone, although
    // both levels share one table. A cap on the whole table would have removed rows here.
    m_ado.toSETTimeLog(0, 1);
    EXPECT_EQ(rowCount(table, "01"), 5001);
    EXPECT_EQ(rowCount(table, "02"), 11);

    // Now level "01" is written: 5001 rows are trimmed to 5000 and one is added, so the count
    // stays while the oldest key disappears.
    m_ado.toSETTimeLog(0, 0);
    EXPECT_EQ(rowCount(table, "01"), 5001);
    EXPECT_EQ(rowCount(table, "02"), 11);
    EXPECT_FALSE(hasKey(table, dbtest::filledLogIndex(1, "01")));
    EXPECT_TRUE(hasKey(table, dbtest::filledLogIndex(2, "01")));
    EXPECT_TRUE(hasKey(table, dbtest::filledLogIndex(1, "02")));
}

// The rows of a group's minute go in together; one that the server refuses
// (a name wider than its column) must not take the others with it.
TEST_F(Logs, ABadRowOfAGroupMinuteLosesOnlyItself)
{
    const QString table = readingLog("01");
    dbtest::fillLogRows(m_ado, table, 5001, {"01"});
    for (int p = 0; p < 3; ++p) {
        IPDongleTable[0].PDUs[p].DeviceLevel = QStringLiteral("0%1").arg(p + 1);
        IPDongleTable[0].PDUs[p].Name = QStringLiteral("Rack %1").arg(p);
    }
    // Seventeen characters are one too many for the Name column, so the server refuses the row of
    // PDU 1 in the middle of the batch.
    IPDongleTable[0].PDUs[1].Name = QString(17, QLatin1Char('n'));

    // Index 16 stands last in the list but is reported first, because indexes are checked before a
    // statement is sent and refusals by the server come later.
    const QList<uctlADO::TimeLogFailure> failures = m_ado.toSETTimeLogs(0, {0, 1, 2, 16});
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures[0].pdu, 16); // no such PDU: refused before any statement
    EXPECT_EQ(failures[1].pdu, 1);
    EXPECT_TRUE(failures[1].reason.contains("too long")) << failures[1].reason.toStdString();

    const QList<StatementRow> rows = written(table);
    QStringList levels;
    for (const StatementRow &row : rows)
        levels << row.text("DeviceLevel");
    // The rows may share one second, and then their key order is random; sorting the levels makes
    // the comparison independent of it.
    levels.sort();
    EXPECT_EQ(levels, QStringList({"01", "03"}));
    // The trim of level "01" must survive the refused row: 5001 filled rows lose the oldest and
    // gain the new one.
    EXPECT_EQ(rowCount(table, "01"), 5001);
    EXPECT_FALSE(hasKey(table, dbtest::filledLogIndex(1, "01")));
    EXPECT_TRUE(hasKey(table, dbtest::filledLogIndex(2, "01")));
}

// The level counts kept between minutes must track what the server holds:
// through trims, over the cap from the start, and after a failed minute,
// after which they are counted again (here the test also removes rows
// behind the writer's back, which only a fresh count can see).
TEST_F(Logs, LevelCountsStayTrueOverMinutesWithTrimsAndFailures)
{
    const QString table = readingLog("02");
    dbtest::fillLogRows(m_ado, table, 4999, {"01"});
    dbtest::fillLogRows(m_ado, table, 5003, {"02"});
    const QStringList levels{"01", "02", "03"};
    for (int p = 0; p < levels.size(); ++p)
        IPDongleTable[1].PDUs[p].DeviceLevel = levels[p];
    // Level "01" starts just under the cap, "02" over it and "03" empty, so the same minutes cover
    // a level that grows into the cap, one that needs a larger first trim and one that never needs
    // any.
    QHash<QString, int> expected{{"01", 4999}, {"02", 5003}, {"03", 0}};

    struct Minute {
        bool badThirdRow;
        int removedBehindFromLevel01;
    };
    // Level 01 reaches its cap in the second minute; a row removed behind the
    // writer's back then must spare the next minute's trim.
    const QList<Minute> minutes{{false, 0}, {false, 0}, {true, 1}, {false, 0},
                                {true, 0},  {false, 0}, {true, 3}, {false, 0}};
    int n = 0;
    for (const Minute &minute : minutes) {
        SCOPED_TRACE(testing::Message() << "minute " << ++n);
        IPDongleTable[1].PDUs[2].Name = minute.badThirdRow ? QString(17, QLatin1Char('n')) : QStringLiteral("ok");
        const auto failures = m_ado.toSETTimeLogs(1, {0, 1, 2});
        EXPECT_EQ(failures.size(), minute.badThirdRow ? 1 : 0);
        for (const QString &level : levels) {
            // The same rule as in the writer: trim to 5000, then add one. Level "01" goes 4999,
            // 5000, 5001 and stays there until rows are removed; after the three removed in minute
            // 7 it holds 4998, and minute 8 makes it 4999. In a bad minute level "03" gets no row,
            // so its count stands still.
            if (level != "03" || !minute.badThirdRow)
                expected[level] = std::min(expected[level], 5000) + 1;
            EXPECT_EQ(rowCount(table, level), expected[level]) << level.toStdString();
        }
        if (minute.removedBehindFromLevel01 > 0) {
            m_ado.runStatement(QStringLiteral("DELETE FROM %1 WHERE \"LogIndex\" IN (SELECT \"LogIndex\" FROM %1 "
                                              "WHERE \"DeviceLevel\" = '01' ORDER BY \"Date\", \"Time\" LIMIT %2)")
                                   .arg(quoteIdentifier(table))
                                   .arg(minute.removedBehindFromLevel01));
            expected["01"] -= minute.removedBehindFromLevel01;
        }
    }
    // The oldest rows went first: of level 02 the first 3 + 7 filled rows.
    EXPECT_FALSE(hasKey(table, dbtest::filledLogIndex(10, "02")));
    EXPECT_TRUE(hasKey(table, dbtest::filledLogIndex(11, "02")));
}

TEST_F(Logs, ReadingRowIsTheRecordAsItStands)
{
    PDURecord &pdu = IPDongleTable[2].PDUs[4];
    // Pairs a column name with the record's member, so one loop can fill the record and another
    // can compare the row with it. A new column needs an entry here, a further character in marks
    // and a higher column count below.
    const QList<std::pair<QString, QString PDURecord::*>> columns{
        {"DeviceLevel", &PDURecord::DeviceLevel},
        {"PDUID", &PDURecord::PDUID},
        {"ModelNumber", &PDURecord::ModelNumber},
        {"Name", &PDURecord::Name},
        {"Location", &PDURecord::Location},
        {"PDUStatus", &PDURecord::PDUStatus},
        {"TempEnable", &PDURecord::TempEnable},
        {"CircuitAStatus", &PDURecord::CircuitAStatus},
        {"CircuitAMax", &PDURecord::CircuitAMax},
        {"CircuitALoading", &PDURecord::CircuitALoading},
        {"CircuitAThreshold", &PDURecord::CircuitAThreshold},
        {"CircuitAkWh", &PDURecord::CircuitAkWh},
        {"CircuitBStatus", &PDURecord::CircuitBStatus},
        {"CircuitBMax", &PDURecord::CircuitBMax},
        {"CircuitBLoading", &PDURecord::CircuitBLoading},
        {"CircuitBThreshold", &PDURecord::CircuitBThreshold},
        {"CircuitBkWh", &PDURecord::CircuitBkWh},
        {"CircuitCStatus", &PDURecord::CircuitCStatus},
        {"CircuitCMax", &PDURecord::CircuitCMax},
        {"CircuitCLoading", &PDURecord::CircuitCLoading},
        {"CircuitCThreshold", &PDURecord::CircuitCThreshold},
        {"CircuitCkWh", &PDURecord::CircuitCkWh},
        {"TempStatus", &PDURecord::TempStatus},
        {"TempMax", &PDURecord::TempMax},
        {"TempLoading", &PDURecord::TempLoading},
        {"TempThreshold", &PDURecord::TempThreshold},
        {"HumidityStatus", &PDURecord::HumidityStatus},
        {"HumidityMax", &PDURecord::HumidityMax},
        {"HumidityLoading", &PDURecord::HumidityLoading},
        {"HumidityThreshold", &PDURecord::HumidityThreshold},
    };
    // One distinct character each: a column filled from the wrong field shows.
    const QString marks = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    for (qsizetype i = 0; i < columns.size(); ++i)
        pdu.*(columns[i].second) = marks.at(i);
    // These replace the marks of two columns: the level gets an ordinary value, and the name a
    // quote and a backslash that must be stored unchanged.
    pdu.DeviceLevel = "05";
    pdu.Name = "O'Neil \\ rack";
    // Set to show that the unit does not alter the stored values: the temperature columns must
    // still equal the record's own text.
    pdu.TempUnit = "F";

    m_ado.toSETTimeLog(2, 4);
    const QList<StatementRow> rows = written(readingLog("03"));
    ASSERT_EQ(rows.size(), 1);
    // The 30 columns listed above plus LogIndex, Date and Time.
    ASSERT_EQ(rows[0].size(), 33);
    for (const auto &[column, member] : columns)
        EXPECT_EQ(rows[0].text(column), pdu.*member) << column.toStdString();
}

TEST_F(Logs, UnknownCodesWriteNoRowButStillTrim)
{
    dbtest::fillLogRows(m_ado, eventLog("01"), 5002);
    dbtest::fillLogRows(m_ado, SystemLog, 5002);
    // 18 and 26 are the first codes after the last known ones, 17 and 25. The enums are built by a
    // cast, so such numbers can reach the writers.
    for (qint16 code : {qint16(18), qint16(-1), qint16(32767)})
        m_ado.toSETSYSLog(GroupEvent(code), "admin", 0, 0, 0, "1");
    for (qint16 code : {qint16(26), qint16(-1)})
        m_ado.toSETOverallSYSLog(SystemEvent(code), "admin", "x");
    // The trim does not depend on the code: 5002 rows fall to 5000, and with no row added the
    // count stays there instead of reaching 5001.
    EXPECT_EQ(rowCount(eventLog("01")), 5000);
    EXPECT_EQ(rowCount(SystemLog), 5000);
    EXPECT_TRUE(written(eventLog("01")).isEmpty());
    EXPECT_TRUE(written(SystemLog).isEmpty());
}

TEST_F(Logs, IndexesOutsideTheirTablesFailTheCall)
{
    // Two rows over the cap make a trim visible, so the counts below tell whether a call failed
    // before or after it.
    dbtest::fillLogRows(m_ado, eventLog("01"), 5002);
    dbtest::fillLogRows(m_ado, readingLog("01"), 5002, {"01"});
    IPDongleTable[0].PDUs[0].DeviceLevel = "01";

    // A group index outside 0 to 14 fails before any statement.
    EXPECT_THROW(m_ado.toSETSYSLog(GroupEvent::DongleDisconnection, "", 15), DatabaseError);
    EXPECT_THROW(m_ado.toSETSYSLog(GroupEvent::DongleDisconnection, "", -1), DatabaseError);
    EXPECT_THROW(m_ado.toSETTimeLog(15, 0), DatabaseError);
    // A PDU index outside 0 to 15 fails the reading row before the count.
    EXPECT_THROW(m_ado.toSETTimeLog(0, 16), DatabaseError);
    EXPECT_EQ(rowCount(eventLog("01")), 5002);
    EXPECT_EQ(rowCount(readingLog("01")), 5002);

    // A group event checks the PDU and outlet only when its texts name
    // them, after the trimming.
    EXPECT_THROW(m_ado.toSETSYSLog(GroupEvent::OutletSwitched, "", 0, 0, 24, "1"), DatabaseError);
    EXPECT_EQ(rowCount(eventLog("01")), 5000);
    EXPECT_THROW(m_ado.toSETSYSLog(GroupEvent::PDUNameChanged, "", 0, 16), DatabaseError);
    EXPECT_TRUE(written(eventLog("01")).isEmpty());
    // The text of a dongle event names only the group, so the PDU and outlet index 99 is not
    // looked at and the row is written.
    m_ado.toSETSYSLog(GroupEvent::DongleDisconnection, "", 0, 99, 99);
    EXPECT_EQ(written(eventLog("01")).size(), 1);
}

TEST_F(Logs, GroupWithoutKeyNamesNoTable)
{
    // The table name is built from this key. Without one the call must throw, for events and
    // readings alike, instead of addressing a table with an incomplete name.
    ConnectionTable[3].PDUGroup.clear();
    EXPECT_THROW(m_ado.toSETSYSLog(GroupEvent::DongleReconnection, "", 3), DatabaseError);
    EXPECT_THROW(m_ado.toSETTimeLog(3, 0), DatabaseError);
}

namespace {

// The whole content of a day's file that has no rows, line end included.
const QByteArray NoData = "No data has been recorded.\r\n";
const QDate Day(2011, 1, 5);

class DailyExport : public Logs {
protected:
    void SetUp() override
    {
        Logs::SetUp();
        // A skip or a failed ASSERT in the base SetUp only returns from that function, so this one
        // has to look for itself before it goes on.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        // The final separator is needed, since the name of the backup folder is appended to this
        // path without one.
        SettingsCache.BackupSetting.LogPath = dir.path() + QLatin1Char('/');
    }

    // The tree below the test's folder, named relative to that folder.
    static QString root() { return QStringLiteral("VoltmereDataBackup/"); }
    QByteArray fileBytes(const QString &name) const { return contentOf(name); }

    static QByteArray golden(const char *name)
    {
        // The macro must be a string literal, because it is joined with "/" at compile time. A
        // file that cannot be opened gives a marker text, so the comparison fails and says why
        // instead of matching an empty export.
        QFile file(QStringLiteral(LOG_GOLDEN_DIR "/") + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing golden file>");
    }

    // One row with the given columns; every other column holds "z", which
    // no line of the golden files may show.
    void insertRow(const QString &table, const QMap<QString, QString> &values)
    {
        // Counts on through the whole test process, so the keys E1, E2 and so on do not repeat.
        // The F and digit keys of the other rows cannot clash with them.
        static int serial = 0;
        QStringList row;
        // The INSERT names no columns, so the values must follow the order of the schema. Only
        // names found in the schema are looked up: a misspelt name in values is passed over and
        // its column shows "z".
        for (const QString &column : schemaTable(table).columnNames()) {
            if (column == QLatin1String("LogIndex"))
                row << values.value(column, QStringLiteral("E%1").arg(++serial));
            else
                row << values.value(column, QStringLiteral("z"));
        }
        m_ado.runStatement(QStringLiteral("INSERT INTO %1 VALUES (%2)")
                               .arg(quoteIdentifier(table), QStringList(row.size(), "?").join(", ")),
                           row);
    }

    void insertReading(const QString &date, const QString &time, const QString &level,
                       const QMap<QString, QString> &more = {})
    {
        QMap<QString, QString> values = more;
        // Date, time and level are set after the copy, so they win over the same names in more.
        values.insert("Date", date);
        values.insert("Time", time);
        values.insert("DeviceLevel", level);
        insertRow(readingLog("01"), values);
    }

    void insertEvent(const QString &table, const QString &date, const QString &time, const QString &event,
                     const QString &description)
    {
        insertRow(table, {{"Date", date}, {"Time", time}, {"Event", event}, {"Description", description}});
    }

    // The day's rows as the golden files hold them, and rows of other days,
    // other levels and another date form around them.
    void insertGoldenDay()
    {
        // The literal is split after \xe9 because a hex escape takes every hex digit that follows,
        // and the A would become part of it. The character itself checks that the file holds it as
        // a single Latin-1 byte.
        insertReading("2011/01/05", "09:05:00", "01",
                      {{"ModelNumber", "PX-2415"},
                       {"Name",
                        QString::fromLatin1("Rack \xe9"
                                            "A")},
                       {"PDUStatus", "1"},
                       {"CircuitAMax", "16"},
                       {"CircuitALoading", "42"},
                       {"CircuitAThreshold", "80"},
                       {"CircuitBMax", "20"},
                       {"CircuitBLoading", "7"},
                       {"CircuitBThreshold", "90"},
                       {"HumidityStatus", "1"},
                       {"TempEnable", "1"},
                       {"TempStatus", "1"},
                       {"TempLoading", "23.5"},
                       {"TempThreshold", "40"},
                       {"HumidityLoading", "45"},
                       {"HumidityThreshold", "80"}});
        // The name holds a line break and the separator. Written as they are, they would split the
        // line and shift the fields behind them; the file must show blanks instead.
        insertReading("2011/01/05", "17:30:00", "01",
                      {{"ModelNumber", "PX-2415"},
                       {"Name", QString("Ln\r\nX") + DailyLogSeparator + "Y"},
                       {"PDUStatus", "0"},
                       {"CircuitAMax", "16"},
                       {"CircuitALoading", "0"},
                       {"CircuitAThreshold", "80"},
                       {"CircuitBMax", "16"},
                       {"CircuitBLoading", "0"},
                       {"CircuitBThreshold", "90"},
                       {"HumidityStatus", "0"},
                       {"TempEnable", "0"},
                       {"TempStatus", "-"},
                       {"TempLoading", "----"},
                       {"TempThreshold", "----"},
                       {"HumidityLoading", "----"},
                       {"HumidityThreshold", "----"}});
        insertReading("2011/01/06", "17:30:00", "01");
        // The same calendar day without leading zeros: dates are compared as text, so this row
        // does not belong to "2011/01/05".
        insertReading("2011/1/5", "12:00:00", "01");
        insertReading("2011/01/05", "12:00:00", "16");

        insertEvent(eventLog("03"), "2011/01/05", "08:00:00", "PDU connection",
                    "[ admin ] : Disconnection - PDU Level 02");
        insertEvent(eventLog("03"), "2011/01/05", "10:00:00", "Alarm", "");
        insertEvent(eventLog("03"), "2011/01/04", "11:00:00", "Alarm", "older");

        // The first and the last second of the day must both be in the file, while the row one
        // second after the next midnight must not.
        insertEvent(SystemLog, "2011/01/05", "00:00:00", "User", "Add operator - o'neil \\ x");
        insertEvent(SystemLog, "2011/01/05", "23:59:59", "Backup", "Change backup path");
        insertEvent(SystemLog, "2011/01/06", "00:00:01", "Backup", "Enable daily backup");
    }

    bool exportAll(const QString &date)
    {
        bool written = m_ado.toExportPDULog_TxttLog(date);
        // The &= operator does not stop at false, so all three exports run even if an earlier one
        // fails.
        written &= m_ado.toExportSysLog_TxttLog(date);
        written &= m_ado.toExportOverallSysLog_TxttLog(date);
        return written;
    }
};

} // namespace

TEST_F(DailyExport, DayFilesMatchTheirLayout)
{
    insertGoldenDay();
    ASSERT_TRUE(exportAll("2011/01/05"));

    EXPECT_EQ(fileBytes(dailyPDULogFile(root(), "01", Day, "01")), golden("Level_01.txt"));
    EXPECT_EQ(fileBytes(dailyEventLogFile(root(), "03", Day)), golden("EVENT.txt"));
    EXPECT_EQ(fileBytes(dailySystemLogFile(root(), Day)), golden("SYSTEM.txt"));

    EXPECT_EQ(fileBytes(root() + "PDU_Group_01/PDULog/Year_2011/Month_01/Date_05/Level_16.txt").count('\n'), 1);
    // Every group and level gets its file, rows or not.
    EXPECT_EQ(fileBytes(dailyPDULogFile(root(), "01", Day, "02")), NoData);
    EXPECT_EQ(fileBytes(dailyPDULogFile(root(), "15", Day, "16")), NoData);
    EXPECT_EQ(fileBytes(dailyEventLogFile(root(), "01", Day)), NoData);
    int files = 0;
    for (QDirIterator it(path(root()), QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++files;
    // 15 groups with 16 levels make 240 reading files; one event file for each group and the
    // single system file complete the 256.
    EXPECT_EQ(files, 240 + 15 + 1);
}

// Rows stored before their texts were checked may hold characters that a
// terminal or a reader acts on (an escape sequence, BEL, BS, DEL, the second
// control set): the day's files show each as a blank, so that viewing a
// file does nothing but show it, and its fields stay where they are.
TEST_F(DailyExport, ControlCharactersOfStoredRowsAreBlankedInTheDayFiles)
{
    // Each control character becomes one blank: ESC gives the blank before "[2J", BEL and BS the
    // two before y, and DEL, 0x85 and 0x9b the three before z. The rest of the escape sequence is
    // printable and stays as text.
    const QString odd = QStringLiteral("x\x1b[2J\x07\x08y") + QChar(127) + QChar(0x85) + QChar(0x9b) + "z\tw";
    const QString blanked = QStringLiteral("x [2J  y   z w");
    // The odd text goes into a different column in each of the three logs, so description, event
    // and PDU name are all covered.
    insertEvent(SystemLog, "2011/01/05", "10:00:00", "User", "Add operator - " + odd);
    insertEvent(eventLog("03"), "2011/01/05", "10:00:00", odd, "Alarm");
    insertReading("2011/01/05", "10:00:00", "01", {{"Name", odd}});
    ASSERT_TRUE(exportAll("2011/01/05"));

    const QByteArray system = fileBytes(dailySystemLogFile(root(), Day));
    const QByteArray event = fileBytes(dailyEventLogFile(root(), "03", Day));
    const QByteArray reading = fileBytes(dailyPDULogFile(root(), "01", Day, "01"));
    EXPECT_EQ(system,
              dailyEventLogLine({"2011/01/05", "10:00:00", "User", "Add operator - " + blanked}).toLatin1() + "\r\n");
    EXPECT_EQ(event, dailyEventLogLine({"2011/01/05", "10:00:00", blanked, "Alarm"}).toLatin1() + "\r\n");
    EXPECT_TRUE(reading.contains(blanked.toLatin1())) << reading.constData();
    for (const QByteArray &file : {system, event, reading}) {
        for (const char byte : file) {
            // The files are Latin-1, so a byte is one character. The cast matters where char is
            // signed: 0x85 would be negative and would not be seen as a control character. CR, LF
            // and the separator are control characters too, but they make up the layout and are
            // therefore allowed.
            const auto c = uchar(byte);
            EXPECT_TRUE(c == '\r' || c == '\n' || c == uchar(DailyLogSeparator.unicode())
                        || !platform::isControlCharacter(QChar(c)))
                << int(c);
        }
    }
}

TEST_F(DailyExport, AnotherExportOfTheDayReplacesItsFiles)
{
    insertGoldenDay();
    ASSERT_TRUE(exportAll("2011/01/05"));
    // Leaves one of the two readings of level "01". A second export that appended to the file
    // would show three lines, not one.
    m_ado.runStatement("DELETE FROM \"tb_PDUGroup01Log\" WHERE \"Time\" = '09:05:00'");
    m_ado.runStatement("DELETE FROM \"tb_SYSLog\"");
    ASSERT_TRUE(exportAll("2011/01/05"));

    EXPECT_EQ(fileBytes(dailyPDULogFile(root(), "01", Day, "01")).count('\n'), 1);
    EXPECT_EQ(fileBytes(dailySystemLogFile(root(), Day)), NoData);
}

TEST_F(DailyExport, BackupFolderWithDoubledBackslashesNamesTheSameFolder)
{
    // The backup-path request caches the folder with every backslash
    // doubled; a Linux folder name may itself hold a backslash.
    insertGoldenDay();
    // In the source text this is a folder name with two backslashes, which must be taken as the
    // one named a\b.
    SettingsCache.BackupSetting.LogPath = dir.path() + "/a\\\\b/";
    ASSERT_TRUE(m_ado.toExportOverallSysLog_TxttLog("2011/01/05"));
    EXPECT_EQ(fileBytes(dailySystemLogFile("a\\b/VoltmereDataBackup/", Day)), golden("SYSTEM.txt"));

    // The single backslash must lead to the same file. The log is emptied first, so the no-data
    // text proves that this second export wrote there and that the golden content is not left over
    // from the first.
    SettingsCache.BackupSetting.LogPath = dir.path() + "/a\\b/";
    m_ado.runStatement("DELETE FROM \"tb_SYSLog\"");
    ASSERT_TRUE(m_ado.toExportOverallSysLog_TxttLog("2011/01/05"));
    EXPECT_EQ(fileBytes(dailySystemLogFile("a\\b/VoltmereDataBackup/", Day)), NoData);
}

TEST_F(DailyExport, FolderThatCannotBeWrittenReportsFailure)
{
    // A path through a regular file: no folder can be made below it, also
    // for root, whom file modes do not stop.
    put("blocker");
    SettingsCache.BackupSetting.LogPath = path("blocker") + "/";
    insertGoldenDay();

    // Each names the first file's reason and leaves the logging to its
    // caller, which writes one line for the day, not one for each file.
    LoggedWarnings warnings;
    using Export = bool (uctlADO::*)(const QString &, QString *);
    for (Export exportDay : {&uctlADO::toExportPDULog_TxttLog, &uctlADO::toExportSysLog_TxttLog,
                             &uctlADO::toExportOverallSysLog_TxttLog}) {
        QString error;
        EXPECT_FALSE((m_ado.*exportDay)("2011/01/05", &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE((m_ado.*exportDay)("2011/01/05", nullptr));
    }
    EXPECT_EQ(warnings.lines, QStringList());
}

TEST_F(DailyExport, TextThatIsNotADateFailsBeforeAnyFile)
{
    // The first has the right form but no such month, the second is no date, and the third is
    // empty. Each must throw instead of giving false, which is kept for files that cannot be
    // written.
    for (const QString date : {"2011/13/05", "yesterday", ""}) {
        SCOPED_TRACE(date.toStdString());
        EXPECT_THROW(m_ado.toExportPDULog_TxttLog(date), DatabaseError);
        EXPECT_THROW(m_ado.toExportSysLog_TxttLog(date), DatabaseError);
        EXPECT_THROW(m_ado.toExportOverallSysLog_TxttLog(date), DatabaseError);
    }
    EXPECT_FALSE(QFileInfo::exists(path(root())));
}

TEST_F(DailyExport, HandlersRunningInsideTheExportDoNotDisturbIt)
{
    insertGoldenDay();
    // A timer tick inside the export's first yield writes a reading row and
    // empties the table on the same connection before the file is written.
    IPDongleTable[0].PDUs[0].DeviceLevel = "01";
    bool ran = false;
    // A timer of 0 ms fires only when events are processed, so ran shows that the export really
    // yields before it returns.
    QTimer::singleShot(0, [&] {
        m_ado.toSETTimeLog(0, 0);
        m_ado.runStatement("DELETE FROM \"tb_PDUGroup01Log\"");
        ran = true;
    });
    ASSERT_TRUE(m_ado.toExportPDULog_TxttLog("2011/01/05"));
    EXPECT_TRUE(ran);
    // The rows of level "01" were fetched before the yield, so the file has them although the
    // table is empty by then. Level "16" is read after the yield: its reading of that day is
    // already deleted, and its file says that there is no data.
    EXPECT_EQ(fileBytes(dailyPDULogFile(root(), "01", Day, "01")), golden("Level_01.txt"));
    EXPECT_EQ(fileBytes(dailyPDULogFile(root(), "01", Day, "16")), NoData);
}
