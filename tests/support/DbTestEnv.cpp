/*
 * Opens QODBC connections to the cluster that the environment variables describe and runs
 * superuser statements over them. The variables are read at every call, so a value put into the
 * environment later counts from the next open() on. superuserExec() opens and removes a connection
 * of its own for each statement, and the scratch databases are made and dropped through it. The
 * trigger statements are only built here; the caller runs them.
 */
#include "tests/support/DbTestEnv.h"

#include "database/core/OdbcConnectionText.h"
#include "database/core/SchemaStatements.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace dbtest {

bool available() { return !qEnvironmentVariableIsEmpty("CORVANTIS_DB_PORT"); }

QString host()
{
    const QString h = qEnvironmentVariable("CORVANTIS_DB_HOST");
    return h.isEmpty() ? QStringLiteral("127.0.0.1") : h;
}

QString port() { return qEnvironmentVariable("CORVANTIS_DB_PORT"); }

QString superuserPassword() { return qEnvironmentVariable("CORVANTIS_DB_SUPERUSER_PASSWORD"); }

QSqlDatabase open(const QString &database, const QString &user, const QString &password)
{
    // Qt replaces a connection when its name is added again, so each one takes a new number:
    // "dbtest-0", then "dbtest-1".
    static QAtomicInt counter;
    const QString name = QStringLiteral("dbtest-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(corvantis::odbcConnectionText(host(), port(), database, user, password));
    db.open();
    return db;
}

QSqlDatabase openAsSuperuser(const QString &database)
{
    return open(database, QStringLiteral("postgres"), superuserPassword());
}

void close(QSqlDatabase &db)
{
    const QString name = db.connectionName();
    db.close();
    // The handle must let go of the connection before removeDatabase(), which otherwise warns that
    // it is still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

QString superuserExec(const QString &sql)
{
    QString error;
    {
        QSqlDatabase db = openAsSuperuser();
        if (!db.isOpen()) {
            error = db.lastError().text();
        } else {
            // The query is scoped to end before close(), since it too would keep the connection in
            // use.
            QSqlQuery q(db);
            if (!q.exec(sql))
                error = q.lastError().text();
        }
        close(db);
    }
    return error.isEmpty() ? QString() : error;
}

QString createScratchDatabase(const QString &prefix)
{
    const QString name = QStringLiteral("%1_%2").arg(prefix, QUuid::createUuid().toString(QUuid::Id128).left(12));
    superuserExec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
    return name;
}

void dropDatabase(const QString &name)
{
    superuserExec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
}

namespace {

const QString RefusingTrigger = QStringLiteral("\"test_refused_write\"");

} // namespace

QStringList refuseWritesStatements(const QString &table)
{
    // The body is itself a quoted literal, hence the doubled quotes. arg() leaves the lone %
    // alone, so it reaches RAISE as the placeholder for the table name.
    return {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                           "'BEGIN RAISE EXCEPTION ''writes to % are refused'', TG_TABLE_NAME; END'")
                .arg(RefusingTrigger),
            QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT OR UPDATE OR DELETE ON %2 FOR EACH ROW "
                           "EXECUTE FUNCTION %1()")
                .arg(RefusingTrigger, corvantis::quoteIdentifier(table))};
}

QString acceptWritesStatement(const QString &table)
{
    return QStringLiteral("DROP TRIGGER %1 ON %2").arg(RefusingTrigger, corvantis::quoteIdentifier(table));
}

} // namespace dbtest
