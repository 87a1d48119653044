#include "database/uctlADO.h"

#include "database/IndexCheck.h"

#include "device_link/ConnectionTable.h"
#include "database/core/DatabaseError.h"
#include "database/core/DatabaseLogging.h"
#include "device_link/IPDongleTable.h"
#include "database/LogEventCodes.h"
#include "database/LogIndex.h"
#include "database/core/SchemaStatements.h"
#include "database/core/SchemaTables.h"
#include "platform/TextChecks.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

// The three log writers. Each reads the clock once, keeps its table (a level
// of it, for the reading log) to the newest LogCap rows and inserts the new
// one under a free LogIndex, so no table ever holds more than LogCap + 1 rows
// after a write.

namespace corvantis {

namespace {

constexpr int LogCap = 5000;
const QString SystemLogTable = QStringLiteral("tb_SYSLog");

// The level whose rows a reading log's trimming counts; the other logs trim
// the whole table.
using LogLevel = std::optional<QString>;

// The group's key as ConnectionTable holds it names its tables; a key that
// is not "01" to "15" fails before any statement.
QString groupTable(int groupIdx, GroupLogTable kind)
{
    checkIndex(groupIdx, GroupCount, "group");
    return groupLogTableName(ConnectionTable[std::size_t(groupIdx)].PDUGroup, kind);
}

// Deletes the oldest rows (of the level) beyond the newest LogCap, oldest by
// Date and Time. The count and the delete go to the server as one statement:
// the time-log timer runs this for every PDU every minute on the main thread.
void keepLogCap(uctlADO &ado, const QString &table, const LogLevel &level)
{
    const QString name = quoteIdentifier(table);
    const QString where = level ? QStringLiteral(" WHERE \"DeviceLevel\" = ?") : QString();
    // ARRAY(...) keeps the planner on the key index for the outer delete.
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE \"LogIndex\" = ANY (ARRAY("
                                       "SELECT \"LogIndex\" FROM %1%2 ORDER BY \"Date\", \"Time\" "
                                       "LIMIT GREATEST((SELECT COUNT(*) FROM %1%2) - CAST(? AS INTEGER), 0)))")
                            .arg(name, where);
    QStringList values;
    if (level)
        values << *level << *level;
    ado.runStatement(sql, values << QString::number(LogCap));
}

// Inserts the row (every column after the key, in table order) under a new
// LogIndex of the moment, drawing again while the table holds the key: the
// insert itself tells a taken key, so a row costs no separate read.
QString insertLogRow(uctlADO &ado, const QString &table, const QDateTime &moment, const QStringList &values,
                     bool keepPrepared = false)
{
    const QStringList columns = schemaTable(table).columnNames();
    QStringList names;
    for (const QString &column : columns)
        names.append(quoteIdentifier(column));
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (\"LogIndex\") DO NOTHING")
                            .arg(quoteIdentifier(table), names.join(QLatin1String(", ")),
                                 QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", ")));
    if (keepPrepared)
        ado.keepPreparedStatement(sql);
    const QStringList stamp{moment.toString(QStringLiteral("yyyy/MM/dd")), moment.toString(QStringLiteral("HH:mm:ss"))};
    // A second run after a lost reply would find its own row under the key
    // and draw another: the check finds the row written by the first run.
    return freeLogIndex(moment, [&](const QString &key) {
        const QStringList row = QStringList{key} + stamp + values;
        return ado.runStatement(sql, row, ado.rowStoredCheck(table, columns, row)).rowsAffected == 0;
    });
}

// The PDURecord field behind each reading-log column after the key and the
// stamps, found by name so the table's column order decides the row.
QList<QString PDURecord::*> readingFields(const QString &table)
{
    QHash<QString, QString PDURecord::*> byName;
    for (const PDURecord::Field &field : PDURecord::Fields)
        byName.insert(QString::fromLatin1(field.name), field.member);
    QList<QString PDURecord::*> fields;
    const QStringList columns = schemaTable(table).columnNames();
    for (qsizetype i = 3; i < columns.size(); ++i) {
        const auto member = byName.value(columns.at(i));
        if (!member)
            throw DatabaseError(QStringLiteral("no PDU field for the column \"%1\"").arg(columns.at(i)));
        fields.append(member);
    }
    return fields;
}

} // namespace

