#pragma once

#include "device_link/ConnectionTable.h"
#include "device_link/IPDongleTable.h"
#include "database/core/SchemaTables.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>

// Statements of the four device tables (tb_Connection, tb_IPDongle, tb_PDU,
// tb_Outlet), composed from the in-memory records. Plain values in, statement
// texts and bound values out: nothing here touches the database. Table and
// column names come only from the schema and the records' own field lists;
// every value is a bound '?'.
namespace corvantis {

struct ComposedStatement {
    QString sql;
    QStringList values;
};

// The modification stamp of the device rows: "YYYY/MM/DD HH:NN:SS", local time.
QString modificationStamp(const QDateTime &when = platform::systemClock().now());

// The in-memory entry that a loaded key names: the key text as a number minus
// one, checked against 0..count-1 ("01" and "1" both name entry 0). Throws
// DatabaseError for a key that is no number or falls outside the table.
int entryOfKey(const QString &key, int count, const QString &column);

// True for "01" up to the two-digit text of `highest`: the keys that every
// reader of the device rows (the loaders, the SNMP agent's lookups) finds.
bool isTwoDigitKey(const QString &key, int highest);

// One row of a device table as the records hold it now: the text of every
// column, the group key always taken from the group's ConnectionRecord.
class DeviceRow {
public:
    static DeviceRow connection(const ConnectionRecord &connection);
    static DeviceRow ipDongle(const ConnectionRecord &connection, const IPDongleRecord &dongle);
    static DeviceRow pdu(const ConnectionRecord &connection, const PDURecord &pdu);
    static DeviceRow outlet(const ConnectionRecord &connection, const PDURecord &pdu, const OutletRecord &outlet);

    const SchemaTable &table() const { return *m_table; }
    QString value(const QString &column) const { return m_values.value(column); }
    // Replaces the text that a column is written with, for a write whose value
    // does not come from the record (an outlet's new name).
    void setValue(const QString &column, const QString &value);

    // UPDATE of the first `fieldNumber` names of `fieldList` and of
    // LastDateModified, in the one row of the record's keys. Names are matched
    // exactly; key columns and LastDateModified are passed over. Throws
    // DatabaseError, composing nothing, when the list is shorter than
    // fieldNumber or names something that is no column of the table: a
    // misspelt name must not look like a write that happened. The stamp is
    // the time `when`.
    ComposedStatement update(const QStringList &fieldList, int fieldNumber,
                             const QDateTime &when = platform::systemClock().now()) const;
    // INSERT of the whole row in the schema's column order, LastDateModified
    // stamped with `when`.
    ComposedStatement insert(const QDateTime &when = platform::systemClock().now()) const;
    // Throws DatabaseError unless every key column holds a two-digit key in
    // its range, so that no row is ever inserted that the start-up load
    // could not place (a keyless row would stop the load of every row after
    // it).
    void requireLoadableKeys() const;

private:
    DeviceRow(const SchemaTable &table, QHash<QString, QString> values);

    const SchemaTable *m_table;
    QHash<QString, QString> m_values;
};

// SELECT of `columns` (record field names) from `table`, rows restricted to
// the given key columns and values, ordered by `orderColumn`.
ComposedStatement selectStatement(const QString &table, const QStringList &columns,
                                  const QList<std::pair<QString, QString>> &keys, const QString &orderColumn);
// DELETE from `table` of the rows whose key columns hold the given values.
ComposedStatement deleteStatement(const QString &table, const QList<std::pair<QString, QString>> &keys);

// What a new PDU or outlet row starts with. Stored into the record before the
// row is inserted, over whatever the caller had set.
void setNewPDUDefaults(PDURecord &pdu);
void setNewOutletDefaults(OutletRecord &outlet);

// The placeholders of a PDU that stopped answering, set in the record; the
// names of the columns they go to.
void setDisconnectedPlaceholders(PDURecord &pdu);
const QStringList &disconnectedColumns();

} // namespace corvantis
