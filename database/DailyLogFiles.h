#pragma once

#include <QChar>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The daily log text files: where each lies below the backup folder and how
// its lines read. Written by the daily exports, read back by the past-log
// reloads and the CSV export.
namespace corvantis {

// Separates the fields of every line.
inline constexpr QChar DailyLogSeparator{28};

// The only line of a file for a day without rows.
QString dailyLogNoDataLine();

// The root of the tree: the backup folder, with single backslashes as
// backupFolder() gives it, followed by "VoltmereDataBackup/". The folder is
// used as it stands: without a final separator the root is glued to its
// last name.
QString dailyLogRoot(const QString &backupFolder);

// The branches of the tree, each holding one folder per day as
// "Year_YYYY/Month_MM/Date_DD/" with that day's file in it.
QString dailyPDULogBranch(const QString &root, const QString &groupKey);
QString dailyEventLogBranch(const QString &root, const QString &groupKey);
QString dailySystemLogBranch(const QString &root);

// The days from `from` to `to`, oldest first, that have a day folder in the
// branch: the folders are listed once, so a period of years costs the days
// that were recorded rather than every calendar day. A folder counts only
// under the exact name the file paths below give its day; none when from
// lies after to.
QList<QDate> dailyLogDays(const QString &branch, const QDate &from, const QDate &to);

// root + "PDU_Group_GG/PDULog/Year_YYYY/Month_MM/Date_DD/Level_LL.txt"
QString dailyPDULogFile(const QString &root, const QString &groupKey, const QDate &day, const QString &level);
// root + "PDU_Group_GG/IP_dongle_event/Year_YYYY/Month_MM/Date_DD/EVENT.txt"
QString dailyEventLogFile(const QString &root, const QString &groupKey, const QDate &day);
// root + "SYSLog/Year_YYYY/Month_MM/Date_DD/SYSTEM.txt"
QString dailySystemLogFile(const QString &root, const QDate &day);

// The 18 reading-log columns of a reading line, in line order.
const QStringList &dailyPDULogColumns();
// The 4 columns of an event or system line, in line order.
const QStringList &dailyEventLogColumns();

// A reading line: the values joined by the separator, none after the last.
QString dailyPDULogLine(const QStringList &values);
// An event or system line: each value followed by the separator.
QString dailyEventLogLine(const QStringList &values);

} // namespace corvantis
