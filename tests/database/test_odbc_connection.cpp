/*
 * Checks how an ODBC connection text is built, how its password is masked for display and which
 * server it names by default, then tries real logins. The first three tests need only strings and
 * environment variables. The last two talk to a PostgreSQL server and skip themselves when there
 * is none.
 */
#include "tests/support/DbTestEnv.h"
#include "database/core/OdbcConnectionText.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace corvantis;

TEST(OdbcConnectionText, JoinsPairsWithoutBlanksAndBracesThePassword)
{
    // The password holds a semicolon, which would end the value early without the outer braces,
    // and a closing brace, which is doubled so that it does not close them: a;b }c becomes {a;b
    // }}c}.
    EXPECT_EQ(odbcConnectionText("localhost", "5432", "db_KVR-01", "elw-40", "a;b }c"),
              "Driver={PostgreSQL UNICODE};Server=localhost;Port=5432;Database=db_KVR-01;"
              "Uid=elw-40;Pwd={a;b }}c};");
}

TEST(OdbcConnectionText, MaskedTextHidesOnlyThePasswordValue)
{
    // The key is matched in any case and as Pwd or PASSWORD. A braced value ends at its first
    // single closing brace, so in {x}}y;z} the semicolon still belongs to the password. Texts with
    // no password pass unchanged.
    const struct {
        QString text;
        QString masked;
    } cases[] = {
        {corvantis::odbcConnectionText(QStringLiteral("h"), QStringLiteral("5432"), QStringLiteral("db"),
                                       QStringLiteral("elw-40"), QStringLiteral("a;b}c=d")),
         QStringLiteral("Driver={PostgreSQL UNICODE};Server=h;Port=5432;Database=db;Uid=elw-40;Pwd=****;")},
        {QStringLiteral("DSN=x; PASSWORD=plain;UID=u"), QStringLiteral("DSN=x; PASSWORD=****;UID=u")},
        {QStringLiteral("pwd={x}}y;z};Server=s"), QStringLiteral("pwd=****;Server=s")},
        {QStringLiteral("Uid=u;Pwd=last"), QStringLiteral("Uid=u;Pwd=****")},
        {QStringLiteral("Server=s;Database=d"), QStringLiteral("Server=s;Database=d")},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(corvantis::maskedConnectionText(c.text), c.masked);
    }
}

TEST(OdbcConnectionText, ServerComesFromTheEnvironment)
{
    const QByteArray oldHost = qgetenv("CORVANTIS_DB_HOST"), oldPort = qgetenv("CORVANTIS_DB_PORT");
    qunsetenv("CORVANTIS_DB_HOST");
    qunsetenv("CORVANTIS_DB_PORT");
    EXPECT_EQ(databaseServerHost(), "localhost");
    EXPECT_EQ(databaseServerPort(), "5432");
    qputenv("CORVANTIS_DB_HOST", "127.0.0.9");
    qputenv("CORVANTIS_DB_PORT", "6543");
    EXPECT_EQ(databaseServerHost(), "127.0.0.9");
    EXPECT_EQ(databaseServerPort(), "6543");
    qputenv("CORVANTIS_DB_HOST", oldHost);
    qputenv("CORVANTIS_DB_PORT", oldPort);
    // qgetenv gives an empty array for an unset variable too, so an empty old value is removed
    // again rather than left set to nothing.
    if (oldHost.isEmpty())
        qunsetenv("CORVANTIS_DB_HOST");
    if (oldPort.isEmpty())
        qunsetenv("CORVANTIS_DB_PORT");
}

// Proves the whole path: Qt's ODBC driver, unixODBC, the PostgreSQL driver
// found under the name the system uses, and a bound parameter.
TEST(OdbcConnection, OpensThroughQodbcAndRunsABoundQuery)
{
    SKIP_WITHOUT_DATABASE();
    QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", "smoke");
    db.setDatabaseName(
        odbcConnectionText(dbtest::host(), dbtest::port(), "postgres", "postgres", dbtest::superuserPassword()));
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    {
        // The query lives in its own block because it must be gone before the connection is closed
        // and removed.
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare("SELECT ? || '-' || ?"));
        q.addBindValue(QString("elw"));
        q.addBindValue(QString("40"));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "elw-40");
    }
    db.close();
    // Drops this handle to the connection; removeDatabase warns that the connection is still in
    // use while a copy exists.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("smoke");
}

TEST(OdbcConnection, WrongPasswordIsRefused)
{
    SKIP_WITHOUT_DATABASE();
    // The extra letter makes the password wrong whatever the real one is.
    QSqlDatabase db = dbtest::open("postgres", "postgres", dbtest::superuserPassword() + "x");
    EXPECT_FALSE(db.isOpen());
    dbtest::close(db);
}
