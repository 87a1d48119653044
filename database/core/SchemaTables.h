#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvantis {

// Every column of the schema is VARCHAR(width) NOT NULL.
struct SchemaColumn {
    QString name;
    int width = 0;
};

struct SchemaForeignKey {
    QStringList columns;
    QString referencedTable;
    QStringList referencedColumns;
};

struct SchemaIndex {
    QString name;
    QStringList columns;
};

struct SchemaTable {
    QString name;
    QList<SchemaColumn> columns; // in the order of creation and of every insertion
    QStringList primaryKey;
    std::optional<SchemaForeignKey> foreignKey;
    QList<SchemaIndex> indexes; // beyond the primary key
    QList<QStringList> defaultRows; // each in column order, inserted in this order

    // Position of a column, -1 when the table has none of that name.
    qsizetype columnIndex(const QString &column) const;
    // Width of a column (its VARCHAR length), 0 when the table has none of
    // that name.
    int columnWidth(const QString &column) const;
    QStringList columnNames() const;
};

enum class GroupLogTable { Log, SYSLog, TempLog };

// True for the group keys "01" to "15", the only texts from which a group
// table's name may be built.
bool isGroupKey(const QString &groupKey);
// The key of group number 1 to 15 ("01" to "15"); throws DatabaseError
// outside that range.
QString groupKey(int groupNumber);
// "tb_PDUGroup" + key + "Log" | "SYSLog" | "TempLog"; throws DatabaseError
// when the key is not "01" to "15", so no statement is ever composed from
// anything else.
QString groupLogTableName(const QString &groupKey, GroupLogTable kind);

// All 64 tables of the service's database in the order of creation: the
// fixed tables, with the three log tables of each group 01 to 15 between
// tb_PastLog and tb_MailList. The default rows carry the given digest as
// the administrator's password and every group's command password.
QList<SchemaTable> schemaTables(const QString &administratorPasswordDigest);
// The same with the installed default digest, built once. Later code reads
// column lists from here.
const QList<SchemaTable> &schemaTables();
// One table of schemaTables() by name; throws DatabaseError for a name that
// is not in the schema.
const SchemaTable &schemaTable(const QString &name);

} // namespace corvantis
