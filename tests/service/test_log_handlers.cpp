// The log pages' and PDU-table requests against the real server: daily
// files written by the export, ranges requested through psql as the front
// end writes them, the view rows and the CSV names read back through psql.

#include "database/DailyLogFiles.h"
#include "database/LogEventCodes.h"
#include "database/core/SchemaTables.h"
#include "tests/service/HandlerRig.h"
#include "tests/support/LogRows.h"

#include <QFile>
#include <QFileInfo>

using namespace corvantis;

namespace {

// The character that follows each file name in an export's Output, the last name included. The
// tests chop that final one before splitting, or the list would hold a 17th, empty name.
const QChar US(31);

// Points the daily log files and the web root at temporary directories of the test's own. Rows put
// into a log table travel from there through the export into the daily files, and a range request
// then loads the files into a view.
class LogHandlers : public HandlerRig {
protected:
    void SetUp() override
    {
        HandlerRig::SetUp();
        if (!databaseReady())
            return;
        // A fatal failure during SetUp keeps the test body from running, so no test goes on
        // without its two directories.
        ASSERT_TRUE(m_backup.isValid() && m_www.isValid());
        // QTemporaryDir::path() has no trailing slash, so LogPath gets one here, while
        // setWWWPath() is given the bare path.
        SettingsCache.BackupSetting.LogPath = m_backup.path() + QLatin1Char('/');
        m_ado.setWWWPath(m_www.path());
    }

