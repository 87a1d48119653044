/*
 * Turns device records into table rows and composes the SQL that selects, inserts, updates and
 * deletes them. A factory copies a record's fields by name into a hash, adds the keys of the
 * devices above it, and the constructor checks that no column lacks a value. The statements are
 * only composed here, not run: table and column names are quoted into the text, while values
 * travel beside it in the order of their '?' marks. The setters for defaults and placeholders work
 * on the records, not on rows.
 */
#include "database/DeviceRow.h"

#include "database/core/DatabaseError.h"
#include "database/core/SchemaStatements.h"
#include "platform/TextFormats.h"

namespace corvantis {

namespace {

const QString kLastDateModified = QStringLiteral("LastDateModified");

// The records' fields by name, `count` of them from the first, into `values`.
template<typename Record, typename Fields>
void collectFields(QHash<QString, QString> &values, const Record &record, const Fields &fields, int count)
{
    // Only the first count fields are taken, so the fields that a table stores must stand at the
    // front of the record's list.
    for (int i = 0; i < count; ++i)
        values.insert(QLatin1String(fields[i].name), record.*fields[i].member);
}

// Returns a reference into the record, so the caller can assign through it. An unknown name throws
// instead of being dropped unnoticed.
template<typename Record, typename Fields>
QString &fieldByName(Record &record, const Fields &fields, const QString &name)
{
    for (const auto &f : fields) {
        if (name == QLatin1String(f.name))
            return record.*f.member;
    }
    throw DatabaseError(QStringLiteral("the record holds no field \"%1\"").arg(name));
}

using NamedValues = QList<std::pair<QString, QString>>;

void setPDUFields(PDURecord &pdu, const NamedValues &values)
{
    for (const auto &[name, value] : values)
        fieldByName(pdu, PDURecord::Fields, name) = value;
}

// Columns that identify a device row, with the highest key each may hold.
int highestKey(const QString &column)
{
    // A table whose primary key has another column needs an entry here before requireLoadableKeys
    // can accept its rows.
    if (column == QLatin1String("PDUGroup"))
        return GroupCount;
    if (column == QLatin1String("DeviceLevel"))
        return PDUCount;
    if (column == QLatin1String("OutletID"))
        return OutletCount;
    throw DatabaseError(QStringLiteral("\"%1\" is no key of a device table").arg(column));
}

// Appends to values, so the values of marks standing earlier in the statement must already be in
// it. Without keys there is no WHERE clause, and the statement then covers the whole table.
QString whereClause(const NamedValues &keys, QStringList &values)
{
    QStringList conditions;
    for (const auto &[column, value] : keys) {
        conditions.append(quoteIdentifier(column) + QLatin1String(" = ?"));
        values.append(value);
    }
    return conditions.isEmpty() ? QString() : QLatin1String(" WHERE ") + conditions.join(QLatin1String(" AND "));
}

} // namespace

QString modificationStamp(const QDateTime &when) { return platform::stampText(when); }

// Turns a key counted from 1 into an index counted from 0: "07" and "7" both give 6. A number too
// large for a short, such as "40000", is reported as not being a number.
int entryOfKey(const QString &key, int count, const QString &column)
{
    bool ok = false;
    const int number = key.toShort(&ok);
    if (!ok)
        throw DatabaseError(QStringLiteral("%1 \"%2\" is not a number").arg(column, key));
    if (number < 1 || number > count)
        throw DatabaseError(QStringLiteral("%1 \"%2\" lies outside 1 to %3").arg(column, key).arg(count));
    return number - 1;
}

// Stricter than entryOfKey: "01" passes, while "1", "001", "+1" and "00" do not. Testing for ASCII
// digits first means that toInt cannot fail.
bool isTwoDigitKey(const QString &key, int highest)
{
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    if (key.size() != 2 || !digit(key.at(0)) || !digit(key.at(1)))
        return false;
    const int n = key.toInt();
    return n >= 1 && n <= highest;
}

// Only the table's address is kept, so the table must outlive the row. Values without a matching
// column may stay in the hash; no statement picks them up.
DeviceRow::DeviceRow(const SchemaTable &table, QHash<QString, QString> values)
    : m_table(&table)
    , m_values(std::move(values))
{
    // After this check a lookup by column name cannot quietly give a null text for a missing
    // field.
    for (const SchemaColumn &c : table.columns) {
        if (!m_values.contains(c.name))
            throw DatabaseError(QStringLiteral("no record field for column \"%1\" of %2").arg(c.name, table.name));
    }
}

DeviceRow DeviceRow::connection(const ConnectionRecord &connection)
{
    QHash<QString, QString> values;
    collectFields(values, connection, ConnectionRecord::StoredFields, ConnectionRecord::StoredFieldCount);
    return DeviceRow(schemaTable(QStringLiteral("tb_Connection")), std::move(values));
}

DeviceRow DeviceRow::ipDongle(const ConnectionRecord &connection, const IPDongleRecord &dongle)
{
    QHash<QString, QString> values;
    collectFields(values, dongle, IPDongleRecord::Fields, IPDongleRecord::FieldCount);
    // Replaces any group the dongle's own fields brought along, so the row always belongs to the
    // connection passed in.
    values.insert(QStringLiteral("PDUGroup"), connection.PDUGroup);
    return DeviceRow(schemaTable(QStringLiteral("tb_IPDongle")), std::move(values));
}

DeviceRow DeviceRow::pdu(const ConnectionRecord &connection, const PDURecord &pdu)
{
    QHash<QString, QString> values;
    // StoredFieldCount, not the full count, leaves out the record fields that have no place in the
    // table.
    collectFields(values, pdu, PDURecord::Fields, PDURecord::StoredFieldCount);
    values.insert(QStringLiteral("PDUGroup"), connection.PDUGroup);
    return DeviceRow(schemaTable(QStringLiteral("tb_PDU")), std::move(values));
}

DeviceRow DeviceRow::outlet(const ConnectionRecord &connection, const PDURecord &pdu, const OutletRecord &outlet)
{
    QHash<QString, QString> values;
    collectFields(values, outlet, OutletRecord::Fields, OutletRecord::FieldCount);
    // Group and level come from the parents, so an outlet is filed under the PDU it is passed
    // with.
    values.insert(QStringLiteral("PDUGroup"), connection.PDUGroup);
    values.insert(QStringLiteral("DeviceLevel"), pdu.DeviceLevel);
    return DeviceRow(schemaTable(QStringLiteral("tb_Outlet")), std::move(values));
}

// An unknown column is refused because its value would never reach a statement. Changing a key
// column changes which row a later update addresses.
void DeviceRow::setValue(const QString &column, const QString &value)
{
    if (m_table->columnIndex(column) < 0)
        throw DatabaseError(QStringLiteral("%1 has no column \"%2\"").arg(m_table->name, column));
    m_values.insert(column, value);
}

// Only the first fieldNumber names of the list are written. With 0 the statement still sets
// LastDateModified.
ComposedStatement DeviceRow::update(const QStringList &fieldList, int fieldNumber, const QDateTime &when) const
{
    if (fieldNumber > fieldList.size())
        throw DatabaseError(
            QStringLiteral("the field list holds %1 names, not %2").arg(fieldList.size()).arg(fieldNumber));

    ComposedStatement statement;
    QStringList assignments;
    for (int i = 0; i < fieldNumber; ++i) {
        const QString &name = fieldList.at(i);
        if (m_table->columnIndex(name) < 0) {
            throw DatabaseError(
                QStringLiteral("%1 has no column \"%2\"; nothing written").arg(m_table->name, name.left(64)));
        }
        // Key columns select the row and are not rewritten. LastDateModified is added once below,
        // and naming it twice in one SET would make the database refuse the statement. A list of
        // "Location" and a key column thus gives SET "Location" = ?, "LastDateModified" = ?.
        if (name == kLastDateModified || m_table->primaryKey.contains(name))
            continue;
        assignments.append(quoteIdentifier(name) + QLatin1String(" = ?"));
        statement.values.append(m_values.value(name));
    }
    assignments.append(quoteIdentifier(kLastDateModified) + QLatin1String(" = ?"));
    statement.values.append(modificationStamp(when));

    NamedValues keys;
    for (const QString &key : m_table->primaryKey)
        keys.append({key, m_values.value(key)});
    // The SET values are already in the list, so whereClause puts the key values behind them, in
    // the order of the marks.
    statement.sql = QLatin1String("UPDATE ") + quoteIdentifier(m_table->name) + QLatin1String(" SET ")
        + assignments.join(QLatin1String(", ")) + whereClause(keys, statement.values);
    return statement;
}

ComposedStatement DeviceRow::insert(const QDateTime &when) const
{
    ComposedStatement statement;
    QStringList columns;
    QStringList marks;
    const QString stamp = modificationStamp(when);
    for (const SchemaColumn &c : m_table->columns) {
        columns.append(quoteIdentifier(c.name));
        marks.append(QStringLiteral("?"));
        // The time passed in replaces whatever LastDateModified the record carried.
        statement.values.append(c.name == kLastDateModified ? stamp : m_values.value(c.name));
    }
    statement.sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quoteIdentifier(m_table->name), columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    return statement;
}

// insert does not call this itself, so a caller that wants the keys checked has to do so first. It
// throws at the first key that is not two digits within its range, and the message quotes at most
// 16 characters of it.
void DeviceRow::requireLoadableKeys() const
{
    for (const QString &key : m_table->primaryKey) {
        const QString value = m_values.value(key);
        if (!isTwoDigitKey(value, highestKey(key))) {
            throw DatabaseError(QStringLiteral("no %1 row inserted: %2 \"%3\" is not \"01\" to \"%4\"")
                                    .arg(m_table->name, key, value.left(16))
                                    .arg(platform::twoDigits(highestKey(key))));
        }
    }
}

// Empty keys select every row.
ComposedStatement selectStatement(const QString &table, const QStringList &columns, const NamedValues &keys,
                                  const QString &orderColumn)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted.append(quoteIdentifier(c));
    ComposedStatement statement;
    statement.sql = QLatin1String("SELECT ") + quoted.join(QLatin1String(", ")) + QLatin1String(" FROM ")
        + quoteIdentifier(table) + whereClause(keys, statement.values) + QLatin1String(" ORDER BY ")
        + quoteIdentifier(orderColumn);
    return statement;
}