void uctlADO::toSETSYSLog(GroupEvent M_EventNumber, const QString &M_UserID, qint16 M_IPDongleIdx, qint16 M_PDUIdx,
                          qint16 M_OutletIdx, const QString &M_ExData, const QDateTime &M_Moment)
{
    const QDateTime moment = M_Moment.isNull() ? clock().now() : M_Moment;
    const QString table = groupTable(M_IPDongleIdx, GroupLogTable::SYSLog);
    keepLogCap(*this, table, std::nullopt);

    const std::optional<GroupEventUse> use = groupEventUse(M_EventNumber);
    if (!use)
        return;
    const IPDongleRecord &dongle = IPDongleTable[std::size_t(M_IPDongleIdx)];
    GroupEventSubject subject;
    subject.group = ConnectionTable[std::size_t(M_IPDongleIdx)].PDUGroup;
    subject.exData = M_ExData;
    if (use->pdu) {
        checkIndex(M_PDUIdx, PDUCount, "PDU");
        const PDURecord &pdu = dongle.PDUs[std::size_t(M_PDUIdx)];
        subject.level = pdu.DeviceLevel;
        if (use->outlet) {
            checkIndex(M_OutletIdx, OutletCount, "outlet");
            subject.outlet = pdu.Outlets[std::size_t(M_OutletIdx)].OutletID;
        }
    }
    const LogEventText text = *groupEventText(M_EventNumber, M_UserID, subject);
    insertLogRow(*this, table, moment, {text.Event, text.Description});
}

// One reading row as the call that asked for it found the PDU: its table,
// level, moment and values, and the key it went in under.
struct uctlADO::ReadingRow {
    QString table;
    QString level;
    QDateTime moment;
    QStringList values;
    QString key;
};

uctlADO::ReadingRow uctlADO::readingRow(qint16 vIPDongleIdx, qint16 vPDUIdx)
{
    ReadingRow row;
    row.moment = clock().now();
    row.table = groupTable(vIPDongleIdx, GroupLogTable::Log);
    checkIndex(vPDUIdx, PDUCount, "PDU");
    const PDURecord &pdu = IPDongleTable[std::size_t(vIPDongleIdx)].PDUs[std::size_t(vPDUIdx)];
    row.level = pdu.DeviceLevel;
    // Every group's reading log has the same columns.
    static const QList<QString PDURecord::*> fields = readingFields(groupLogTableName(groupKey(1), GroupLogTable::Log));
    row.values.reserve(fields.size());
    for (const auto member : fields)
        row.values.append(pdu.*member);
    return row;
}

// Counts the levels not counted yet in one statement, each through the
// level index as the trim used to.
QHash<QString, int> &uctlADO::readingCounts(const QString &table, const QStringList &levels)
{
    QHash<QString, int> &counts = m_readingCounts[table];
    QString missing;
    for (const QString &level : levels) {
        if (!counts.contains(level))
            appendArrayElement(missing, level);
    }
    if (!missing.isEmpty()) {
        const StatementResult result =
            runStatement(QStringLiteral("SELECT l, (SELECT COUNT(*) FROM %1 WHERE \"DeviceLevel\" = l) "
                                        "FROM unnest(CAST(? AS TEXT[])) AS l")
                             .arg(quoteIdentifier(table)),
                         {missing + QLatin1Char('}')});
        for (const StatementRow &row : result.rows)
            counts.insert(row.text(0), row.text(1).toInt());
    }
    return counts;
}

