/*
 * Runs the past log functions of m_ado against a real database and temporary folders. Daily text
 * files, exported from log tables or written by the tests themselves, are read for a period of
 * days and end up either as rows of a view table or as one CSV file for each of 16 levels.
 * Requests are not passed as arguments: the tests put them into the global PastLogTable and
 * SettingsCache, then name an index or nothing at all. Loads and exports yield to the event loop
 * between days, and the later tests use this to step in or to count the days read.
 */
#include "tests/support/ServiceDatabaseTest.h"
#include "tests/support/ProcessTables.h"
#include "tests/support/QtPrinters.h"
#include "database/DailyLogFiles.h"
#include "platform/TextChecks.h"
#include "database/core/DatabaseError.h"
#include "tests/support/DbTestEnv.h"
#include "tests/support/LogRows.h"
#include "database/PDULogCSVFile.h"
#include "database/PastLogTable.h"
#include "database/core/SchemaStatements.h"
#include "database/core/SchemaTables.h"
#include "tests/support/ServiceDatabase.h"
#include "database/SettingsCache.h"
#include "device_link/mFileControl.h"
#include "device_link/mGStxt.h"
#include "database/uctlADO.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

using namespace corvantis;

namespace {

const QString Sep(DailyLogSeparator);
// Joins the CSV names an export returns, and also the seven last readings that share one column of
// the view.
const QString Pack(QChar(31));
// Five columns: date, time, event, description and key. The group views have fourteen.
const QString SystemView = QStringLiteral("tb_SYSTempLog");

QString view(const QString &group) { return groupLogTableName(group, GroupLogTable::TempLog); }

QString line(const QStringList &values) { return values.join(Sep); }
// Event and system lines carry a separator after their last field as well; lines of readings,
// built with line(), do not.
QString eventLine(const QStringList &values) { return values.join(Sep) + Sep; }

// A missing file yields a marker text, so that it cannot pass for an empty file in a comparison.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Splits at CR LF. The break that ends the last line leaves an empty piece behind, which is
// dropped, so the size is the number of lines including the header.
QStringList fileLines(const QString &path)
{
    const QString text = QString::fromLatin1(fileBytes(path));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString dateText(const QDate &day) { return day.toString(QStringLiteral("yyyy/MM/dd")); }

// Gives each test its own backup folder for daily files and its own web folder for CSV files, and
// points the global settings at them. The index of a request is its group number less one: index 2
// is group 03.
class PastLog : public dbtest::ServiceDatabaseTest<> {
protected:
    PastLog()
        : ServiceDatabaseTest("pastlog")
    { }

    void SetUp() override
    {
        ServiceDatabaseTest::SetUp();
        // Without a database the base class has nothing to work with, so the rest of the setup is
        // left out.
        if (!databaseReady())
            return;
        ASSERT_TRUE(m_backup.isValid() && m_www.isValid());
        m_ado.setWWWPath(m_www.path());
        SettingsCache.BackupSetting.LogPath = m_backup.path() + QLatin1Char('/');
        // The table is global and tests change it, one of them even the group keys, so every key
        // is written anew before each test.
        for (int i = 0; i < PastLogCount; ++i)
            PastLogTable[i].PDUGroup = groupKey(i + 1);
    }

    QString root() const { return dailyLogRoot(backupFolder()); }

    // A failed assertion here leaves only this helper; the test that called it goes on.
    void writeDaily(const QString &path, const QStringList &lines)
    {
        toCreateFolder(path);
        ASSERT_TRUE(toSetTXTLines(path, lines, false)) << path.toStdString();
    }

    // Fills the request for group idx + 1. Type "0" asks for the readings of level par, "1" for
    // the group's events, where par may be empty. The date parts are texts with leading zeros, as
    // a one-digit month is refused.
    void setPeriod(int idx, const QString &type, const QString &par, const QDate &from, const QDate &to)
    {
        PastLogRecord &e = PastLogTable[idx];
        e.Type = type;
        e.Par = par;
        e.fromYear = from.toString("yyyy");
        e.fromMonth = from.toString("MM");
        e.fromDate = from.toString("dd");
        e.toYear = to.toString("yyyy");
        e.toMonth = to.toString("MM");
        e.toDate = to.toString("dd");
    }

    void setSystemPeriod(const QDate &from, const QDate &to)
    {
        // The six texts are assigned by position: year, month and day of the first day, then those
        // of the last.
        auto &r = SettingsCache.SYSLogPastLog;
        r = {from.toString("yyyy"), from.toString("MM"), from.toString("dd"),
             to.toString("yyyy"),   to.toString("MM"),   to.toString("dd")};
    }

    // The view's rows in key order, each with its key last.
    QList<QStringList> viewRows(const QString &table)
    {
        // The key is stored as text, hence the cast in the query: sorted as text, "10" would come
        // before "2".
        QList<QStringList> rows;
        const auto result = m_ado.runStatement(
            QStringLiteral("SELECT * FROM %1 ORDER BY CAST(\"TableKEY\" AS INTEGER)").arg(quoteIdentifier(table)));
        for (const StatementRow &row : result.rows) {
            QStringList values;
            for (qsizetype i = 0; i < row.size(); ++i)
                values << row.text(i);
            rows << values;
        }
        return rows;
    }

    // The rows' times, each with its date, in key order.
    QStringList viewMoments(const QString &table)
    {
        // Needs date and time in the first two columns, which holds for the group views and the
        // system view alike.
        QStringList moments;
        for (const QStringList &row : viewRows(table))
            moments << row.at(0) + " " + row.at(1);
        return moments;
    }

    // Values are bound by position, so the list must hold one for each column of the table, in the
    // table's order.
    void insertRow(const QString &table, const QStringList &values)
    {
        m_ado.runStatement(insertRowsStatement(schemaTable(table), 1), values);
    }

    QString csvPath(const QString &webName) const
    {
        // Exports name files with a backslash, as in Temp_20110305\name.csv. The copy is needed
        // because replace changes the string it is called on.
        return m_www.path() + QLatin1Char('/') + QString(webName).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }

    // Both folders are deleted with the fixture, so no file of one test is seen by the next.
    QTemporaryDir m_backup;
    QTemporaryDir m_www;
};

} // namespace

// Rows written by the log writers' tables come back through the daily export
// and the reader as view rows and CSV lines: a day of readings one a minute
// and the first hour of the next.
TEST_F(PastLog, ReadingsRoundTripThroughTheDailyFiles)
{
    // The 1500 minutes run from 00:01 on the first day to 01:00 on the second. That makes 1439
    // rows for 2011/01/01 and 61 for 2011/01/02, from which the row numbers below follow. Level 06
    // is filled too, to show that the reader picks out level 05.
    const QString log = groupLogTableName("02", GroupLogTable::Log);
    dbtest::fillLogRows(m_ado, log, 1500, {"05", "06"});
    // One row with a value of its own in every exported column.
    const QStringList readings{"M-24", "R\\ck, \"B\"", "1",    "160", "042", "080", "161", "007", "090", "1", "1",
                               "2",    "0235",         "0400", "045", "081"};
    QStringList assignments;
    // Skips date and time, which the filled row keeps; the 16 columns left take the 16 readings in
    // order.
    for (const QString &column : dailyPDULogColumns().mid(2))
        assignments << quoteIdentifier(column) + " = ?";
    m_ado.runStatement(
        QStringLiteral("UPDATE %1 SET %2 WHERE \"LogIndex\" = ?").arg(quoteIdentifier(log), assignments.join(", ")),
        QStringList(readings) << dbtest::filledLogIndex(600, "05"));

    // The reader sees only the files, so each day has to be exported before the load.
    for (const char *day : {"2011/01/01", "2011/01/02"})
        ASSERT_TRUE(m_ado.toExportPDULog_TxttLog(day));
    setPeriod(1, "0", "05", QDate(2011, 1, 1), QDate(2011, 1, 2));
    m_ado.toLoadPastLog(1);

    const QList<QStringList> rows = viewRows(view("02"));
    ASSERT_EQ(rows.size(), 1500);
    // Keys count up from 0 over the whole period and do not start again with the second day.
    for (int k = 0; k < rows.size(); ++k)
        ASSERT_EQ(rows.at(k).last(), QString::number(k));
    // The first day newest first, then the second day newest first.
    EXPECT_EQ(rows.at(0).mid(0, 2), QStringList({"2011/01/01", "23:59:00"}));
    // 1439 rows of the first day take the keys 0 to 1438, so the second day begins at 1439.
    EXPECT_EQ(rows.at(1438).mid(0, 2), QStringList({"2011/01/01", "00:01:00"}));
    EXPECT_EQ(rows.at(1439).mid(0, 2), QStringList({"2011/01/02", "01:00:00"}));
    EXPECT_EQ(rows.at(1499).mid(0, 2), QStringList({"2011/01/02", "00:00:00"}));
    // Row 600 of the level is 2011/01/01 10:00, the 840th of that day's file.
    EXPECT_EQ(rows.at(839),
              QStringList({"2011/01/01", "10:00:00"}) + readings.mid(0, 9)
                  << "-" << readings.mid(9).join(Pack) << "839");

    QString names;
    // The export also empties the group's view, although its result goes to files.
    m_ado.toExportPDULog_CSVLog(1, &names);
    EXPECT_TRUE(viewRows(view("02")).isEmpty());
    // Names come in level order from 01, so level 05 is at index 4.
    const QStringList level05 = fileLines(csvPath(names.split(Pack).at(4)));
    // One header line and 1500 readings.
    ASSERT_EQ(level05.size(), 1501);
    EXPECT_TRUE(level05.at(1).startsWith("=\"2011/01/02\",=\"01:00:00\"")) << level05.at(1).toStdString();
    EXPECT_TRUE(level05.at(61).startsWith("=\"2011/01/02\",=\"00:00:00\""));
    EXPECT_TRUE(level05.at(62).startsWith("=\"2011/01/01\",=\"23:59:00\""));
    // The codes are turned into readable values: 042 becomes 4.2 and 0235 becomes 23.5. The 4.9 is
    // in no source column; it is the sum of 4.2 and 0.7. A text with a comma or quote has its
    // quotes doubled twice, once inside the ="..." formula and once for the CSV cell, so each
    // quote around B becomes four.
    EXPECT_EQ(level05.at(61 + 840),
              "=\"2011/01/01\",=\"10:00:00\",=\"M-24\",\"=\"\"R\\ck, \"\"\"\"B\"\"\"\"\"\"\","
              "=\"Connected\",=16,=4.2,=8,=16.1,=0.7,=9,=4.9,=\"Alarm\",=23.5,=40,=45,=81");
}

TEST_F(PastLog, EventAndSystemLogsRoundTripThroughTheDailyFiles)
{
    const QString events = groupLogTableName("04", GroupLogTable::SYSLog);
    // Rows go in with the older time first here, and with the later day first in the system log
    // below, so the order expected afterwards cannot come from the order of insertion.
    insertRow(events, {"E1", "2011/01/05", "09:05:00", "Alarm", ""});
    insertRow(events, {"E2", "2011/01/05", "17:30:00", "Outlet", "admin switched outlet 3 off"});
    insertRow(events, {"E3", "2011/01/06", "08:00:00", "Link", "lost"});
    insertRow("tb_SYSLog", {"S1", "2011/01/06", "07:00:00", "Login", "admin"});
    insertRow("tb_SYSLog", {"S2", "2011/01/05", "23:00:00", "Logout", "admin"});
    for (const char *day : {"2011/01/05", "2011/01/06"}) {
        ASSERT_TRUE(m_ado.toExportSysLog_TxttLog(day));
        ASSERT_TRUE(m_ado.toExportOverallSysLog_TxttLog(day));
    }

    setPeriod(3, "1", "", QDate(2011, 1, 5), QDate(2011, 1, 6));
    m_ado.toLoadPastLog(3);
    // Events have no readings, so the nine columns between time and event hold a dash.
    const QStringList dashes(9, "-");
    // Days rise, but within a day the newest row comes first: 17:30 precedes 09:05 on the 5th, and
    // the 6th follows.
    EXPECT_EQ(viewRows(view("04")),
              QList<QStringList>({QStringList({"2011/01/05", "17:30:00"}) + dashes << "Outlet"
                                                                                   << "admin switched outlet 3 off"
                                                                                   << "0",
                                  QStringList({"2011/01/05", "09:05:00"}) + dashes << "Alarm"
                                                                                   << ""
                                                                                   << "1",
                                  QStringList({"2011/01/06", "08:00:00"}) + dashes << "Link"
                                                                                   << "lost"
                                                                                   << "2"}));

    setSystemPeriod(QDate(2011, 1, 5), QDate(2011, 1, 6));
    m_ado.toLoadLogPastLog();
    EXPECT_EQ(viewRows(SystemView),
              QList<QStringList>({{"2011/01/05", "23:00:00", "Logout", "admin", "0"},
                                  {"2011/01/06", "07:00:00", "Login", "admin", "1"}}));
}

// The view rows travel as array literals: texts that such a literal or the
// server could read as NULL, as another element or as an escape, and texts
// of the full column width in Latin-1, must come back unchanged.
TEST_F(PastLog, OddAndFullWidthTextsReachTheViewUnchanged)
{
    // 5000 characters outside ASCII: one byte each in the Latin-1 file, but two each in UTF-8, so
    // a limit counted in bytes would cut the text.
    const QString wide = QString(4999, QChar(0xE9)) + QChar(0xFF);
    const QStringList odd{"NULL", "\\N", " a ", "\"q\"", "b\\s", "{x,y}", "{}", "}{\"\\", "", "'", "a\tb", wide};
    insertRow("tb_SYSLog", {"S1", "2011/01/05", "10:00:00", "Wide", wide});
    ASSERT_TRUE(m_ado.toExportOverallSysLog_TxttLog("2011/01/05"));
    EXPECT_EQ(fileLines(dailySystemLogFile(root(), QDate(2011, 1, 5))),
              QStringList{eventLine({"2011/01/05", "10:00:00", "Wide", wide})});

    QStringList lines;
    // Every line has the same time, so the expected order is simply that of the lines in the file.
    // The cut to 50 characters shortens only the wide text.
    for (const QString &text : odd)
        lines << eventLine({"2011/01/06", "10:00:00", text.left(50), text});
    writeDaily(dailySystemLogFile(root(), QDate(2011, 1, 6)), lines);
    setSystemPeriod(QDate(2011, 1, 6), QDate(2011, 1, 6));
    m_ado.toLoadLogPastLog();
    QList<QStringList> expected;
    for (const QString &text : odd)
        expected << QStringList{"2011/01/06", "10:00:00", text.left(50), text, QString::number(expected.size())};
    EXPECT_EQ(viewRows(SystemView), expected);
    // Null and empty QStrings compare equal, so the comparison above could miss an empty text
    // stored as NULL. The server is asked directly.
    EXPECT_EQ(m_ado
                  .runStatement("SELECT COUNT(*) FROM \"tb_SYSTempLog\" WHERE \"Event\" IS NULL "
                                "OR \"Description\" IS NULL")
                  .rows.first()
                  .text(0),
              "0");
}

TEST_F(PastLog, MissingDamagedAndEmptyDaysAddNoRows)
{
    const auto day = [](int d) { return QDate(2011, 1, d); };
    // The lambda builds a whole, well-formed line; the damaged one on day 3 is written without it.
    const auto entry = [&](int d, const QString &time) { return eventLine({dateText(day(d)), time, "E", "d"}); };
    writeDaily(dailySystemLogFile(root(), day(1)), {entry(1, "12:00:00"), entry(1, "11:00:00")});
    // Day 2 has no file.
    writeDaily(dailySystemLogFile(root(), day(3)), {entry(3, "12:00:00"), line({"2011/01/03", "11:00:00", "E"})});
    // A day that was exported but had nothing to log holds this single line, which must not become
    // a row.
    writeDaily(dailySystemLogFile(root(), day(4)), {dailyLogNoDataLine()});
    writeDaily(dailySystemLogFile(root(), day(5)), {entry(5, "12:00:00")});
    // A row from an earlier load, which the new load has to clear away.
    insertRow(SystemView, {"2010/12/31", "00:00:00", "old", "row", "0"});

    setSystemPeriod(day(1), day(5));
    m_ado.toLoadLogPastLog();
    // Day 3 is missing altogether: its second line lacks the description, and one such line
    // discards the good one beside it as well.
    EXPECT_EQ(viewMoments(SystemView),
              QStringList({"2011/01/01 12:00:00", "2011/01/01 11:00:00", "2011/01/05 12:00:00"}));
    // Skipped days leave no gap in the keys; three rows end at key 2.
    EXPECT_EQ(viewRows(SystemView).last().last(), "2");
}

TEST_F(PastLog, APeriodOverAMonthBoundaryReadsEachDayInOrder)
{
    // One reading a day from 29 January to 3 February, level 07 of group 03.
    for (QDate d(2011, 1, 29); d <= QDate(2011, 2, 3); d = d.addDays(1)) {
        // These lines have 11 fields, without the seven last readings that a full line of 18
        // carries. The reader takes both lengths.
        writeDaily(dailyPDULogFile(root(), "03", d, "07"),
                   {line({dateText(d), "12:00:00", "M", "N", "1", "100", "010", "050", "100", "020", "050"})});
    }
    // The first and last files written lie one day outside the period on either side and must stay
    // out of the result.
    setPeriod(2, "0", "07", QDate(2011, 1, 30), QDate(2011, 2, 2));
    m_ado.toLoadPastLog(2);
    const QStringList days{"2011/01/30 12:00:00", "2011/01/31 12:00:00", "2011/02/01 12:00:00", "2011/02/02 12:00:00"};
    EXPECT_EQ(viewMoments(view("03")), days);

    QString names;
    m_ado.toExportPDULog_CSVLog(2, &names);
    QStringList csvDays;
    for (const QString &csv : fileLines(csvPath(names.split(Pack).at(6))).mid(1))
        csvDays << csv.section(',', 0, 0);
    EXPECT_EQ(csvDays, QStringList({"=\"2011/02/02\"", "=\"2011/02/01\"", "=\"2011/01/31\"", "=\"2011/01/30\""}));
}

TEST_F(PastLog, ALoadOfAnotherTypeOnlyEmptiesTheView)
{
    // This file matches group and day, so a load that treated the unknown type as events would
    // bring its row in.
    writeDaily(dailyEventLogFile(root(), "01", QDate(2011, 1, 5)), {eventLine({"2011/01/05", "10:00:00", "E", "d"})});
    // Thirteen texts and the key make up the fourteen columns of a group view.
    insertRow(view("01"), QStringList(13, "-") << "0");
    setPeriod(0, "2", "01", QDate(2011, 1, 5), QDate(2011, 1, 5));
    m_ado.toLoadPastLog(0);
    EXPECT_TRUE(viewRows(view("01")).isEmpty());
}

// A period whose from lies after its to holds no day: every view it
// reloads is emptied and its CSV files hold the header alone, with the
// names given as for any export.
TEST_F(PastLog, AReversedPeriodEmptiesTheViewAndExportsHeadersOnly)
{
    // Files exist for the days around and between the two dates, so swapping the dates or reading
    // either end would show up as rows.
    for (QDate d(2011, 3, 1); d <= QDate(2011, 3, 6); d = d.addDays(1)) {
        writeDaily(dailyPDULogFile(root(), "03", d, "01"),
                   {line({dateText(d), "12:00:00", "M", "N", "1", "100", "010", "050", "100", "020", "050"})});
        writeDaily(dailyEventLogFile(root(), "03", d), {eventLine({dateText(d), "10:00:00", "E", "d"})});
        writeDaily(dailySystemLogFile(root(), d), {eventLine({dateText(d), "10:00:00", "E", "d"})});
    }
    for (const char *type : {"0", "1"}) {
        // Put in anew for each type, since an empty view proves nothing unless there was something
        // to remove.
        insertRow(view("03"), QStringList(13, "-") << "0");
        setPeriod(2, type, "01", QDate(2011, 3, 5), QDate(2011, 3, 2));
        m_ado.toLoadPastLog(2);
        EXPECT_TRUE(viewRows(view("03")).isEmpty()) << type;
    }

    insertRow(view("03"), QStringList(13, "-") << "0");
    QString names;
    m_ado.toExportPDULog_CSVLog(2, &names);
    const QStringList files = names.split(Pack);
    ASSERT_EQ(files.size(), 16);
    // The two dates stand in the name in the order of the request, 20110305 before 20110302, and
    // are not swapped.
    EXPECT_TRUE(files.at(0).endsWith("IPDongleGroup03_Level01_20110305_20110302.csv")) << files.at(0).toStdString();
    for (const QString &file : files)
        EXPECT_EQ(fileBytes(csvPath(file)), pduLogCSVHeader().toLatin1() + "\r\n") << file.toStdString();
    EXPECT_TRUE(viewRows(view("03")).isEmpty());

    insertRow(SystemView, {"2011/01/01", "00:00:00", "kept", "kept", "0"});
    setSystemPeriod(QDate(2011, 3, 5), QDate(2011, 3, 2));
    m_ado.toLoadLogPastLog();
    EXPECT_TRUE(viewRows(SystemView).isEmpty());
}

// A request with a field that is no date, a level that is none or a group
// that is none changes neither the view nor the files.
TEST_F(PastLog, AnInvalidRequestChangesNothing)
{
    // Each case spoils one thing in a request that is otherwise valid, so the refusal can only
    // come from that.
    struct Case {
        const char *what;
        std::function<void(PastLogRecord &)> spoil;
        bool csvToo; // Type and Par do not matter to the CSV export
    };
    const QList<Case> cases{
        {"31 April", [](PastLogRecord &e) { e.fromMonth = "04", e.fromDate = "31"; }, true},
        {"29 February 2011", [](PastLogRecord &e) { e.toMonth = "02", e.toDate = "29"; }, true},
        {"one-digit month", [](PastLogRecord &e) { e.fromMonth = "1"; }, true},
        {"letters", [](PastLogRecord &e) { e.toYear = "20l1"; }, true},
        {"path in a date", [](PastLogRecord &e) { e.toDate = "05/../../x"; }, true},
        {"level 17", [](PastLogRecord &e) { e.Par = "17"; }, false},
        {"path as level", [](PastLogRecord &e) { e.Par = "../../../../etc/passwd"; }, false},
        {"no group key", [](PastLogRecord &e) { e.PDUGroup = "16"; }, true},
    };
    const QStringList kept = QStringList(13, "k") << "0";
    // This row has to outlive every refused call, which means the request is checked before the
    // view is emptied.
    insertRow(view("01"), kept);
    for (const Case &c : cases) {
        // Undoes the case before. setPeriod does not touch the group key, so that is put back
        // separately.
        PastLogTable[0].PDUGroup = "01";
        setPeriod(0, "0", "01", QDate(2011, 1, 5), QDate(2011, 1, 5));
        c.spoil(PastLogTable[0]);
        EXPECT_THROW(m_ado.toLoadPastLog(0), DatabaseError) << c.what;
        if (c.csvToo) {
            // A refused export still clears the caller's text, so names of an earlier export are
            // not taken for new ones.
            QString names = "stale";
            EXPECT_THROW(m_ado.toExportPDULog_CSVLog(0, &names), DatabaseError) << c.what;
            EXPECT_EQ(names, "") << c.what;
        }
        EXPECT_EQ(viewRows(view("01")), QList<QStringList>({kept})) << c.what;
    }
    // Not even the dated folder for the CSV files may have been made.
    EXPECT_TRUE(QDir(m_www.path()).isEmpty());

    // An index that belongs to no group is refused in the same way as a bad field.
    for (qint16 index : {qint16(-1), qint16(15)}) {
        EXPECT_THROW(m_ado.toLoadPastLog(index), DatabaseError);
        EXPECT_THROW(m_ado.toExportPDULog_CSVLog(index), DatabaseError);
    }

    insertRow(SystemView, {"2011/01/01", "00:00:00", "kept", "kept", "0"});
    setSystemPeriod(QDate(2011, 1, 5), QDate(2011, 1, 5));
    SettingsCache.SYSLogPastLog.fromDate = "32";
    EXPECT_THROW(m_ado.toLoadLogPastLog(), DatabaseError);
    EXPECT_EQ(viewRows(SystemView).size(), 1);
}

TEST_F(PastLog, CsvExportMatchesTheGoldenFile)
{
    // Newest first within a day, as the daily export writes them.
    writeDaily(dailyPDULogFile(root(), "03", QDate(2011, 3, 2), "01"),
               {line({"2011/03/02", "17:30:00", "PX-2415", "Rack \"A\", row 2", "3", "160", "123", "080", "200", "045",
                      "090", "1", "1", "2", "0255", "0400", "045", "080"}),
                line({"2011/03/02", "09:05:00", "PX-2415", "Rack B", "0", "---", "---", "080", "--", "-", "090", "0",
                      "0", "-", "----", "----", "----", "----"})});
    // Mixes a short line of 11 fields with a full one of 18 in one file; both have to come out as
    // the golden file shows them.
    writeDaily(dailyPDULogFile(root(), "03", QDate(2011, 3, 1), "01"),
               {line({"2011/03/01", "23:59:00", "PX-1208", "Old", "1", "100", "005", "050", "100", "999", "050"}),
                line({"2011/03/01", "00:00:00", "PX-1208", "Old", "7", "100", "010", "050", "100", "020", "050", "1",
                      "0", "1", "1234", "0300", "5", "090"})});
    insertRow(view("03"), QStringList(13, "-") << "0");
    // Type and level make no sense for a load here on purpose: the export ignores both and writes
    // all 16 levels.
    setPeriod(2, "1", "xx", QDate(2011, 3, 1), QDate(2011, 3, 2));

    QString names;
    m_ado.toExportPDULog_CSVLog(2, &names);

    // The folder is named after the day of the export, the files after the period asked for.
    const QString folder = "Temp_" + QDate::currentDate().toString("yyyyMMdd");
    QStringList expected;
    for (int level = 1; level <= 16; ++level)
        expected << QStringLiteral("%1\\IPDongleGroup03_Level%2_20110301_20110302.csv")
                        .arg(folder)
                        .arg(level, 2, 10, QChar('0'));
    EXPECT_EQ(names.split(Pack), expected);
    // PASTLOG_GOLDEN_DIR has to be a string literal set by the build, since it is joined to the
    // file name by writing the two side by side.
    EXPECT_EQ(fileBytes(csvPath(expected.at(0))), fileBytes(PASTLOG_GOLDEN_DIR "/IPDongleGroup03_Level01.csv"));
    // Level 16 has no daily files, yet its CSV file is written, with the header alone.
    EXPECT_EQ(fileBytes(csvPath(expected.at(15))), pduLogCSVHeader().toLatin1() + "\r\n");
    EXPECT_TRUE(viewRows(view("03")).isEmpty());
}

// Daily files written before texts were checked may hold characters that a
// spreadsheet or a terminal acts on; the CSV export shows each as a blank.
TEST_F(PastLog, ControlCharactersOfTheDailyFilesReachNoCsvFile)
{
    // Holds control characters from below the blank, 127 itself and two from the range 0x80 to
    // 0x9F, which Latin-1 files can carry. Each becomes one blank, so the three in a row after y
    // leave three blanks, while the harmless [2J stays.
    const QString odd = QStringLiteral("x\x1b[2J\x07\x08y") + QChar(127) + QChar(0x85) + QChar(0x9b) + "z\tw";
    // The comma added to the second text forces the quoted form of the cell, so both ways of
    // writing a cell are covered.
    writeDaily(dailyPDULogFile(root(), "01", QDate(2011, 1, 5), "01"),
               {line({"2011/01/05", "10:00:00", "M" + odd, odd + ",", "1", "100", "010", "050", "100", "020", "050"})});
    setPeriod(0, "0", "01", QDate(2011, 1, 5), QDate(2011, 1, 5));
    QString names;
    m_ado.toExportPDULog_CSVLog(0, &names);
    const QByteArray bytes = fileBytes(csvPath(names.split(Pack).at(0)));
    const QStringList lines = fileLines(csvPath(names.split(Pack).at(0)));
    ASSERT_EQ(lines.size(), 2) << bytes.constData();
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("=\"2011/01/05\",=\"10:00:00\",=\"Mx [2J  y   z w\","
                                                      "\"=\"\"x [2J  y   z w,\"\"\",")))
        << lines.at(1).toStdString();
    // One break for the header and one for the reading; a stray CR or LF from the data would raise
    // the count.
    EXPECT_EQ(bytes.count('\r'), 2);
    EXPECT_EQ(bytes.count('\n'), 2);
    // The cast to uchar matters where char is signed: byte 0x85 would otherwise turn into a
    // negative number and not the character meant.
    for (const char byte : bytes)
        EXPECT_TRUE(byte == '\r' || byte == '\n' || !platform::isControlCharacter(QChar(uchar(byte))))
            << int(uchar(byte));
}

