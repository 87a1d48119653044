/*
 * Runs one statement on the given query, directly without values and otherwise by preparing,
 * binding and executing it, and returns false when a step fails.
 */
#include "database/BoundStatement.h"

#include <QSqlQuery>

namespace corvantis {

bool execBoundStatement(QSqlQuery &query, const QString &sql, const QStringList &values)
{
    query.setForwardOnly(true);
    if (values.isEmpty())
        return query.exec(sql);
    if (!query.prepare(sql))
        return false;
    for (const QString &value : values)
        query.addBindValue(value.isNull() ? QString::fromLatin1("") : value);
    return query.exec();
}

} // namespace corvantis