// Empty keys delete every row of the table, so a caller meaning one device must pass all of its
// keys.
ComposedStatement deleteStatement(const QString &table, const NamedValues &keys)
{
    ComposedStatement statement;
    statement.sql = QLatin1String("DELETE FROM ") + quoteIdentifier(table) + whereClause(keys, statement.values);
    return statement;
}

// Sets just the fields listed and leaves the others as the caller filled them.
void setNewPDUDefaults(PDURecord &pdu)
{
    static const QString dash = QStringLiteral("-");
    static const NamedValues defaults{
        {"HumidityStatus", "0"},     {"TempEnable", "0"},       {"CriticalEvent", "0"},      {"LinkageCheck", "1"},
        {"ControlTime", ""},         {"TempUnit", dash},        {"TempStatus", dash},        {"TempMax", dash},
        {"TempLoading", dash},       {"TempThreshold", dash},   {"HumidityMax", dash},       {"HumidityLoading", dash},
        {"HumidityThreshold", dash}, {"CircuitAkWh", dash},     {"CircuitBkWh", dash},       {"CircuitCStatus", dash},
        {"CircuitCMax", dash},       {"CircuitCLoading", dash}, {"CircuitCThreshold", dash}, {"CircuitCkWh", dash},
    };
    setPDUFields(pdu, defaults);
}