TEST_F(PastLog, ACsvExportThatCannotWriteReturnsNoNames)
{
    writeDaily(dailyPDULogFile(root(), "01", QDate(2011, 1, 5), "01"),
               {line({"2011/01/05", "10:00:00", "M", "N", "1", "100", "010", "050", "100", "020", "050"})});
    setPeriod(0, "0", "01", QDate(2011, 1, 5), QDate(2011, 1, 5));
    // Two targets that cannot be written: a path that is an ordinary file, created just below, and
    // no path at all. Unlike an invalid request, this does not throw; the empty text is the only
    // sign of failure.
    for (const QString &web : {m_backup.filePath("not-a-folder"), QString()}) {
        QFile(m_backup.filePath("not-a-folder")).open(QIODevice::WriteOnly);
        m_ado.setWWWPath(web);
        QString names = "stale";
        m_ado.toExportPDULog_CSVLog(0, &names);
        EXPECT_EQ(names, "") << web.toStdString();
    }
}

TEST_F(PastLog, ACsvFileKeepsTheNewestReadingsUpToItsLimit)
{
    const auto day = [](int d) {
        const QString date = dateText(QDate(2011, 1, d));
        return QStringList(60000, line({date, "12:00:00", "M", "N", "1", "100", "010", "050", "100", "020", "050"}));
    };
    // Together 120000 readings, more than one file may hold, so part of the older day has to be
    // left out.
    writeDaily(dailyPDULogFile(root(), "01", QDate(2011, 1, 1), "01"), day(1));
    writeDaily(dailyPDULogFile(root(), "01", QDate(2011, 1, 2), "01"), day(2));
    setPeriod(0, "0", "01", QDate(2011, 1, 1), QDate(2011, 1, 2));
    QString names;
    m_ado.toExportPDULog_CSVLog(0, &names);
    const QStringList lines = fileLines(csvPath(names.split(Pack).at(0)));
    // The limit counts the header too.
    ASSERT_EQ(lines.size(), PDULogCSVMaxLines);
    EXPECT_TRUE(lines.at(60000).startsWith("=\"2011/01/02\""));
    EXPECT_TRUE(lines.at(60001).startsWith("=\"2011/01/01\""));
}

