/*
 * Funnels SQL through one DatabaseConnection. The three ways to run a statement differ in what
 * happens after a lost connection, and the choice rests with the caller; each counts the statement
 * before running it, so on a held connection a failing one counts too.
 */
#include "database/uctlADO.h"

namespace corvantis {

uctlADO::uctlADO(QObject *parent)
    : QObject(parent)
    , m_connection(QStringLiteral("uctlADO"))
{ }

uctlADO::~uctlADO() = default;

void uctlADO::toOpenConn(const QString &vPassword, const QString &vUser, const QString &vDataSource,
                         const QString &vDatabase)
{
    Q_UNUSED(vDataSource);
    // A failure is only logged: the first statement opens it again.
    m_readingCounts.clear();
    // The connection takes database, user and password, the reverse of this method's own order.
    m_connection.open(vDatabase, vUser, vPassword);
}

void uctlADO::toCloseConn()
{
    m_readingCounts.clear();
    m_connection.close();
}

StatementResult uctlADO::runStatement(const QString &sql, const QStringList &values)
{
    // A statement on a closed control is refused before it counts.
    if (m_connection.isHeld())
        ++m_statementCount;
    return m_connection.run(sql, values);
}

StatementResult uctlADO::runStatement(const QString &sql, const QStringList &values,
                                      const DatabaseConnection::FirstRunCheck &firstRun)
{
    if (m_connection.isHeld())
        ++m_statementCount;
    return m_connection.runChecked(sql, values, firstRun);
}

StatementResult uctlADO::runStatementOnce(const QString &sql, const QStringList &values)
{
    if (m_connection.isHeld())
        ++m_statementCount;
    return m_connection.runOnce(sql, values);
}

DatabaseConnection::FirstRunCheck uctlADO::rowStoredCheck(const QString &table, const QStringList &columns,
                                                          const QStringList &values)
{
    // Table, columns and values are copied into the check, so it stays usable after the caller's
    // lists are gone; the control itself is held by pointer and must outlive the check.
    return [this, table, columns, values] { return m_connection.rowStored(table, columns, values); };
}

} // namespace corvantis
