/*
 * Builds the paths of the daily log tree and the text of its lines, and finds the days that have a
 * folder in it. The path functions only join strings and never touch the disk: a file path is a
 * branch, the day's part from dayFolder and a file name. dailyLogDays goes the other way, listing
 * folders and keeping those whose names dayFolder would produce. The day's path is therefore
 * defined in one place, for writing, reading and listing alike.
 */
#include "database/DailyLogFiles.h"

#include "platform/TextChecks.h"

#include <QDir>

#include <algorithm>

namespace corvantis {

namespace {

// One odd value (a name with a line break, the separator or an escape
// sequence in it) must not split or shift the fields of a whole day's file,
// nor act on the screen that shows it. The separator is a control
// character too.
static_assert(DailyLogSeparator.unicode() < 32);
QString fieldText(const QString &value) { return platform::withControlCharactersBlanked(value); }

// Month and day are padded to two digits: day 3 of month 2 in 2024 gives
// "Year_2024/Month_02/Date_03/".
QString dayFolder(const QDate &day)
{
    return QStringLiteral("Year_%1/Month_%2/Date_%3/")
        .arg(day.toString(QStringLiteral("yyyy")), day.toString(QStringLiteral("MM")),
             day.toString(QStringLiteral("dd")));
}

// The key is used as it stands, so "1" and "01" lead to different folders.
QString groupFolder(const QString &root, const QString &groupKey)
{
    return root + QStringLiteral("PDU_Group_") + groupKey + QLatin1Char('/');
}

} // namespace

QString dailyLogNoDataLine() { return QStringLiteral("No data has been recorded."); }

QString dailyLogRoot(const QString &backupFolder) { return backupFolder + QStringLiteral("VoltmereDataBackup/"); }

QString dailyPDULogBranch(const QString &root, const QString &groupKey)
{
    return groupFolder(root, groupKey) + QStringLiteral("PDULog/");
}

QString dailyEventLogBranch(const QString &root, const QString &groupKey)
{
    return groupFolder(root, groupKey) + QStringLiteral("IP_dongle_event/");
}

QString dailySystemLogBranch(const QString &root) { return root + QStringLiteral("SYSLog/"); }

QList<QDate> dailyLogDays(const QString &branch, const QDate &from, const QDate &to)
{
    QList<QDate> days;
    if (!from.isValid() || !to.isValid() || from > to)
        return days;
    // A folder that does not exist lists as empty, so a branch never written gives no days. QDir
    // matches the pattern without regard to case, which the exact comparison below makes up for.
    const auto subfolders = [](const QString &folder, const QString &prefix) {
        return QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    // A name without a number gives -1. As a month that can still pass the range check below, but
    // QDate then yields an invalid day, which is dropped.
    const auto number = [](const QString &name, qsizetype prefixLength) {
        bool ok = false;
        const int n = name.mid(prefixLength).toInt(&ok);
        return ok ? n : -1;
    };
    // Counting months through the years lets one comparison span a year's end: November 2023 is
    // 24287 and February 2024 is 24290.
    const int firstMonth = from.year() * 12 + from.month();
    const int lastMonth = to.year() * 12 + to.month();
    for (const QString &year : subfolders(branch, QStringLiteral("Year_"))) {
        const int y = number(year, 5);
        // Years and months outside the period are dropped before their subfolders are listed,
        // which saves reading them from disk.
        if (y < from.year() || y > to.year())
            continue;
        const QString yearFolder = branch + year + QLatin1Char('/');
        for (const QString &month : subfolders(yearFolder, QStringLiteral("Month_"))) {
            const int m = number(month, 6);
            if (y * 12 + m < firstMonth || y * 12 + m > lastMonth)
                continue;
            const QString monthFolder = yearFolder + month + QLatin1Char('/');
            for (const QString &date : subfolders(monthFolder, QStringLiteral("Date_"))) {
                const QDate day(y, m, number(date, 5));
                // Only the folder a day's path names: "Month_2" or
                // "Date_031" would be read under no day.
                if (day.isValid() && day >= from && day <= to
                    && dayFolder(day) == year + QLatin1Char('/') + month + QLatin1Char('/') + date + QLatin1Char('/'))
                    days.append(day);
            }
        }
    }
    // Puts the oldest day first without relying on the order in which the folders were listed.
    std::sort(days.begin(), days.end());
    return days;
}

QString dailyPDULogFile(const QString &root, const QString &groupKey, const QDate &day, const QString &level)
{
    return dailyPDULogBranch(root, groupKey) + dayFolder(day) + QStringLiteral("Level_") + level
        + QStringLiteral(".txt");
}

QString dailyEventLogFile(const QString &root, const QString &groupKey, const QDate &day)
{
    return dailyEventLogBranch(root, groupKey) + dayFolder(day) + QStringLiteral("EVENT.txt");
}

QString dailySystemLogFile(const QString &root, const QDate &day)
{
    return dailySystemLogBranch(root) + dayFolder(day) + QStringLiteral("SYSTEM.txt");
}

// The order is part of the file format: lines carry no column names, so the values given to
// dailyPDULogLine must follow it.
const QStringList &dailyPDULogColumns()
{
    static const QStringList columns{"Date",
                                     "Time",
                                     "ModelNumber",
                                     "Name",
                                     "PDUStatus",
                                     "CircuitAMax",
                                     "CircuitALoading",
                                     "CircuitAThreshold",
                                     "CircuitBMax",
                                     "CircuitBLoading",
                                     "CircuitBThreshold",
                                     "HumidityStatus",
                                     "TempEnable",
                                     "TempStatus",
                                     "TempLoading",
                                     "TempThreshold",
                                     "HumidityLoading",
                                     "HumidityThreshold"};
    return columns;
}

const QStringList &dailyEventLogColumns()
{
    static const QStringList columns{"Date", "Time", "Event", "Description"};
    return columns;
}

// An empty value keeps its place: "a", "" and "b" give two separators in a row between a and b. An
// empty list gives an empty line.
QString dailyPDULogLine(const QStringList &values)
{
    QString line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += DailyLogSeparator;
        line += fieldText(values.at(i));
    }
    return line;
}

// Four values give four separators, so splitting such a line yields a fifth, empty field after the
// last value.
QString dailyEventLogLine(const QStringList &values)
{
    QString line;
    for (const QString &value : values)
        line += fieldText(value) + DailyLogSeparator;
    return line;
}

} // namespace corvantis