// The reload yields after each day, so a further request can come in while
// it runs; one that would empty the same view must not start, others may.
TEST_F(PastLog, ASecondRefillOfTheSameViewDoesNotStartWhileOneRuns)
{
    for (int d = 1; d <= 3; ++d) {
        const QDate date(2011, 1, d);
        QStringList lines;
        for (int n = 0; n < 3; ++n)
            lines << eventLine({dateText(date), QStringLiteral("1%1:00:00").arg(n), "E", "d"});
        writeDaily(dailyEventLogFile(root(), "05", date), lines);
        writeDaily(dailyEventLogFile(root(), "06", date), lines);
        writeDaily(dailySystemLogFile(root(), date), lines);
    }
    setPeriod(4, "1", "", QDate(2011, 1, 1), QDate(2011, 1, 3));
    setPeriod(5, "1", "", QDate(2011, 1, 1), QDate(2011, 1, 3));
    setSystemPeriod(QDate(2011, 1, 1), QDate(2011, 1, 3));

    QStringList refused;
    QStringList ran;
    // Notes which calls got through and which were refused. The exception is caught here because
    // it must not travel up through the event loop that runs the timer.
    const auto attempt = [&](const char *what, const std::function<void()> &call) {
        try {
            call();
            ran << what;
        } catch (const DatabaseError &) {
            refused << what;
        }
    };
    // The timer cannot fire before the load below yields for the first time, so all four attempts
    // happen inside that load. What the lambda refers to is still alive then.
    QTimer::singleShot(0, [&] {
        attempt("same reload", [&] { m_ado.toLoadPastLog(4); });
        // The export is refused as well because it empties the same view.
        attempt("same export", [&] { m_ado.toExportPDULog_CSVLog(4); });
        attempt("other group", [&] { m_ado.toLoadPastLog(5); });
        attempt("system log", [&] { m_ado.toLoadLogPastLog(); });
    });
    m_ado.toLoadPastLog(4);

    EXPECT_EQ(refused, QStringList({"same reload", "same export"}));
    EXPECT_EQ(ran, QStringList({"other group", "system log"}));
    // Nine rows with keys 0 to 8 show that the refused calls neither emptied the view nor added to
    // it while the first load went on.
    const QList<QStringList> rows = viewRows(view("05"));
    ASSERT_EQ(rows.size(), 9);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(rows.at(k).last(), QString::number(k));
    EXPECT_EQ(viewRows(view("06")).size(), 9);
    EXPECT_EQ(viewRows(SystemView).size(), 9);

    // Once done, the view can be refilled again.
    m_ado.toLoadPastLog(4);
    EXPECT_EQ(viewRows(view("05")).size(), 9);
}

