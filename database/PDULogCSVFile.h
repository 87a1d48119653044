#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The CSV export of a group's reading log for the web front end: one file
// per PDU level, in a dated folder below the web server's document root.
// Every cell is a spreadsheet formula ("=" and a quoted text, or "=" and a
// number) so that dates, times and names keep their form when the file is
// opened, instead of being turned into numbers or dates.
namespace corvantis {

// A file holds the header and at most this many lines in all.
inline constexpr int PDULogCSVMaxLines = 100000;

// ="text", every double quote of the text doubled. A text holding a comma
// or a double quote makes the whole cell a quoted CSV field as well, so that
// the cell is never split at its comma. Control characters (CR and LF among
// them) are written as blanks, in number cells too, so that no value splits
// its line or acts on the screen that shows the file.
QString csvTextCell(const QString &text);
// =number; a "number" that holds a comma or a double quote (a reading that
// was no number) is quoted as a CSV field like a text cell.
QString csvNumberCell(const QString &number);
// The same cells appended to a line that is being built.
void appendCsvTextCell(QString &line, const QString &text);
void appendCsvNumberCell(QString &line, const QString &number);
// The cells joined by ",", nothing after the last.
QString csvLine(const QStringList &cells);

// The first line of every file: the 17 captions as text cells.
QString pduLogCSVHeader();

// "Temp_YYYYMMDD": the folder below the document root of the day's exports.
QString pduLogCSVFolder(const QDate &today);
// "IPDongleGroupGG_LevelLL_YYYYMMDD_YYYYMMDD.csv" for the period from..to.
QString pduLogCSVFileName(const QString &groupKey, const QString &level, const QDate &from, const QDate &to);
// The name as the web front end reads it from the request's Output: the
// folder, a backslash and the file name, relative to the document root.
QString pduLogCSVWebName(const QDate &today, const QString &fileName);

} // namespace corvantis
