/*
 * Turns the table descriptions of SchemaTables into PostgreSQL statements. Names pass through
 * quoteIdentifier() into the text, while row values are left as '?' marks for the caller to bind.
 * A statement from insertDefaultRowsStatement() and the list from defaultRowValues() belong
 * together, as both walk the same rows in the same order.
 */
#include "database/core/SchemaStatements.h"

namespace corvantis {

namespace {
QString quotedList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &n : names)
        quoted.append(quoteIdentifier(n));
    return quoted.join(QLatin1String(", "));
}
} // namespace

QString quoteIdentifier(const QString &name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

void appendArrayElement(QString &array, const QString &text)
{
    // An empty array text marks the first element, so the caller starts with an empty string; if
    // nothing is added, there is no opening brace either.
    array += array.isEmpty() ? QLatin1Char('{') : QLatin1Char(',');
    array += QLatin1Char('"');
    // Runs without a character to escape go in whole.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            array += QStringView(text).sliced(start, i - start);
            array += QLatin1Char('\\');
            // The run restarts at the escaped character itself, which so follows its backslash:
            // a"b adds a, then \, then "b.
            start = i;
        }
    }
    array += QStringView(text).sliced(start);
    array += QLatin1Char('"');
}

QString createTableStatement(const SchemaTable &table)
{
    QStringList parts;
    for (const SchemaColumn &c : table.columns)
        parts.append(QStringLiteral("%1 VARCHAR(%2) NOT NULL").arg(quoteIdentifier(c.name)).arg(c.width));
    parts.append(QStringLiteral("PRIMARY KEY (%1)").arg(quotedList(table.primaryKey)));
    // The constraint names no ON DELETE action, so the server refuses to delete a row that others
    // still refer to. The referenced table must exist before this statement runs.
    if (table.foreignKey) {
        parts.append(QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3)")
                         .arg(quotedList(table.foreignKey->columns), quoteIdentifier(table.foreignKey->referencedTable),
                              quotedList(table.foreignKey->referencedColumns)));
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(table.name), parts.join(QLatin1String(", ")));
}

QString createIndexStatement(const SchemaTable &table, const SchemaIndex &index)
{
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(quoteIdentifier(index.name), quoteIdentifier(table.name), quotedList(index.columns));
}

// Two columns and two rows give VALUES (?, ?), (?, ?). rowCount must be at least 1, as VALUES with
// nothing after it is not valid SQL; a table without default rows needs no insert.
QString insertRowsStatement(const SchemaTable &table, qsizetype rowCount)
{
    QStringList marks(table.columns.size(), QStringLiteral("?"));
    const QString row = QLatin1Char('(') + marks.join(QLatin1String(", ")) + QLatin1Char(')');
    QStringList rows(rowCount, row);
    return QStringLiteral("INSERT INTO %1 VALUES %2").arg(quoteIdentifier(table.name), rows.join(QLatin1String(", ")));
}

QString insertDefaultRowsStatement(const SchemaTable &table)
{
    return insertRowsStatement(table, table.defaultRows.size());
}

QStringList defaultRowValues(const SchemaTable &table)
{
    QStringList values;
    for (const QStringList &row : table.defaultRows)
        values.append(row);
    return values;
}

QString composeCreateRoleQuery()
{
    // format() accepts arguments of any type, so the casts tell the server what type the marks
    // have. Bind role, password, role, in that order.
    return QStringLiteral("SELECT format('CREATE ROLE %I LOGIN PASSWORD %L NOSUPERUSER INHERIT CREATEDB NOCREATEROLE', "
                          "?::text, ?::text) WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = ?::text)");
}

// PostgreSQL refuses CREATE DATABASE inside a transaction block, so this must not run within
// DatabaseConnection::runTransaction().
QString createDatabaseStatement(const QString &database)
{
    return QStringLiteral("CREATE DATABASE %1").arg(quoteIdentifier(database));
}

QString grantCreateOnSchemaStatement(const QString &role)
{
    return QStringLiteral("GRANT CREATE ON SCHEMA public TO %1").arg(quoteIdentifier(role));
}

} // namespace corvantis