namespace {

// Passes of the event loop while `call` runs: each day a refill reads lets
// pending events run once, so this counts the days it read.
int eventLoopPasses(const std::function<void()> &call)
{
    // A timer with interval 0 fires on each pass of the event loop, and between start and return
    // only `call` can run the loop.
    int passes = 0;
    QTimer counter;
    counter.setInterval(0);
    QObject::connect(&counter, &QTimer::timeout, [&] { ++passes; });
    counter.start();
    call();
    return passes;
}

} // namespace

// A period of years with a few recorded days reads those days alone: the
// rows are those of a day-by-day reading, at the cost of the days that
// have files rather than of every calendar day.
TEST_F(PastLog, ALongPeriodReadsOnlyTheDaysThatHaveFiles)
{
    const QList<QDate> recorded{QDate(2001, 3, 4), QDate(2010, 7, 8), QDate(2019, 12, 31)};
    for (const QDate &d : recorded) {
        writeDaily(dailyPDULogFile(root(), "03", d, "07"),
                   {line({dateText(d), "12:00:00", "M", "N", "1", "100", "010", "050", "100", "020", "050"})});
        writeDaily(dailySystemLogFile(root(), d), {eventLine({dateText(d), "10:00:00", "E", "d"})});
    }
    // Folders that name no day of the period, or no day at all, are passed over.
    toCreateFolder(root() + "SYSLog/Year_2011/Month_02/Date_30/");
    toCreateFolder(root() + "SYSLog/Year_1999/Month_12/Date_31/");
    // The month lacks its leading zero, so this folder names no day although 3 February 2011 lies
    // within the period.
    toCreateFolder(root() + "SYSLog/Year_2011/Month_2/Date_03/");
    // A proper day of the period, but the file in it is not the system log.
    writeDaily(root() + "SYSLog/Year_2012/Month_01/Date_01/other.txt", {eventLine({"2012/01/01", "1", "E", "d"})});
    const QDate from(2000, 1, 1);
    const QDate to(2019, 12, 31);

    setPeriod(2, "0", "07", from, to);
    // The period covers 7305 calendar days, so stepping through each would pass the bound of 50 by
    // far; the three recorded days stay well below it.
    EXPECT_LT(eventLoopPasses([&] { m_ado.toLoadPastLog(2); }), 50);
    EXPECT_EQ(viewMoments(view("03")),
              QStringList({"2001/03/04 12:00:00", "2010/07/08 12:00:00", "2019/12/31 12:00:00"}));
    EXPECT_EQ(viewRows(view("03")).last().last(), "2");

    setSystemPeriod(from, to);
    EXPECT_LT(eventLoopPasses([&] { m_ado.toLoadLogPastLog(); }), 50);
    EXPECT_EQ(viewMoments(SystemView),
              QStringList({"2001/03/04 10:00:00", "2010/07/08 10:00:00", "2019/12/31 10:00:00"}));

    QString names;
    EXPECT_LT(eventLoopPasses([&] { m_ado.toExportPDULog_CSVLog(2, &names); }), 50);
    // Only level 07 has readings, at index 6; level 01 at index 0 is left with its header.
    const QStringList files = names.split(Pack);
    ASSERT_EQ(files.size(), 16);
    QStringList csvDays;
    for (const QString &csv : fileLines(csvPath(files.at(6))).mid(1))
        csvDays << csv.section(',', 0, 0);
    EXPECT_EQ(csvDays, QStringList({"=\"2019/12/31\"", "=\"2010/07/08\"", "=\"2001/03/04\""}));
    EXPECT_EQ(fileBytes(csvPath(files.at(0))), pduLogCSVHeader().toLatin1() + "\r\n");
}