void setNewOutletDefaults(OutletRecord &outlet)
{
    // Pads the ID to two digits: "5" becomes "005" and then "05", and "12" stays "12". OutletID
    // must therefore be set before this is called.
    outlet.OutletName = QLatin1String("DeviceName_") + (QLatin1String("00") + outlet.OutletID).right(2);
    const QString dash = QStringLiteral("-");
    outlet.OutletMax = dash;
    outlet.OutletLoading = dash;
    outlet.OutletThreshold = dash;
    outlet.OutletkWh = dash;
}

namespace {

// In the column order of the reset's update.
const NamedValues &disconnectedPlaceholders()
{
    static const NamedValues placeholders{
        {"PDUStatus", "0"},           {"CircuitAStatus", "0"},    {"CircuitALoading", "---"},
        {"CircuitAThreshold", "---"}, {"CircuitBStatus", "0"},    {"CircuitBLoading", "---"},
        {"CircuitBThreshold", "---"}, {"isAlive", "0"},           {"TempStatus", "-"},
        {"TempLoading", "----"},      {"HumidityLoading", "---"}, {"TempThreshold", "----"},
        {"HumidityThreshold", "---"},
    };
    return placeholders;
}

} // namespace

void setDisconnectedPlaceholders(PDURecord &pdu) { setPDUFields(pdu, disconnectedPlaceholders()); }

// The names are taken from the placeholder list itself, so the columns named for the update and
// the fields set in the record cannot drift apart. The list is built once, at the first call.
const QStringList &disconnectedColumns()
{
    static const QStringList columns = [] {
        QStringList names;
        for (const auto &entry : disconnectedPlaceholders())
            names.append(entry.first);
        return names;
    }();
    return columns;
}

} // namespace corvantis
