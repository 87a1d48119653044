#include "database/uctlADO.h"

#include "database/IndexCheck.h"

#include "device_link/ConnectionTable.h"
#include "database/DatabaseError.h"
#include "device_link/IPDongleTable.h"
#include "database/LogEventCodes.h"
#include "database/LogIndex.h"
#include "database/SchemaStatements.h"
#include "database/SchemaTables.h"

#include <QDateTime>
#include <QHash>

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
void insertLogRow(uctlADO &ado, const QString &table, const QDateTime &moment, const QStringList &values)
{
    const QStringList columns = schemaTable(table).columnNames();
    QStringList names;
    for (const QString &column : columns)
        names.append(quoteIdentifier(column));
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (\"LogIndex\") DO NOTHING")
                            .arg(quoteIdentifier(table), names.join(QLatin1String(", ")),
                                 QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", ")));
    const QStringList stamp{moment.toString(QStringLiteral("yyyy/MM/dd")), moment.toString(QStringLiteral("HH:mm:ss"))};
    // A second run after a lost reply would find its own row under the key
    // and draw another: the check finds the row written by the first run.
    freeLogIndex(moment, [&](const QString &key) {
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

void uctlADO::toSETSYSLog(qint16 M_EventNumber, const QString &M_UserID, qint16 M_IPDongleIdx, qint16 M_PDUIdx,
                          qint16 M_OutletIdx, const QString &M_ExData)
{
    const QDateTime moment = clock().now();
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

void uctlADO::toSETTimeLog(qint16 vIPDongleIdx, qint16 vPDUIdx)
{
    const QDateTime moment = clock().now();
    const QString table = groupTable(vIPDongleIdx, GroupLogTable::Log);
    checkIndex(vPDUIdx, PDUCount, "PDU");
    const PDURecord &pdu = IPDongleTable[std::size_t(vIPDongleIdx)].PDUs[std::size_t(vPDUIdx)];
    keepLogCap(*this, table, pdu.DeviceLevel);

    // Every group's reading log has the same columns.
    static const QList<QString PDURecord::*> fields = readingFields(groupLogTableName(groupKey(1), GroupLogTable::Log));
    QStringList values;
    for (const auto member : fields)
        values.append(pdu.*member);
    insertLogRow(*this, table, moment, values);
}

void uctlADO::toSETOverallSYSLog(qint16 M_EventNumber, const QString &M_UserID, const QString &M_ExData)
{
    const QDateTime moment = clock().now();
    keepLogCap(*this, SystemLogTable, std::nullopt);
    if (const std::optional<LogEventText> text = systemEventText(M_EventNumber, M_UserID, M_ExData))
        insertLogRow(*this, SystemLogTable, moment, {text->Event, text->Description});
}

} // namespace corvantis
