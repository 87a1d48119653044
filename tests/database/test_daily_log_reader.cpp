/*
 * Checks how a daily log file is turned into records, how readings become CSV cells and file
 * names, and how past periods and level keys are validated. The reader tests build lines from
 * field lists, write them with CRLF ends into a temporary folder and read them back in a chosen
 * mode. The caller's counter goes in as the first key to give out and comes back advanced by the
 * number of records; these tests expect it unchanged when a file yields none. The other tests call
 * the CSV and period functions directly, without a file.
 */
#include "database/DailyLogFiles.h"
#include "database/PDULogCSVFile.h"
#include "database/PastLogPeriod.h"
#include "tests/support/TempFolderTest.h"
#include "database/mGSbin.h"

#include <gtest/gtest.h>

using namespace corvantis;

namespace {

const QString Sep(DailyLogSeparator);
const QString Pack(QChar(31));

QString fields(const QStringList &values) { return values.join(Sep); }

// A full reading line: date, time, model, name, status, the six circuit
// values, then the seven sensor values.
QString readingLine(const QString &time, const QString &name = "Rack A")
{
    // Eighteen fields: five up to the status, six circuit values and seven sensor values. Tests
    // that look for "042" or "0235" in the result rely on these exact values.
    return fields({"2011/01/05", time, "PX-2415", name, "1", "160", "042", "080", "160", "007", "090", "1", "1", "1",
                   "0235", "0400", "045", "080"});
}

QString shortReadingLine(const QString &time)
{
    // Eleven fields, ending after the circuit values. This is the second accepted length of a
    // reading line, next to the full eighteen.
    return fields({"2011/01/05", time, "PX-2415", "Rack A", "0", "160", "000", "080", "160", "000", "090"});
}

QString eventLine(const QString &time, const QString &event, const QString &description)
{
    // The separator after the description closes the line, so a split leaves an empty part behind
    // the four values.
    return fields({"2011/01/05", time, event, description}) + Sep;
}

QByteArray crlf(const QStringList &lines)
{
    QByteArray bytes;
    // The last line gets its line end too, and an empty list gives a file without any bytes.
    for (const QString &line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

class DailyLogReader : public TempFolderTest {
protected:
    // The counter is passed by reference, so a test sees both the records and what the reader did
    // to its keys.
    LogFileRecords read(const QStringList &lines, const QString &mode, qint32 &counter)
    {
        put("day.txt", crlf(lines));
        return toReadLogTxtFile(path("day.txt"), counter, mode);
    }
};

} // namespace

TEST_F(DailyLogReader, MissingFileOrNoDataFileIsTheNoDataResult)
{
    // Starting at 7 rather than 0 lets the last check notice a reset as well as an advance.
    qint32 counter = 7;
    EXPECT_TRUE(toReadLogTxtFile(path("none.txt"), counter, ReadPDULogRows).isEmpty());
    EXPECT_TRUE(toReadLogTxtFile(dir.path(), counter, ReadPDULogRows).isEmpty());
    EXPECT_TRUE(read({dailyLogNoDataLine()}, ReadSystemLogRows, counter).isEmpty());
    EXPECT_TRUE(read({}, ReadSystemLogRows, counter).isEmpty());
    EXPECT_EQ(counter, 7);
}

TEST_F(DailyLogReader, SystemRowsAreKeyedOnFromTheCounter)
{
    qint32 counter = 10;
    const LogFileRecords rows = read(
        {eventLine("10:00:02", "Login", "admin"), eventLine("10:00:01", "A", "b"), eventLine("10:00:00", "C", "d")},
        ReadSystemLogRows, counter);
    ASSERT_EQ(rows.size(), 3);
    // The key is appended as the last field of the row. Three rows from 10 take 10, 11 and 12, and
    // the counter is left at 13, ready for the next file.
    EXPECT_EQ(rows.at(0), QStringList({"2011/01/05", "10:00:02", "Login", "admin", "10"}));
    EXPECT_EQ(rows.at(1).last(), "11");
    EXPECT_EQ(rows.at(2).last(), "12");
    EXPECT_EQ(counter, 13);
}

TEST_F(DailyLogReader, EventRowsFillTheReadingColumnsWithDashes)
{
    qint32 counter = 0;
    const LogFileRecords rows = read({eventLine("10:00:00", "Alarm", "")}, ReadEventLogRows, counter);
    ASSERT_EQ(rows.size(), 1);
    // An event row has the same fourteen fields as a reading row: date and time, nine dashes from
    // the model to the last circuit value, then event, description and key.
    EXPECT_EQ(rows.at(0),
              QStringList({"2011/01/05", "10:00:00", "-", "-", "-", "-", "-", "-", "-", "-", "-", "Alarm", "", "0"}));
}

TEST_F(DailyLogReader, ReadingRowsPackTheSensorValuesIntoDescription)
{
    qint32 counter = 4;
    const LogFileRecords rows = read({readingLine("10:01:00"), shortReadingLine("10:00:00")}, ReadPDULogRows, counter);
    ASSERT_EQ(rows.size(), 2);
    // The event field holds a dash here, and the seven sensor values share the description field,
    // so the row keeps its fourteen fields.
    EXPECT_EQ(rows.at(0),
              QStringList({"2011/01/05", "10:01:00", "PX-2415", "Rack A", "1", "160", "042", "080", "160", "007", "090",
                           "-", QStringList({"1", "1", "1", "0235", "0400", "045", "080"}).join(Pack), "4"}));
    // The short form of a line carries no sensor values.
    EXPECT_EQ(rows.at(1).mid(11), QStringList({"-", QStringList({"0", "0", "-", "-", "-", "-", "-"}).join(Pack), "5"}));
    EXPECT_EQ(counter, 6);
}

TEST_F(DailyLogReader, CsvLinesOfFullAndShortReadings)
{
    qint32 counter = 0;
    const LogFileRecords lines =
        read({readingLine("10:01:00", "Rack, \"A\""), shortReadingLine("10:00:00")}, ReadPDULogCSVLines, counter);
    ASSERT_EQ(lines.size(), 2);
    // Circuit values are tenths, so 042 becomes 4.2, and the total is 4.2 + 0.7 = 4.9.
    // Temperatures are tenths as well (0235 becomes 23.5), but humidity is taken whole (045
    // becomes 45).
    EXPECT_EQ(lines.at(0).join(""),
              "=\"2011/01/05\",=\"10:01:00\",=\"PX-2415\",\"=\"\"Rack, \"\"\"\"A\"\"\"\"\"\"\","
              "=\"Connected\",=16,=4.2,=8,=16,=0.7,=9,=4.9,=\"Connected\",=23.5,=40,=45,=80");
    EXPECT_TRUE(lines.at(1).join("").endsWith("=\"Disconnected\",=16,=0,=8,=16,=0,=9,=0,=\"N/A\",=0,=0,=0,=0"))
        << lines.at(1).join("").toStdString();
    EXPECT_EQ(counter, 2);
}

TEST_F(DailyLogReader, AnyDamagedLineLeavesTheWholeFileOut)
{
    struct Case {
        const char *what;
        QString mode;
        QString good;
        QString damaged;
    };
    // The damaged reading lines have 12 and 17 fields, between the accepted lengths of 11 and 18;
    // section 0 to 16 cuts off the last of the eighteen.
    const QList<Case> cases{
        {"reading line of 12 fields", ReadPDULogRows, readingLine("10:00:00"),
         fields({"2011/01/05", "09:00:00", "M", "N", "1", "1", "1", "1", "1", "1", "1", "1"})},
        {"reading line of 17 fields", ReadPDULogCSVLines, readingLine("10:00:00"),
         readingLine("09:00:00").section(Sep, 0, 16)},
        {"empty line", ReadPDULogRows, readingLine("10:00:00"), ""},
        {"event line of 3 fields", ReadEventLogRows, eventLine("10:00:00", "A", "b"),
         fields({"2011/01/05", "09:00:00", "A"})},
        {"system line of 3 fields", ReadSystemLogRows, eventLine("10:00:00", "A", "b"),
         fields({"2011/01/05", "09:00:00", "A"})},
    };
    for (const Case &c : cases) {
        qint32 counter = 3;
        // The damaged line comes after two good ones, so an empty result shows that records
        // already read are dropped. The counter must still be 3, or the next file's keys would
        // have a gap.
        EXPECT_TRUE(read({c.good, c.good, c.damaged}, c.mode, counter).isEmpty()) << c.what;
        EXPECT_EQ(counter, 3) << c.what;
    }
}

TEST_F(DailyLogReader, TheNoDataLineEndsTheRecords)
{
    qint32 counter = 0;
    // The stop text is recognised inside a longer line. The line after it would empty the whole
    // result if it were still parsed.
    const LogFileRecords rows = read({eventLine("10:00:01", "A", "b"), eventLine("10:00:00", "C", "d"),
                                      "x " + dailyLogNoDataLine() + " y", "not a record"},
                                     ReadSystemLogRows, counter);
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(counter, 2);
}

TEST_F(DailyLogReader, AFileLongerThanTheLimitIsNotRead)
{
    const QString line = eventLine("10:00:00", "A", "b");
    QStringList lines(MaxDailyLogLines, line);
    qint32 counter = 0;
    // A file of exactly the limit is read in full; one line more gives no records, not a shortened
    // list.
    EXPECT_EQ(read(lines, ReadSystemLogRows, counter).size(), MaxDailyLogLines);

    lines.append(line);
    counter = 0;
    EXPECT_TRUE(read(lines, ReadSystemLogRows, counter).isEmpty());
    EXPECT_EQ(counter, 0);

    // Lines after the stop line are never reached.
    lines[2] = dailyLogNoDataLine();
    // The list is still one line over the limit, but reading ends at index 2, so the two records
    // before it are returned.
    EXPECT_EQ(read(lines, ReadSystemLogRows, counter).size(), 2);
}

TEST_F(DailyLogReader, OtherModesReturnTheLinesAsRead)
{
    qint32 counter = 0;
    // In this mode a line is not split at the separator, and an empty line counts as a record
    // instead of as damage.
    const LogFileRecords lines = read({"a" + Sep + "b", ""}, "9", counter);
    EXPECT_EQ(lines, LogFileRecords({{"a" + Sep + "b"}, {""}}));
    EXPECT_EQ(counter, 2);
}

TEST(PDULogCSVFile, CellsAreQuotedWhenTheyHoldCommasOrQuotes)
{
    struct Case {
        QString cell;
        QString expected;
    };
    // A text cell is first written as ="...", with inner quotes doubled. If it holds a comma or a
    // quote, the whole cell is quoted again and each quote doubled once more: a"b becomes ="a""b"
    // and then "=""a""""b""".
    const QList<Case> cases{
        {csvTextCell("Connected"), "=\"Connected\""},
        {csvTextCell(""), "=\"\""},
        {csvTextCell("a,b"), "\"=\"\"a,b\"\"\""},
        {csvTextCell("a\"b"), "\"=\"\"a\"\"\"\"b\"\"\""},
        {csvNumberCell("12.3"), "=12.3"},
        {csvNumberCell("1,.3"), "\"=1,.3\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.cell, c.expected);
}

TEST(PDULogCSVFile, HeaderAndNames)
{
    EXPECT_EQ(pduLogCSVHeader(),
              "=\"Date\",=\"Time\",=\"Model\",=\"Name\",=\"Status\",=\"Circuit A max. amp.\",=\"Circuit A load amp.\","
              "=\"Circuit A alarm amp.\",=\"Circuit B max. amp.\",=\"Circuit B load amp.\",=\"Circuit B alarm amp.\","
              "=\"Total load amp.\",=\"TH status\",=\"TH temp. reading ( Celsius )\",=\"TH temp. alarm ( Celsius )\","
              "=\"TH humid. reading ( Percentage )\",=\"TH humid. alarm ( Percentage )\"");
    const QString name = pduLogCSVFileName("03", "07", QDate(2011, 1, 1), QDate(2011, 1, 31));
    EXPECT_EQ(name, "IPDongleGroup03_Level07_20110101_20110131.csv");
    // The folder takes its date from the first argument, not from the period in the file name, and
    // a single backslash joins the two.
    EXPECT_EQ(pduLogCSVWebName(QDate(2011, 3, 15), name), "Temp_20110315\\" + name);
}

TEST(PastLogPeriod, OnlyCalendarDatesMakeAPeriodInEitherOrder)
{
    struct Case {
        QStringList fields; // fromYear .. toDate
        bool valid;
    };
    const QList<Case> cases{
        {{"2011", "01", "30", "2011", "02", "02"}, true},
        {{"2011", "01", "05", "2011", "01", "05"}, true},
        {{"2012", "02", "29", "2012", "03", "01"}, true},
        {{"2011", "02", "02", "2011", "01", "30"}, true}, // from after to: a period without days
        {{"2011", "02", "29", "2011", "03", "01"}, false}, // no leap year
        {{"2011", "04", "31", "2011", "05", "01"}, false},
        {{"2011", "1", "05", "2011", "01", "06"}, false}, // the path would name another folder
        {{"2011", "01", "05", "2011", "13", "01"}, false},
        {{"20x1", "01", "05", "2011", "01", "06"}, false},
        {{"2011", "01", "05", "2011", "01", "06/.."}, false},
        {{"", "", "", "", "", ""}, false},
    };
    for (const Case &c : cases) {
        const QStringList &f = c.fields;
        EXPECT_EQ(pastLogPeriod(f[0], f[1], f[2], f[3], f[4], f[5]).has_value(), c.valid) << f.join('/').toStdString();
    }
    const auto period = pastLogPeriod("2011", "01", "30", "2011", "02", "02");
    EXPECT_EQ(period->from, QDate(2011, 1, 30));
    EXPECT_EQ(period->to, QDate(2011, 2, 2));
    // A reversed period keeps its ends as given; they are not swapped, so a caller that steps from
    // one to the other must cope with from being later.
    const auto reversed = pastLogPeriod("2011", "02", "02", "2011", "01", "30");
    EXPECT_EQ(reversed->from, QDate(2011, 2, 2));
    EXPECT_EQ(reversed->to, QDate(2011, 1, 30));
}

TEST(PastLogPeriod, LevelKeys)
{
    EXPECT_EQ(pduLevelKey(1), "01");
    EXPECT_EQ(pduLevelKey(16), "16");
    // A level key is exactly two digits from 01 to 16, so "1" and " 5" are refused although they
    // could be read as numbers.
    for (const char *level : {"01", "09", "16"})
        EXPECT_TRUE(isPDULevelKey(level)) << level;
    for (const char *text : {"00", "17", "1", "", "05/../..", " 5"})
        EXPECT_FALSE(isPDULevelKey(text)) << text;
}
