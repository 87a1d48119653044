// The start-up reset of the service against a scratch database: what it
// tells of each request it clears, and of clearing whose answer was lost.

#include "platform/Clock.h"
#include "platform/TextChecks.h"
#include "service/ProgramSettings.h"
#include "service/ServiceEnvironment.h"
#include "tests/support/LoggedWarnings.h"
#include "tests/support/LostReplyProxy.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ServiceDatabaseTest.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace corvantis;

namespace {

const QChar RS(30), US(31);

QString command(const char *code, const QStringList &fields)
{
    QString text = QStringLiteral("REQ_") + QLatin1String(code) + US + QStringLiteral("x");
    for (const QString &field : fields)
        text += US + field;
    return text + RS;
}

class StartupReset : public dbtest::ServiceDatabaseTest<> {
protected:
    StartupReset()
        : dbtest::ServiceDatabaseTest<>("reset")
    { }

    void SetUp() override
    {
        dbtest::ServiceDatabaseTest<>::SetUp();
        if (!databaseReady())
            return;
        ASSERT_TRUE(m_folder.isValid());
        m_env = std::make_unique<ServiceEnvironment>(ProgramPaths::under(m_folder.path()), m_clock);
    }

    void TearDown() override
    {
        if (m_env)
            m_env->closeDatabase();
        m_env.reset();
        dbtest::ServiceDatabaseTest<>::TearDown();
    }

    void insertRequest(const QString &RequestID, const QString &UserID, const QString &Input, const char *status)
    {
        m_ado.runStatement(QStringLiteral("INSERT INTO \"tb_Request\" (\"RequestID\", \"Input\", \"Output\", "
                                          "\"Status\", \"Timeout\", \"UserID\", \"LastDateModified\") "
                                          "VALUES (?, ?, '', ?, '0', ?, '2026/03/01 10:00:00')"),
                           {RequestID, Input, QLatin1String(status), UserID});
    }

    int count(const char *sql) { return m_ado.runStatement(QLatin1String(sql)).rows.at(0).text(0).toInt(); }

    // The lines of a start-up reset, sorted; empty when the database could
    // not be opened (a failure of the test).
    QStringList startupResetLines()
    {
        EXPECT_TRUE(m_env->openDatabase(dbtest::superuserPassword(), QStringLiteral("postgres"), m_db->name()));
        LoggedWarnings logged;
        m_env->toStartupDatabase(true);
        QStringList lines = logged.lines;
        lines.sort();
        return lines;
    }

    QTemporaryDir m_folder;
    platform::ManualClock m_clock{QDateTime(QDate(2026, 3, 1), QTime(10, 0))};
    std::unique_ptr<ServiceEnvironment> m_env;
};

} // namespace

// After a crash the reset finds finished requests (they stay until the
// sweep) beside those the crash cut short: each line tells which it was. The
// RequestID and UserID are the front end's, quoted so that none can forge a
// line; of the commands only the codes are named, as fields hold passwords.
TEST_F(StartupReset, EachClearedRequestIsNamedQuotedWithWhatItWas)
{
    const QString secret = QStringLiteral("Field-Secret-7");
    const QString running = QStringLiteral("R-run") + QChar(0x2028) + QStringLiteral("forged");
    insertRequest(QStringLiteral("R-new"), QStringLiteral("alice"),
                  command("0x008", {"1", "1", "5", "1"}) + command("0x035", {secret}), "1");
    insertRequest(running, QStringLiteral("bob") + QChar(0x85), command("0x008", {"1", "1", "6", "0"}), "0");
    m_ado.toAddRequest(running + QStringLiteral("12345"), QStringLiteral("01"));
    insertRequest(QStringLiteral("R-done") + QChar(0x1B) + QStringLiteral("[2J"), QStringLiteral("carol"),
                  command("0x001", {"1"}), "0");

    const QStringList lines = startupResetLines();
    EXPECT_EQ(lines,
              (QStringList{
                  R"(the start-up reset clears request "R-done\x1b[2J" of user "carol" with commands "0x001"; )"
                  R"(it was taken (finished, or waiting in the request queue))",
                  R"(the start-up reset clears request "R-new" of user "alice" with commands "0x008 0x035"; )"
                  R"(it was new)",
                  R"(the start-up reset clears request "R-run\u2028forged" of user "bob\x85" with commands "0x008"; )"
                  R"(it was in progress (process rows open))",
              }));
    EXPECT_FALSE(lines.join('\n').contains(secret));
    EXPECT_EQ(count("SELECT count(*) FROM \"tb_Request\""), 0);
    EXPECT_EQ(count("SELECT count(*) FROM \"tb_Process\""), 0);

    // The shutdown reset clears without a word.
    insertRequest(QStringLiteral("R-late"), QStringLiteral("dave"), command("0x001", {"1"}), "1");
    LoggedWarnings atShutdown;
    m_env->toStartupDatabase(false);
    EXPECT_TRUE(atShutdown.lines.isEmpty()) << atShutdown.lines.join('\n').toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM \"tb_Request\""), 0);
}

