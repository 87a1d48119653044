#pragma once

#include <QString>
#include <QStringList>

class QSqlQuery;

namespace corvantis {

// Runs sql on query with values bound to its '?' marks in order, each as
// text. Every column of the schema is NOT NULL, so a null QString is bound
// as the empty text, never as NULL. True when the statement ran.
bool execBoundStatement(QSqlQuery &query, const QString &sql, const QStringList &values);

} // namespace corvantis
