#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The private PostgreSQL cluster that scripts/test starts. Tests learn where
// it is from CORVANTIS_DB_HOST, CORVANTIS_DB_PORT and
// CORVANTIS_DB_SUPERUSER_PASSWORD; without them database tests are skipped.
namespace dbtest {

bool available();
QString host();
QString port();
QString superuserPassword();

// Opens a QODBC connection under a unique Qt connection name. The caller
// closes it with close().
QSqlDatabase open(const QString &database, const QString &user, const QString &password);
QSqlDatabase openAsSuperuser(const QString &database = QStringLiteral("postgres"));
void close(QSqlDatabase &db);

// Runs one statement as the superuser on the "postgres" database; returns
// the error text, empty on success.
QString superuserExec(const QString &sql);

// A fresh, uniquely named database owned by the superuser; dropped again by
// dropDatabase (which first ends other sessions on it).
QString createScratchDatabase(const QString &prefix);
void dropDatabase(const QString &name);

// The statements, run in order as the superuser on a service database,
// after which every insert, update and delete of the table fails as a
// statement the server refuses does (a trigger that raises an error), while
// every other table takes its writes; and the one that takes that back.
QStringList refuseWritesStatements(const QString &table);
QString acceptWritesStatement(const QString &table);

} // namespace dbtest

#define SKIP_WITHOUT_DATABASE()                                                                                        \
    do {                                                                                                               \
        if (!dbtest::available()) {                                                                                    \
            if (qEnvironmentVariableIsSet("CORVANTIS_REQUIRE_DB"))                                                     \
                FAIL() << "CORVANTIS_REQUIRE_DB is set but CORVANTIS_DB_PORT is not";                                  \
            GTEST_SKIP() << "no test database (CORVANTIS_DB_PORT is not set)";                                         \
        }                                                                                                              \
    } while (0)