// Deletes the level's oldest rows beyond the newest LogCap by the count kept
// in memory: counting a level's rows each minute for each PDU cost more than
// all the rest of the minute's writing.
void uctlADO::trimReadingLevel(const QString &table, const QString &level)
{
    int &count = readingCounts(table, {level})[level];
    if (count <= LogCap)
        return;
    const QString name = quoteIdentifier(table);
    // ARRAY(...) keeps the planner on the key index for the outer delete.
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE \"LogIndex\" = ANY (ARRAY("
                                       "SELECT \"LogIndex\" FROM %1 WHERE \"DeviceLevel\" = ? "
                                       "ORDER BY \"Date\", \"Time\" LIMIT CAST(? AS INTEGER)))")
                            .arg(name);
    m_connection.keepPreparedStatement(sql);
    // A second run would delete that many more rows.
    const int excess = count - LogCap;
    const int deleted = runStatementOnce(sql, {level, QString::number(excess)}).rowsAffected;
    if (deleted != excess) {
        // The server held fewer rows than counted: count again next time.
        m_readingCounts.remove(table);
        return;
    }
    count = LogCap;
}

// The rows of one group's minute with two statements in all, each level's
// columns and trims bound as arrays: one delete of every level's excess, then
// one insert of every row. Each level has one row here, so deleting first
// removes exactly the rows that each row's own trim would have removed.
void uctlADO::writeReadingRows(const QList<ReadingRow *> &rows)
{
    const QString &table = rows.first()->table;
    const QString name = quoteIdentifier(table);
    QStringList rowLevels;
    for (const ReadingRow *row : rows)
        rowLevels << row->level;
    QHash<QString, int> &counts = readingCounts(table, rowLevels);

    QString levels, excesses;
    int excess = 0;
    for (const ReadingRow *row : rows) {
        const int count = counts.value(row->level);
        if (count > LogCap) {
            appendArrayElement(levels, row->level);
            excesses += (excesses.isEmpty() ? QLatin1Char('{') : QLatin1Char(',')) + QString::number(count - LogCap);
            excess += count - LogCap;
        }
    }
    if (excess > 0) {
        const QString sql =
            QStringLiteral("DELETE FROM %1 WHERE \"LogIndex\" = ANY (ARRAY("
                           "SELECT x.\"LogIndex\" FROM unnest(CAST(? AS TEXT[]), CAST(? AS INTEGER[])) "
                           "AS l(level, n) CROSS JOIN LATERAL (SELECT \"LogIndex\" FROM %1 "
                           "WHERE \"DeviceLevel\" = l.level ORDER BY \"Date\", \"Time\" LIMIT l.n) AS x))")
                .arg(name);
        m_connection.keepPreparedStatement(sql);
        if (runStatementOnce(sql, {levels + QLatin1Char('}'), excesses + QLatin1Char('}')}).rowsAffected != excess)
            throw DatabaseError(QStringLiteral("%1 held fewer rows than counted").arg(table));
        for (const ReadingRow *row : rows)
            counts[row->level] = qMin(counts.value(row->level), LogCap);
    }

    const QStringList columns = schemaTable(table).columnNames();
    QStringList names, arrays;
    for (const QString &column : columns) {
        names << quoteIdentifier(column);
        arrays << QStringLiteral("CAST(? AS TEXT[])");
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM unnest(%3) "
                                       "ON CONFLICT (\"LogIndex\") DO NOTHING RETURNING \"LogIndex\"")
                            .arg(name, names.join(QLatin1String(", ")), arrays.join(QLatin1String(", ")));
    m_connection.keepPreparedStatement(sql);
    // A key taken in the table leaves its row out of the insert's answer: that
    // row draws again, as a row on its own would.
    QList<ReadingRow *> pending = rows;
    while (!pending.isEmpty()) {
        QSet<QString> drawn;
        QStringList values(columns.size());
        for (ReadingRow *row : pending) {
            do
                row->key = toMakeLogIndex(row->moment);
            while (drawn.contains(row->key));
            drawn.insert(row->key);
            appendArrayElement(values[0], row->key);
            appendArrayElement(values[1], row->moment.toString(QStringLiteral("yyyy/MM/dd")));
            appendArrayElement(values[2], row->moment.toString(QStringLiteral("HH:mm:ss")));
            for (qsizetype i = 0; i < row->values.size(); ++i)
                appendArrayElement(values[i + 3], row->values.at(i));
        }
        for (QString &array : values)
            array += QLatin1Char('}');
        QSet<QString> stored;
        for (const StatementRow &key : runStatementOnce(sql, values).rows)
            stored.insert(key.text(0));
        QList<ReadingRow *> again;
        for (ReadingRow *row : pending) {
            if (stored.contains(row->key))
                ++counts[row->level];
            else
                again.append(row);
        }
        pending = again;
    }
}