// A process key does not tell where its RequestID ends: "R12579" is "R1"
// with 25, 7 and 9 as well as "R12" with 5, 7 and 9. Either may be the one
// the crash cut short, so neither may be named finished; "R125" cannot have
// made the key (79 is not three numbers) and stays taken.
TEST_F(StartupReset, AProcessKeyOfSeveralRequestsNamesEachOfThemInProgress)
{
    for (const char *id : {"R1", "R12", "R125"})
        insertRequest(QLatin1String(id), QStringLiteral("alice"), command("0x008", {"1", "1", "5", "1"}), "0");
    m_ado.toAddRequest(QStringLiteral("R12579"), QStringLiteral("01"));

    const QStringList lines = startupResetLines();
    EXPECT_EQ(lines,
              (QStringList{
                  R"(the start-up reset clears request "R1" of user "alice" with commands "0x008"; )"
                  R"(it was in progress (process rows open))",
                  R"(the start-up reset clears request "R12" of user "alice" with commands "0x008"; )"
                  R"(it was in progress (process rows open))",
                  R"(the start-up reset clears request "R125" of user "alice" with commands "0x008"; )"
                  R"(it was taken (finished, or waiting in the request queue))",
              }));
    EXPECT_EQ(count("SELECT count(*) FROM \"tb_Process\""), 0);
}

// The server cleared the requests and committed, and the answer that named
// them was lost: a second run has none left to name. The log says that
// requests went unnamed, and the reset goes on to the link and PDU states.
TEST_F(StartupReset, AClearingWhoseAnswerWasLostIsLoggedAndTheResetGoesOn)
{
    for (const char *id : {"R-1", "R-2", "R-3"})
        insertRequest(QLatin1String(id), QStringLiteral("alice"), command("0x001", {"1"}), "0");
    m_ado.runStatement(QStringLiteral("UPDATE \"tb_Connection\" SET \"ConnStatus\" = '1'"));

    LostReplyProxy proxy(QStringLiteral("127.0.30.2"));
    ASSERT_TRUE(proxy.started()) << proxy.error().toStdString();
    const QByteArray host = qgetenv("CORVANTIS_DB_HOST");
    const QByteArray port = qgetenv("CORVANTIS_DB_PORT");
    qputenv("CORVANTIS_DB_HOST", "127.0.30.2");
    qputenv("CORVANTIS_DB_PORT", proxy.port().toLatin1());
    const bool opened = m_env->openDatabase(dbtest::superuserPassword(), QStringLiteral("postgres"), m_db->name());
    qputenv("CORVANTIS_DB_HOST", host);
    qputenv("CORVANTIS_DB_PORT", port);
    ASSERT_TRUE(opened);

    ASSERT_TRUE(proxy.arm(QStringLiteral("DELETE 3")));
    LoggedWarnings logged;
    EXPECT_NO_THROW(m_env->toStartupDatabase(true));
    EXPECT_TRUE(proxy.swallowed()) << "the answer was not lost: the case tests nothing";
    const QString lost = QStringLiteral("the start-up reset lost the answer of the statement that clears the "
                                        "requests; the requests it cleared then, if any, cannot be named");
    EXPECT_EQ(logged.lines.count(lost), 1) << logged.lines.join('\n').toStdString();
    EXPECT_FALSE(logged.mention(QStringLiteral("clears request"))) << "none was left to name";
    EXPECT_EQ(count("SELECT count(*) FROM \"tb_Request\""), 0);
    EXPECT_EQ(count("SELECT count(*) FROM \"tb_Connection\" WHERE \"ConnStatus\" <> '0'"), 0);
}
