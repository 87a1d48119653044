#include "database/uctlADO.h"

#include "database/DailyLogFiles.h"
#include "database/core/DatabaseError.h"
#include "device_link/IPDongleTable.h"
#include "database/core/SchemaStatements.h"
#include "database/core/SchemaTables.h"
#include "database/SettingsCache.h"
#include "device_link/mFileControl.h"
#include "device_link/mGStxt.h"
#include "device_link/mTimeCount.h"
#include "platform/TextFormats.h"

#include <QDate>

// The daily text exports: one day of every log into its file below the
// backup folder, newest row first.

namespace corvantis {

namespace {

using LineOf = QString (*)(const QStringList &values);

QDate exportDay(const QString &M_Date)
{
    const QDate day = QDate::fromString(M_Date, QStringLiteral("yyyy/M/d"));
    if (!day.isValid())
        throw DatabaseError(QStringLiteral("\"%1\" is not a date").arg(M_Date));
    return day;
}

using platform::twoDigits;

// The day's rows of one table (of one level), newest first.
QString selectDay(const QString &table, const QStringList &columns, bool byLevel)
{
    QStringList names;
    for (const QString &column : columns)
        names << quoteIdentifier(column);
    return QStringLiteral("SELECT %1 FROM %2 WHERE \"Date\" = ?%3 ORDER BY \"Time\" DESC")
        .arg(names.join(QLatin1String(", ")), quoteIdentifier(table),
             byLevel ? QStringLiteral(" AND \"DeviceLevel\" = ?") : QString());
}

// The lines of one file. The day's rows are all read before the first
// yield: handlers that run inside it may use the connection for statements
// of their own, and must find no half-read selection on it.
QStringList dailyLines(uctlADO &ado, const QString &sql, const QStringList &values, LineOf lineOf)
{
    const QList<StatementRow> rows = ado.runStatement(sql, values).rows;
    if (rows.isEmpty())
        return {dailyLogNoDataLine()};
    QStringList lines;
    lines.reserve(rows.size());
    for (const StatementRow &row : rows) {
        QStringList fields;
        for (qsizetype i = 0; i < row.size(); ++i)
            fields << row.text(i);
        lines << lineOf(fields);
        toDelayMS(0);
    }
    return lines;
}

// A file that cannot be written (the backup folder on a missing disk, a
// path through a file) does not stop the export, but the caller learns of
// it so that the day is exported again on the next run. The first reason is
// kept for the caller's one log line: the files of a day are many, and one
// unwritable folder fails them all alike.
bool writeDailyFile(const QString &path, const QStringList &lines, QString *error)
{
    toCreateFolder(path);
    QString reason;
    if (toSetTXTLines(path, lines, false, &reason))
        return true;
    if (error && error->isEmpty())
        *error = reason;
    return false;
}

} // namespace

bool uctlADO::toExportPDULog_TxttLog(const QString &M_Date, QString *error)
{
    const QDate day = exportDay(M_Date);
    const QString root = dailyLogRoot(backupFolder());
    bool written = true;
    for (int group = 1; group <= GroupCount; ++group) {
        const QString key = groupKey(group);
        const QString sql = selectDay(groupLogTableName(key, GroupLogTable::Log), dailyPDULogColumns(), true);
        for (int level = 1; level <= PDUCount; ++level) {
            const QStringList lines = dailyLines(*this, sql, {M_Date, twoDigits(level)}, dailyPDULogLine);
            written &= writeDailyFile(dailyPDULogFile(root, key, day, twoDigits(level)), lines, error);
        }
    }
    return written;
}

bool uctlADO::toExportSysLog_TxttLog(const QString &M_Date, QString *error)
{
    const QDate day = exportDay(M_Date);
    const QString root = dailyLogRoot(backupFolder());
    bool written = true;
    for (int group = 1; group <= GroupCount; ++group) {
        const QString key = groupKey(group);
        const QString sql = selectDay(groupLogTableName(key, GroupLogTable::SYSLog), dailyEventLogColumns(), false);
        written &= writeDailyFile(dailyEventLogFile(root, key, day),
                                  dailyLines(*this, sql, {M_Date}, dailyEventLogLine), error);
    }
    return written;
}

bool uctlADO::toExportOverallSysLog_TxttLog(const QString &M_Date, QString *error)
{
    const QDate day = exportDay(M_Date);
    const QString sql = selectDay(QStringLiteral("tb_SYSLog"), dailyEventLogColumns(), false);
    return writeDailyFile(dailySystemLogFile(dailyLogRoot(backupFolder()), day),
                          dailyLines(*this, sql, {M_Date}, dailyEventLogLine), error);
}

} // namespace corvantis