// Once a level's file is full, the older days of that level are not read.
TEST_F(PastLog, ACsvExportStopsReadingALevelWhoseFileIsFull)
{
    const auto day = [](const QDate &d, int count) {
        return QStringList(count,
                           line({dateText(d), "12:00:00", "M", "N", "1", "100", "010", "050", "100", "020", "050"}));
    };
    const QDate newest(2011, 1, 31);
    writeDaily(dailyPDULogFile(root(), "01", newest, "01"), day(newest, 60000));
    writeDaily(dailyPDULogFile(root(), "01", newest.addDays(-1), "01"), day(newest.addDays(-1), 60000));
    // One reading on each of the 29 days before the two large ones. Their rows could never fit, so
    // only the number of passes can show whether the files were read.
    for (QDate d(2011, 1, 1); d < newest.addDays(-1); d = d.addDays(1))
        writeDaily(dailyPDULogFile(root(), "01", d, "01"), day(d, 1));
    setPeriod(0, "0", "01", QDate(2011, 1, 1), newest);
    QString names;
    // Reading all 31 days would take more than 10 passes; the two newest are enough to fill the
    // file.
    EXPECT_LT(eventLoopPasses([&] { m_ado.toExportPDULog_CSVLog(0, &names); }), 10);
    const QStringList lines = fileLines(csvPath(names.split(Pack).at(0)));
    ASSERT_EQ(lines.size(), PDULogCSVMaxLines);
    EXPECT_TRUE(lines.at(60000).startsWith("=\"2011/01/31\""));
    // The limit falls within 30 January, so the last line still belongs to that day.
    EXPECT_TRUE(lines.last().startsWith("=\"2011/01/30\""));
}

