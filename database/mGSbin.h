#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

// Reading the daily log files back (see DailyLogFiles.h for their layout):
// one file at a time, each record turned into what the past-log reloads and
// the CSV export need.
namespace corvantis {

// The modes of toReadLogTxtFile.
// A reading-log file into rows of a group's past-log view (14 values; the
// seven sensor values packed into Description, joined by the character 31).
inline constexpr QLatin1String ReadPDULogRows("0");
// A group event-log file into rows of the group's past-log view (14 values).
inline constexpr QLatin1String ReadEventLogRows("1");
// A system-log file into rows of the system past-log view (5 values).
inline constexpr QLatin1String ReadSystemLogRows("2");
// A reading-log file into CSV lines of the export (one text each).
inline constexpr QLatin1String ReadPDULogCSVLines("3");

// A file holds at most this many lines; a longer one is not read at all.
inline constexpr int MaxDailyLogLines = 100000;

// The records of one file in file order: each the values of one view row in
// the column order of its table, key last (modes "0" to "2"), or a single
// text (mode "3": the CSV line; any other mode: the line as read).
// Empty is the no-data result.
using LogFileRecords = QList<QStringList>;

// Reads the daily log file at path. The record of the k-th line (from 0)
// is keyed counter + k, and counter grows by the number of records, so the
// keys of a period run on without gaps from file to file. Reading stops
// before the first line that contains "No data has been recorded.".
// Returns the no-data result, counter unchanged, when the file is missing or
// unreadable, holds no record, has more than MaxDailyLogLines lines up to
// its stop line, or has a line with too few fields for the mode (a reading
// line needs 18 fields or exactly 11, an event or system line 4): a damaged
// file is left out whole rather than shown in part.
LogFileRecords toReadLogTxtFile(const QString &path, qint32 &counter, const QString &mode);

// The same for the lines of a file already read (platform/TextFile.h).
LogFileRecords toReadLogLines(const QStringList &lines, qint32 &counter, const QString &mode);

} // namespace corvantis
