#pragma once

#include "database/core/SchemaTables.h"

#include <QString>
#include <QStringList>

// The statements that make the service's database. Every name is written as
// a quoted identifier so that it keeps its mixed case; every value is a bound
// parameter ('?'), so a default row, a password or a path never becomes part
// of a statement's text.
namespace corvantis {

// "name" with every '"' doubled.
QString quoteIdentifier(const QString &name);

// Adds one element to a PostgreSQL array literal of texts ("{...}", the
// caller appends the closing brace): every element quoted, with its quotes
// and backslashes escaped, so any text (an empty one too) stays one element
// and none reads as NULL. Lets many rows go to the server as one bound
// parameter per column.
void appendArrayElement(QString &array, const QString &text);

// CREATE TABLE with every column VARCHAR(width) NOT NULL, the primary key
// and the foreign key; nothing else.
QString createTableStatement(const SchemaTable &table);
QString createIndexStatement(const SchemaTable &table, const SchemaIndex &index);
// One INSERT of rowCount rows in column order, no column list; the values
// are bound row after row.
QString insertRowsStatement(const SchemaTable &table, qsizetype rowCount);
// One INSERT for all default rows of the table, no column list; the values
// are defaultRowValues(table), row after row.
QString insertDefaultRowsStatement(const SchemaTable &table);
QStringList defaultRowValues(const SchemaTable &table);

// PostgreSQL takes no parameters in CREATE ROLE, so the server composes that
// statement: this query, with the role name and its password bound, returns
// the CREATE ROLE text with both quoted by the server's own rules. The role
// name is bound a third time: when the role exists already the query returns
// no row, so no CREATE ROLE that would fail runs, and the server's log never
// receives its password with the failure.
QString composeCreateRoleQuery();
QString createDatabaseStatement(const QString &database);
// Run on the new database: from PostgreSQL 15 on only its owner (the
// superuser) may create tables in the schema public, and the login role
// creates and owns the tables.
QString grantCreateOnSchemaStatement(const QString &role);

} // namespace corvantis
