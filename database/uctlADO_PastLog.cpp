#include "database/uctlADO.h"

#include "database/IndexCheck.h"

#include "database/DailyLogFiles.h"
#include "database/core/DatabaseError.h"
#include "database/core/DatabaseLogging.h"
#include "device_link/IPDongleTable.h"
#include "database/PDULogCSVFile.h"
#include "database/PastLogPeriod.h"
#include "database/PastLogTable.h"
#include "database/core/SchemaStatements.h"
#include "database/core/SchemaTables.h"
#include "database/SettingsCache.h"
#include "device_link/mFileControl.h"
#include "database/mGSbin.h"
#include "device_link/mGStxt.h"
#include "device_link/mTimeCount.h"

#include <QFileInfo>

#include <functional>

// The past-log views of the web front end and the CSV export, both refilled
// from the daily log files rather than from the log tables, which keep only
// their newest rows.

namespace corvantis {

namespace {

// Rows of one statement: at most 200, so that no statement grows with the
// file; each chunk goes in as one array per column.
constexpr qsizetype ViewInsertChunk = 200;

const QString SystemLogView = QStringLiteral("tb_SYSTempLog");

PastLogRecord pastLogEntry(qint16 index)
{
    checkIndex(index, PastLogCount, "past-log");
    return PastLogTable[std::size_t(index)];
}

PastLogPeriod checkedPeriod(const QString &fromYear, const QString &fromMonth, const QString &fromDate,
                            const QString &toYear, const QString &toMonth, const QString &toDate)
{
    const std::optional<PastLogPeriod> period = pastLogPeriod(fromYear, fromMonth, fromDate, toYear, toMonth, toDate);
    if (!period) {
        throw DatabaseError(QStringLiteral("the past-log period %1/%2/%3 to %4/%5/%6 is not two real dates")
                                .arg(fromYear, fromMonth, fromDate, toYear, toMonth, toDate));
    }
    return *period;
}

PastLogPeriod checkedPeriod(const PastLogRecord &entry)
{
    return checkedPeriod(entry.fromYear, entry.fromMonth, entry.fromDate, entry.toYear, entry.toMonth, entry.toDate);
}

// Marks a view as being refilled for as long as the reload or export runs.
class ViewInUse {
public:
    ViewInUse(QStringList &busy, const QString &table)
        : m_busy(busy)
        , m_table(table)
    {
        if (m_busy.contains(table))
            throw DatabaseError(QStringLiteral("%1 is being refilled already").arg(table));
        m_busy.append(table);
    }
    ~ViewInUse() { m_busy.removeOne(m_table); }
    ViewInUse(const ViewInUse &) = delete;
    ViewInUse &operator=(const ViewInUse &) = delete;

private:
    QStringList &m_busy;
    QString m_table;
};

void emptyView(uctlADO &ado, const QString &table)
{
    ado.runStatement(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(table)));
}

// One statement per chunk, each column bound as one array of its values:
// fourteen parameters rather than one per value, which the driver would
// convert and send one by one.
void insertViewRows(uctlADO &ado, const SchemaTable &view, const LogFileRecords &rows)
{
    const qsizetype width = view.columns.size();
    QStringList arrays;
    for (qsizetype c = 0; c < width; ++c)
        arrays << QStringLiteral("CAST(? AS TEXT[])");
    const QString sql = QStringLiteral("INSERT INTO %1 SELECT * FROM unnest(%2)")
                            .arg(quoteIdentifier(view.name), arrays.join(QLatin1String(", ")));
    for (qsizetype first = 0; first < rows.size(); first += ViewInsertChunk) {
        const qsizetype count = qMin(ViewInsertChunk, rows.size() - first);
        QStringList values(width);
        for (qsizetype i = first; i < first + count; ++i) {
            const QStringList &row = rows.at(i);
            if (row.size() != width)
                throw DatabaseError(QStringLiteral("a row of %1 values for %2").arg(row.size()).arg(view.name));
            for (qsizetype c = 0; c < width; ++c) {
                if (i == first)
                    values[c].reserve(count * (row.at(c).size() + 4) + 2);
                appendArrayElement(values[c], row.at(c));
            }
        }
        for (QString &array : values)
            array += QLatin1Char('}');
        // A chunk run twice would show its rows twice; the next reload
        // fills the view anew.
        ado.runStatementOnce(sql, values);
    }
}

// The days of the period that have a file, oldest first: one listing of the
// branch's day folders, then each day's file looked for.
QList<QDate> daysWithFile(const QString &branch, const PastLogPeriod &period,
                          const std::function<QString(const QDate &)> &dayFile)
{
    QList<QDate> days;
    for (const QDate &day : dailyLogDays(branch, period.from, period.to)) {
        if (QFileInfo::exists(dayFile(day)))
            days.append(day);
    }
    return days;
}

void logStopped(const QString &what) { qCInfo(lcDatabase).noquote() << what << "stopped, as the program is closing"; }

// Empties the view and fills it with the records of each day's file, oldest
// day first, keys running on from file to file. Without a file to read the
// view is only emptied.
void reloadView(uctlADO &ado, const QString &table, const PastLogPeriod &period, const QString &branch,
                const std::function<QString(const QDate &)> &dayFile, const QString &mode, const bool &stopped)
{
    const SchemaTable &view = schemaTable(table);
    emptyView(ado, table);
    if (!dayFile)
        return;
    qint32 key = 0;
    for (const QDate &day : daysWithFile(branch, period, dayFile)) {
        if (stopped) {
            logStopped(QStringLiteral("the refill of ") + table);
            return;
        }
        insertViewRows(ado, view, toReadLogTxtFile(dayFile(day), key, mode));
        toDelayMS(0);
    }
}

} // namespace