void uctlADO::writeReadingRow(ReadingRow &row)
{
    try {
        trimReadingLevel(row.table, row.level);
        row.key = insertLogRow(*this, row.table, row.moment, row.values, true);
        const auto counts = m_readingCounts.find(row.table);
        if (counts != m_readingCounts.end())
            ++(*counts)[row.level];
    } catch (...) {
        m_readingCounts.remove(row.table);
        throw;
    }
}

void uctlADO::toSETTimeLog(qint16 vIPDongleIdx, qint16 vPDUIdx)
{
    ReadingRow row = readingRow(vIPDongleIdx, vPDUIdx);
    writeReadingRow(row);
}

QList<uctlADO::TimeLogFailure> uctlADO::toSETTimeLogs(qint16 vIPDongleIdx, const QList<qint16> &vPDUIdxs)
{
    QList<TimeLogFailure> failures;
    QList<std::pair<qint16, ReadingRow>> rows;
    for (const qint16 pdu : vPDUIdxs) {
        try {
            rows.append({pdu, readingRow(vIPDongleIdx, pdu)});
        } catch (const std::exception &e) {
            failures.append({pdu, QString::fromUtf8(e.what())});
        }
    }
    if (rows.size() > 1 && m_connection.isHeld()) {
        // A whole minute in one transaction: a group's rows cost one commit,
        // not one each.
        bool commitUnknown = false;
        try {
            m_connection.runTransaction(
                [&] {
                    QList<ReadingRow *> batch;
                    QSet<QString> levels;
                    for (auto &[pdu, row] : rows) {
                        batch.append(&row);
                        levels.insert(row.level);
                    }
                    if (levels.size() == batch.size()) {
                        writeReadingRows(batch);
                    } else {
                        // Rows of one level trim in turn, each after the one before went in.
                        for (ReadingRow *row : batch)
                            writeReadingRow(*row);
                    }
                },
                [&] {
                    // The rows went in together or not at all: the last one tells.
                    ReadingRow &last = rows.last().second;
                    const QStringList stored = QStringList{last.key, last.moment.toString(QStringLiteral("yyyy/MM/dd")),
                                                           last.moment.toString(QStringLiteral("HH:mm:ss"))}
                        + last.values;
                    commitUnknown = true;
                    const bool found =
                        m_connection.rowStored(last.table, schemaTable(last.table).columnNames(), stored).has_value();
                    commitUnknown = false;
                    return found;
                });
            return failures;
        } catch (const std::exception &e) {
            m_readingCounts.remove(rows.first().second.table);
            if (commitUnknown) {
                // Written again, the rows might stand twice.
                for (const auto &[pdu, row] : rows)
                    failures.append({pdu, QString::fromUtf8(e.what())});
                return failures;
            }
            // What the transaction trimmed and inserted was rolled back.
            qCInfo(lcDatabase).noquote() << "reading rows of group" << vIPDongleIdx << "written one at a time:"
                                         << platform::logQuoted(QString::fromUtf8(e.what()));
        }
    }
    for (auto &[pdu, row] : rows) {
        try {
            writeReadingRow(row);
        } catch (const std::exception &e) {
            failures.append({pdu, QString::fromUtf8(e.what())});
        }
    }
    return failures;
}

void uctlADO::toSETOverallSYSLog(SystemEvent M_EventNumber, const QString &M_UserID, const QString &M_ExData)
{
    const QDateTime moment = clock().now();
    keepLogCap(*this, SystemLogTable, std::nullopt);
    if (const std::optional<LogEventText> text = systemEventText(M_EventNumber, M_UserID, M_ExData))
        insertLogRow(*this, SystemLogTable, moment, {text->Event, text->Description});
}

} // namespace corvantis
