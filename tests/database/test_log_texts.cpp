/*
 * Pins the exact text of log keys, daily log paths and daily log lines without a database. Fixed
 * fractions and a fixed moment stand in for chance and the clock, so an expected key can be
 * written out in full. The path and line tests compare whole strings, because files already on
 * disk follow these layouts.
 */
#include "database/DailyLogFiles.h"
#include "database/LogIndex.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvantis;

namespace {

// The function shares its list through a pointer, so copies of it go on drawing from the same
// queue. A key takes three fractions, and takeFirst needs a non-empty list, so a test must supply
// three for every draw it expects.
RandomFraction scripted(QList<double> fractions)
{
    auto queue = std::make_shared<QList<double>>(std::move(fractions));
    return [queue] { return queue->takeFirst(); };
}

const QDateTime Moment(QDate(2011, 3, 4), QTime(5, 6, 7));

} // namespace

TEST(LogIndex, StampFollowedByThreeUnpaddedNumbers)
{
    struct Case {
        QList<double> fractions;
        QString key;
    };
    // The first case gives 7, 100 and 42 after the 14-digit stamp. Without padding a key has 17
    // digits at least and 23 at most.
    const QList<Case> cases{
        {{0.07, 0.9999, 0.42}, "20110304050607710042"},
        {{0.0, 0.0, 0.0}, "20110304050607000"},
        {{0.999, 0.996, 0.9951}, "20110304050607100100100"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toMakeLogIndex(Moment, scripted(c.fractions)), c.key);
    }
}

TEST(LogIndex, ExactHalvesRoundToEven)
{
    struct Case {
        double fraction;
        int number;
    };
    // The eighths are exact in binary, so 0.125 gives exactly 12.5 and goes to the even 12, while
    // 0.375 gives 37.5 and goes to 38.
    const QList<Case> cases{
        {0.0, 0},    {0.004, 0},  {0.006, 1},  {0.125, 12},
        {0.375, 38}, {0.625, 62}, {0.875, 88}, {std::nextafter(1.0, 0.0), 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(hundredths(c.fraction), c.number);
    }
}

TEST(LogIndex, TakenKeyIsDrawnAgainWithTheSameStamp)
{
    QStringList asked;
    // True from the callback means the key is taken: the first two are refused, the third is
    // accepted.
    const QString key = freeLogIndex(
        Moment,
        [&](const QString &k) {
            asked << k;
            return asked.size() < 3;
        },
        scripted({0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.5, 0.6, 0.7}));
    EXPECT_EQ(asked, (QStringList{"20110304050607111", "20110304050607111", "20110304050607506070"}));
    EXPECT_EQ(key, "20110304050607506070");
}

TEST(LogIndex, ProcessGeneratorGoesOnWithinOneSecond)
{
    // Seeding from the clock before every key would repeat a taken key on
    // every retry within the same second.
    QSet<QString> keys;
    for (int i = 0; i < 50; ++i)
        keys.insert(toMakeLogIndex(Moment));
    // The bound leaves room for a few chance repeats among the 50 keys.
    EXPECT_GT(keys.size(), 45);
    for (int i = 0; i < 1000; ++i) {
        const double f = processRandomFraction();
        ASSERT_GE(f, 0.0);
        ASSERT_LT(f, 1.0);
    }
}

TEST(DailyLogFiles, PathsBelowTheBackupFolder)
{
    const QDate day(2011, 1, 5);
    struct Case {
        QString path;
        QString expected;
    };
    const QList<Case> cases{
        {dailyPDULogFile(dailyLogRoot("C:\\"), "03", day, "07"),
         "C:\\VoltmereDataBackup/PDU_Group_03/PDULog/Year_2011/Month_01/Date_05/Level_07.txt"},
        {dailyEventLogFile(dailyLogRoot("/srv/backup/"), "15", day),
         "/srv/backup/VoltmereDataBackup/PDU_Group_15/IP_dongle_event/Year_2011/Month_01/Date_05/EVENT.txt"},
        {dailySystemLogFile(dailyLogRoot("C:\\"), day),
         "C:\\VoltmereDataBackup/SYSLog/Year_2011/Month_01/Date_05/SYSTEM.txt"},
        // A folder without a final separator is glued to the root's name.
        {dailySystemLogFile(dailyLogRoot("D:\\logs"), QDate(2011, 12, 31)),
         "D:\\logsVoltmereDataBackup/SYSLog/Year_2011/Month_12/Date_31/SYSTEM.txt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.path, c.expected);
}

TEST(DailyLogFiles, LineLayouts)
{
    const QChar fs(28);
    QStringList reading;
    for (int i = 1; i <= 18; ++i)
        reading << QString::number(i);
    const QString readingLine = dailyPDULogLine(reading);
    // A reading line puts separators between its 18 fields only, whereas an event line also ends
    // with one.
    EXPECT_EQ(readingLine.count(fs), 17);
    EXPECT_FALSE(readingLine.endsWith(fs));
    EXPECT_EQ(dailyPDULogColumns().size(), 18);

    EXPECT_EQ(dailyEventLogLine({"2011/01/05", "10:00:00", "Alarm", ""}),
              QString("2011/01/05") + fs + "10:00:00" + fs + "Alarm" + fs + fs);
}

TEST(DailyLogFiles, LineBreaksAndSeparatorsInValuesBecomeBlanks)
{
    const QChar fs(28);
    // CR and LF become one blank each, hence two blanks between a and b.
    EXPECT_EQ(dailyEventLogLine({"d", "t", "E", QString("a\r\nb") + fs + "c"}),
              QString("d") + fs + "t" + fs + "E" + fs + "a  b c" + fs);
    EXPECT_EQ(dailyPDULogLine({"x\ny", QString(fs)}), QString("x y") + fs + " ");
}