void uctlADO::toLoadPastLog(qint16 M_PDUGroupIdx)
{
    // A copy: a request handled during a yield may store a new period.
    const PastLogRecord entry = pastLogEntry(M_PDUGroupIdx);
    const QString table = groupLogTableName(entry.PDUGroup, GroupLogTable::TempLog);
    const PastLogPeriod period = checkedPeriod(entry);
    const QString root = dailyLogRoot(backupFolder());

    std::function<QString(const QDate &)> dayFile;
    QString branch;
    QString mode;
    if (entry.Type == ReadPDULogRows) {
        if (!isPDULevelKey(entry.Par))
            throw DatabaseError(QStringLiteral("the past-log level \"%1\" is not 01 to 16").arg(entry.Par));
        dayFile = [&](const QDate &day) { return dailyPDULogFile(root, entry.PDUGroup, day, entry.Par); };
        branch = dailyPDULogBranch(root, entry.PDUGroup);
        mode = ReadPDULogRows;
    } else if (entry.Type == ReadEventLogRows) {
        dayFile = [&](const QDate &day) { return dailyEventLogFile(root, entry.PDUGroup, day); };
        branch = dailyEventLogBranch(root, entry.PDUGroup);
        mode = ReadEventLogRows;
    }

    const ViewInUse inUse(m_pastLogViewsBusy, table);
    reloadView(*this, table, period, branch, dayFile, mode, m_pastLogsStopped);
}

void uctlADO::toLoadLogPastLog()
{
    const SettingsCacheRecord::SYSLogPastLogFields range = SettingsCache.SYSLogPastLog;
    const PastLogPeriod period =
        checkedPeriod(range.fromYear, range.fromMonth, range.fromDate, range.toYear, range.toMonth, range.toDate);
    const QString root = dailyLogRoot(backupFolder());

    const ViewInUse inUse(m_pastLogViewsBusy, SystemLogView);
    reloadView(
        *this, SystemLogView, period, dailySystemLogBranch(root),
        [&](const QDate &day) { return dailySystemLogFile(root, day); }, ReadSystemLogRows, m_pastLogsStopped);
}

void uctlADO::toExportPDULog_CSVLog(qint16 M_PDUGroupIdx, QString *M_FileName)
{
    if (M_FileName)
        M_FileName->clear();
    const PastLogRecord entry = pastLogEntry(M_PDUGroupIdx);
    const QString table = groupLogTableName(entry.PDUGroup, GroupLogTable::TempLog);
    const PastLogPeriod period = checkedPeriod(entry);
    const QString root = dailyLogRoot(backupFolder());

    const ViewInUse inUse(m_pastLogViewsBusy, table);
    emptyView(*this, table);

    if (m_WWWPath.isEmpty()) {
        qCWarning(lcDatabase) << "no web root is set; the CSV export writes no files";
        return;
    }
    // One date for all 16 files, so that an export running over midnight
    // still lands in one folder.
    const QDate today = clock().today();
    const QString folder = m_WWWPath + QLatin1Char('/') + pduLogCSVFolder(today) + QLatin1Char('/');

    // The day folders of all 16 levels, listed once.
    const QList<QDate> days = dailyLogDays(dailyPDULogBranch(root, entry.PDUGroup), period.from, period.to);
    QStringList names;
    for (int level = 1; level <= PDUCount; ++level) {
        const QString levelKey = pduLevelKey(level);
        const QString fileName = pduLogCSVFileName(entry.PDUGroup, levelKey, period.from, period.to);
        names.append(pduLogCSVWebName(today, fileName));

        QStringList lines;
        lines.reserve(PDULogCSVMaxLines);
        lines.append(pduLogCSVHeader());
        bool cut = false;
        qint32 counter = 0;
        for (auto day = days.crbegin(); day != days.crend(); ++day) {
            if (m_pastLogsStopped)
                break;
            const QString path = dailyPDULogFile(root, entry.PDUGroup, *day, levelKey);
            if (!QFileInfo::exists(path))
                continue;
            // Past the file's limit the oldest readings stay out, unread.
            if (lines.size() >= PDULogCSVMaxLines) {
                cut = true;
                break;
            }
            const LogFileRecords records = toReadLogTxtFile(path, counter, ReadPDULogCSVLines);
            const qsizetype room = PDULogCSVMaxLines - lines.size();
            cut = cut || records.size() > room;
            for (qsizetype i = 0; i < qMin(room, records.size()); ++i)
                lines.append(records.at(i).at(0));
            toDelayMS(0);
        }
        // Names of an export cut short would show files that miss levels.
        if (m_pastLogsStopped) {
            logStopped(QStringLiteral("the CSV export of ") + table);
            return;
        }
        if (cut)
            qCInfo(lcDatabase) << "CSV export of level" << levelKey << "cut at" << PDULogCSVMaxLines << "lines";

        toCreateFolder(folder);
        if (!toSetTXTLines(folder + fileName, lines, false)) {
            // Names of files that are not there would only show the user a
            // broken link; the front end shows no export instead.
            qCWarning(lcDatabase) << "could not write the CSV export" << folder + fileName;
            return;
        }
    }
    if (M_FileName)
        *M_FileName = names.join(QChar(31));
}

} // namespace corvantis
