/*
 * Builds a scratch database from the schema tables, changes it on request and drops it when the
 * object goes. Each operation here opens a superuser connection of its own rather than sharing
 * one. Schema errors in the constructor are kept as text for ok() and error(), while the later
 * methods let theirs through to the caller.
 */
#include "tests/support/ServiceDatabase.h"

#include "database/core/DatabaseError.h"
#include "tests/support/DbTestEnv.h"
#include "database/core/SchemaStatements.h"
#include "database/core/SchemaTables.h"
#include "database/uctlADO.h"

namespace dbtest {

ServiceDatabase::ServiceDatabase(const QString &prefix)
{
    if (!available()) {
        m_error = QStringLiteral("no test database");
        return;
    }
    m_name = createScratchDatabase(prefix);
    corvantis::uctlADO ado;
    ado.toOpenConn(superuserPassword(), QStringLiteral("postgres"), QString(), m_name);
    try {
        for (const corvantis::SchemaTable &table : corvantis::schemaTables()) {
            ado.runStatement(corvantis::createTableStatement(table));
            for (const corvantis::SchemaIndex &index : table.indexes)
                ado.runStatement(corvantis::createIndexStatement(table, index));
            if (!table.defaultRows.isEmpty())
                ado.runStatement(corvantis::insertDefaultRowsStatement(table), corvantis::defaultRowValues(table));
        }
    } catch (const corvantis::DatabaseError &e) {
        // m_name stays set, so the destructor still drops a database whose schema was only partly
        // made.
        m_error = QString::fromUtf8(e.what());
    }
    // Reached after a schema error too; PostgreSQL refuses a plain DROP DATABASE while another
    // session is connected.
    ado.toCloseConn();
}

ServiceDatabase::~ServiceDatabase()
{
    if (!m_name.isEmpty())
        dropDatabase(m_name);
}

void ServiceDatabase::insertRow(const QString &tableName, const QMap<QString, QString> &values) const
{
    corvantis::uctlADO ado;
    ado.toOpenConn(superuserPassword(), QStringLiteral("postgres"), QString(), m_name);
    QStringList names, marks, row;
    // The schema, not values, sets the column list, which keeps names, marks and row in step. With
    // columns A and B and only B given, A is bound to an empty text; a key that is no column is
    // ignored.
    for (const corvantis::SchemaColumn &c : corvantis::schemaTable(tableName).columns) {
        names << corvantis::quoteIdentifier(c.name);
        marks << QStringLiteral("?");
        row << values.value(c.name);
    }
    ado.runStatement(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(corvantis::quoteIdentifier(tableName), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
        row);
}

namespace {

void runOnCopy(const QString &database, const QString &sql)
{
    corvantis::uctlADO ado;
    ado.toOpenConn(superuserPassword(), QStringLiteral("postgres"), QString(), database);
    ado.runStatement(sql);
    ado.toCloseConn();
}

} // namespace

void ServiceDatabase::refuseWrites(const QString &table) const
{
    // The statements run in the order given, and an exception from one skips the rest.
    for (const QString &statement : refuseWritesStatements(table))
        runOnCopy(m_name, statement);
}

void ServiceDatabase::acceptWrites(const QString &table) const { runOnCopy(m_name, acceptWritesStatement(table)); }

} // namespace dbtest
