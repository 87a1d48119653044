#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QSqlQuery;

namespace corvantis {

// Runs sql on query with values bound to its '?' marks in order, each as
// text. Every column of the schema is NOT NULL, so a null QString is bound
// as the empty text, never as NULL. True when the statement ran.
bool execBoundStatement(QSqlQuery &query, const QString &sql, const QStringList &values);

// The column that the '?' mark numbered `mark` (from 0) of sql stands for:
// the column before "=" (or another comparison) in front of it, or in an
// INSERT the column at the mark's place in the column list. "parameter N"
// (from 1) where the statement does not say.
QString boundColumnName(const QString &sql, qsizetype mark);

// Why the statement must not run: PostgreSQL text cannot hold NUL and the
// driver would silently cut the value at it. Nothing when every value is
// storable.
std::optional<QString> nulRefusal(const QString &sql, const QStringList &values);

} // namespace corvantis