// A shutdown asked while a refill yields ends it at its next day: nothing
// more is read, and an export names no files.
TEST_F(PastLog, AShutdownEndsARunningRefillOrExport)
{
    for (QDate d(2011, 1, 1); d <= QDate(2011, 1, 5); d = d.addDays(1)) {
        writeDaily(dailyPDULogFile(root(), "02", d, "01"),
                   {line({dateText(d), "12:00:00", "M", "N", "1", "100", "010", "050", "100", "020", "050"})});
        writeDaily(dailyEventLogFile(root(), "02", d), {eventLine({dateText(d), "10:00:00", "E", "d"})});
    }
    setPeriod(1, "1", "", QDate(2011, 1, 1), QDate(2011, 1, 5));
    // Fires when the load first yields, that is after its first day, which is why exactly one row
    // is expected below.
    QTimer::singleShot(0, [&] { m_ado.toStopPastLogs(); });
    m_ado.toLoadPastLog(1);
    EXPECT_EQ(viewMoments(view("02")), QStringList({"2011/01/01 10:00:00"}));

    // One asked before the start stops it before its first day.
    setPeriod(1, "0", "01", QDate(2011, 1, 1), QDate(2011, 1, 5));
    // The stop asked above still holds, as nothing in between takes it back.
    QString names = "stale";
    m_ado.toExportPDULog_CSVLog(1, &names);
    EXPECT_EQ(names, "");
    // The row left by the interrupted load is gone: the view is emptied even when no day is read
    // afterwards. The system log below behaves the same.
    EXPECT_TRUE(viewRows(view("02")).isEmpty());
    setSystemPeriod(QDate(2011, 1, 1), QDate(2011, 1, 5));
    insertRow(SystemView, {"2011/01/01", "00:00:00", "old", "row", "0"});
    m_ado.toLoadLogPastLog();
    EXPECT_TRUE(viewRows(SystemView).isEmpty());
}