    // What the front end reads: the rows of a query through psql.
    QStringList psql(const QString &sql)
    {
        // Each list entry is one row with its columns still joined by '|'. Empty lines at the end
        // are dropped, so a query without rows gives an empty list and not a list of one empty
        // string.
        QStringList lines = m_frontEnd->select(sql).split(QLatin1Char('\n'));
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // Both directories are deleted with the fixture object, and each test has its own, so no test
    // sees another's files.
    QTemporaryDir m_backup;
    QTemporaryDir m_www;
};

// Year, month and day of the from date, then of the to date. The requests for a group put its
// number, the Type and the Par in front.
const QStringList Range{"2011", "01", "01", "2011", "01", "02"};

} // namespace

TEST_F(LogHandlers, AGroupRangeReloadsItsViewAndExportsCSVFiles)
{
    dbtest::fillLogRows(m_ado, groupLogTableName("02", GroupLogTable::Log), 1500, {"05", "06"});
    for (const char *day : {"2011/01/01", "2011/01/02"})
        ASSERT_TRUE(m_ado.toExportPDULog_TxttLog(day));
    const QString view = QStringLiteral("\"tb_PDUGroup02TempLog\"");

    // Group "2" is the entry PastLogTable[1] in memory and the row '02' in the database; the
    // request must update both.
    request("0x037", QStringList{"2", "0", "05"} + Range);
    EXPECT_EQ(PastLogTable[1].Par, "05");
    EXPECT_EQ(psql("SELECT \"Type\", \"Par\", \"fromYear\", \"fromMonth\", \"fromDate\", \"toYear\", \"toMonth\", "
                   "\"toDate\" FROM \"tb_PastLog\" WHERE \"PDUGroup\" = '02'"),
              QStringList({"0|05|2011|01|01|2011|01|02"}));
    EXPECT_EQ(psql("SELECT count(*) FROM " + view), QStringList({"1500"}));
    // The first day's newest reading comes first.
    EXPECT_EQ(psql("SELECT \"Date\", \"Time\" FROM " + view + " WHERE \"TableKEY\" = '0'"),
              QStringList({"2011/01/01|23:59:00"}));

    // Dates that are no real dates, unfit places, and a Type or Par wider
    // than its column change nothing.
    const PastLogRecord held = PastLogTable[1];
    // In order: 30 February, a month of one digit, Par 17 under Type 0, a Type of two characters,
    // a Par of three characters, and group 16. A Type that is merely unknown but fits its column
    // is stored instead, as the next test shows.
    for (const QStringList &fields : QList<QStringList>{{"2", "0", "05", "2011", "02", "30", "2011", "03", "01"},
                                                        {"2", "0", "05", "2011", "1", "01", "2011", "01", "02"},
                                                        QStringList{"2", "0", "17"} + Range,
                                                        QStringList{"2", "77", "05"} + Range,
                                                        QStringList{"2", "1", "055"} + Range,
                                                        QStringList{"16", "0", "05"} + Range}) {
        request("0x037", fields);
        EXPECT_EQ(PastLogTable[1], held) << fields.join(',').toStdString();
    }
    EXPECT_EQ(psql("SELECT count(*) FROM " + view), QStringList({"1500"}));

    // The CSV export: 16 names, each ending with the character 31, in the
    // request's own Output.
    const QString id = request("0x044", QStringList{"2", "0", "05"} + Range);
    // psql() splits at line breaks, so a single entry also shows that no name contains one.
    const QStringList output = psql("SELECT replace(\"Output\", chr(31), '/') FROM \"tb_Request\" WHERE "
                                    "\"RequestID\" = '"
                                    + id + "'");
    ASSERT_EQ(output.size(), 1);
    // This read keeps the character 31 itself. With no row, value(0) gives an empty string and the
    // assertion below fails cleanly.
    const QString text = rows("SELECT \"Output\" FROM \"tb_Request\" WHERE \"RequestID\" = ?", {id}).value(0).value(0);
    ASSERT_TRUE(text.endsWith(US));
    const QStringList names = text.chopped(1).split(US);
    ASSERT_EQ(names.size(), 16);
    for (const QString &name : names) {
        // The names are relative to the web root and may hold backslashes. The replacement works
        // on a copy because replace() changes its string in place.
        const QString path = m_www.path() + '/' + QString(name).replace('\\', '/');
        EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    }
    EXPECT_EQ(psql("SELECT count(*) FROM " + view), QStringList({"0"})) << "the export empties the view";
}

// A range whose from lies after its to, or a Type that names no log, is
// stored and shows an empty view; the export of a reversed range writes
// files of the header alone and gives their names as ever.
TEST_F(LogHandlers, AReversedRangeOrUnknownTypeShowsAnEmptyView)
{
    dbtest::fillLogRows(m_ado, groupLogTableName("02", GroupLogTable::Log), 50, {"05"});
    dbtest::fillLogRows(m_ado, QStringLiteral("tb_SYSLog"), 20);
    for (const char *day : {"2011/01/01", "2011/01/02"}) {
        ASSERT_TRUE(m_ado.toExportPDULog_TxttLog(day));
        ASSERT_TRUE(m_ado.toExportOverallSysLog_TxttLog(day));
    }
    const QString view = QStringLiteral("\"tb_PDUGroup02TempLog\"");
    const QStringList reversed{"2011", "01", "02", "2011", "01", "01"};
    // Loads a range known to have rows, so that an empty view afterwards is the doing of the
    // request under test and not left from before. A failed assertion leaves only this lambda.
    const auto fill = [&] {
        request("0x037", QStringList{"2", "0", "05"} + Range);
        ASSERT_NE(psql("SELECT count(*) FROM " + view), QStringList({"0"}));
    };

    // Two reversed ranges under known Types, then a valid range under Type 7 and under an empty
    // Type and Par.
    for (const QStringList &fields : {QStringList{"2", "0", "05"} + reversed, QStringList{"2", "1", "--"} + reversed,
                                      QStringList{"2", "7", "05"} + Range, QStringList{"2", "", ""} + Range}) {
        fill();
        request("0x037", fields);
        EXPECT_EQ(psql("SELECT count(*) FROM " + view), QStringList({"0"})) << fields.join(',').toStdString();
        // The expected row is built from the request: Type and Par, then the from day at 5 and the
        // to day at 8. The first case gives "0|05|02|01", so the reversed dates are stored
        // unswapped.
        EXPECT_EQ(
            psql("SELECT \"Type\", \"Par\", \"fromDate\", \"toDate\" FROM \"tb_PastLog\" WHERE \"PDUGroup\" = '02'"),
            QStringList({fields.mid(1, 2).join('|') + '|' + fields.at(5) + '|' + fields.at(8)}))
            << fields.join(',').toStdString();
    }

    fill();
    const QString id = request("0x044", QStringList{"2", "0", "05"} + reversed);
    const QString text = rows("SELECT \"Output\" FROM \"tb_Request\" WHERE \"RequestID\" = ?", {id}).value(0).value(0);
    ASSERT_TRUE(text.endsWith(US));
    const QStringList names = text.chopped(1).split(US);
    ASSERT_EQ(names.size(), 16);
    // The fifth name is that of level 05, and it carries the dates in the order requested, later
    // day first.
    EXPECT_TRUE(names.at(4).endsWith("IPDongleGroup02_Level05_20110102_20110101.csv")) << names.at(4).toStdString();
    for (const QString &name : names) {
        QFile file(m_www.path() + '/' + QString(name).replace('\\', '/'));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        // Each line ends with CR LF, so a single one means that no reading follows the header.
        EXPECT_EQ(file.readAll().count("\r\n"), 1) << "the header alone: " << name.toStdString();
    }
    EXPECT_EQ(psql("SELECT count(*) FROM " + view), QStringList({"0"}));

    // The system view is filled first for the same reason as in fill().
    request("0x043", Range);
    ASSERT_NE(psql("SELECT count(*) FROM \"tb_SYSTempLog\""), QStringList({"0"}));
    request("0x043", reversed);
    EXPECT_EQ(SettingsCache.SYSLogPastLog.fromDate, "02");
    EXPECT_EQ(psql("SELECT \"fromDate\", \"toDate\" FROM \"tb_SYSLogPastLog\""), QStringList({"02|01"}));
    EXPECT_EQ(psql("SELECT count(*) FROM \"tb_SYSTempLog\""), QStringList({"0"}));
}

TEST_F(LogHandlers, TheSystemRangeReloadsTheSystemView)
{
    dbtest::fillLogRows(m_ado, QStringLiteral("tb_SYSLog"), 100);
    ASSERT_TRUE(m_ado.toExportOverallSysLog_TxttLog("2011/01/01"));
    // With the table emptied after the export, the 100 rows expected below can come only from the
    // daily file. No file was written for the second day of Range, which must not stop the load.
    m_ado.runStatement("DELETE FROM \"tb_SYSLog\"");

    request("0x043", Range);
    EXPECT_EQ(SettingsCache.SYSLogPastLog.toDate, "02");
    EXPECT_EQ(psql("SELECT \"fromYear\", \"fromMonth\", \"fromDate\", \"toYear\", \"toMonth\", \"toDate\" FROM "
                   "\"tb_SYSLogPastLog\""),
              QStringList({"2011|01|01|2011|01|02"}));
    EXPECT_EQ(psql("SELECT count(*) FROM \"tb_SYSTempLog\""), QStringList({"100"}));

    const auto held = SettingsCache.SYSLogPastLog;
    // 2011 is no leap year, so 29 February is no date; the request after it lacks the to day. Both
    // must leave the stored range and the view alone.
    request("0x043", {"2011", "02", "29", "2011", "03", "01"});
    request("0x043", {"2011", "01", "01", "2011", "01"});
    EXPECT_EQ(SettingsCache.SYSLogPastLog, held);
    EXPECT_EQ(psql("SELECT count(*) FROM \"tb_SYSTempLog\""), QStringList({"100"}));
}

TEST_F(LogHandlers, ThePDURequestsActOnlyOnAnEnabledGroup)
{
    // Indexes 1 and 2 are groups "2" and "3" in the requests, and PDUs[4] is level "5". Both
    // groups get the same PDU and outlet, so only the Mode set below tells them apart.
    for (int g : {1, 2}) {
        PDURecord &pdu = IPDongleTable[g].PDUs[4];
        pdu.DeviceLevel = "05";
        pdu.PDUID = "PDU-5";
        pdu.TempEnable = "0";
        pdu.Outlets[0].OutletID = "01";
        // The calls are given positions and column names but no values, so the records are filled
        // beforehand.
        m_ado.toSETPDU(qint16(g), 4, {"TempEnable"}, 1);
        m_ado.toSETOutlet(qint16(g), 4, 0, {"OutletNumber"}, 1);
    }
    ConnectionTable[1].Mode = "1";
    ConnectionTable[2].Mode = "0";
    const auto count = [&](const char *table, const char *group) {
        return psql(QStringLiteral("SELECT count(*) FROM \"%1\" WHERE \"PDUGroup\" = '%2'").arg(table, group));
    };

    // The sensor switch: a change writes the group's event row and the column.
    request("0x046", {"2", "5", "1"});
    // Of these four requests only the first counts: this one repeats the value already set, the
    // next names the group whose Mode is "0", and the last a level that does not exist. Hence one
    // event row below.
    request("0x046", {"2", "5", "1"});
    request("0x046", {"3", "5", "1"});
    request("0x046", {"2", "17", "0"});
    EXPECT_EQ(IPDongleTable[1].PDUs[4].TempEnable, "1");
    EXPECT_EQ(IPDongleTable[2].PDUs[4].TempEnable, "0");
    EXPECT_EQ(psql("SELECT \"TempEnable\" FROM \"tb_PDU\" WHERE \"PDUGroup\" = '02'"), QStringList({"1"}));
    EXPECT_EQ(psql("SELECT count(*) FROM \"tb_PDUGroup02SYSLog\""), QStringList({"1"}));
    EXPECT_EQ(psql("SELECT count(*) FROM \"tb_PDUGroup03SYSLog\""), QStringList({"0"}));
    // Switching back is a change again and adds the second event row. It also leaves "0" as the
    // value that the refused requests below must preserve.
    request("0x046", {"2", "5", "0"});
    EXPECT_EQ(psql("SELECT count(*) FROM \"tb_PDUGroup02SYSLog\""), QStringList({"2"}));

    // A level without a PDU (no PDUID) and a value wider than the column:
    // no event row, no memory, no row.
    IPDongleTable[1].PDUs[6].TempEnable = "0";
    request("0x046", {"2", "7", "1"});
    request("0x046", {"2", "5", "11"});
    EXPECT_EQ(IPDongleTable[1].PDUs[6].TempEnable, "0");
    EXPECT_EQ(IPDongleTable[1].PDUs[4].TempEnable, "0");
    EXPECT_EQ(psql("SELECT count(*) FROM \"tb_PDUGroup02SYSLog\""), QStringList({"2"}));
    EXPECT_EQ(count("tb_PDU", "02"), QStringList({"1"}));
    EXPECT_EQ(psql("SELECT \"TempEnable\" FROM \"tb_PDU\" WHERE \"PDUGroup\" = '02'"), QStringList({"0"}));

    // Deleting: only in the enabled group, rows and record both.
    request("0x042", {"3", "5"});
    // Levels count from 1, so "0" names no PDU and nothing may be deleted.
    request("0x042", {"2", "0"});
    EXPECT_EQ(count("tb_PDU", "03"), QStringList({"1"}));
    EXPECT_EQ(count("tb_PDU", "02"), QStringList({"1"}));
    // Deleting the PDU takes its outlet rows along and clears the record in memory, while group 03
    // keeps all of its own.
    request("0x042", {"2", "5"});
    EXPECT_EQ(count("tb_PDU", "02"), QStringList({"0"}));
    EXPECT_EQ(count("tb_Outlet", "02"), QStringList({"0"}));
    EXPECT_EQ(count("tb_Outlet", "03"), QStringList({"1"}));
    EXPECT_TRUE(IPDongleTable[1].PDUs[4].DeviceLevel.isEmpty());
    EXPECT_EQ(IPDongleTable[2].PDUs[4].DeviceLevel, "05");
}
