/*
 * Tests how uctlADO runs statements on PostgreSQL: binding of values, row counts, errors and
 * reconnecting. Each test gets a scratch database with one small table, opened in SetUp and
 * dropped in TearDown. Tests about the connection compare the server process id before and after a
 * statement to tell whether the session is still the same.
 */
#include "database/core/DatabaseError.h"
#include "tests/support/DbTestEnv.h"
#include "database/uctlADO.h"

#include <gtest/gtest.h>

using namespace corvantis;

namespace {

class UctlADO : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        m_database = dbtest::createScratchDatabase("uctlado");
        m_ado.toOpenConn(dbtest::superuserPassword(), "postgres", "", m_database);
        m_ado.runStatement("CREATE TABLE \"tb_Sample\" (\"Key\" VARCHAR(20) NOT NULL PRIMARY KEY, "
                           "\"Text\" VARCHAR(50) NOT NULL)");
    }

    void TearDown() override
    {
        // The connection must be closed before the drop, since PostgreSQL refuses to drop a
        // database that has open sessions unless it is forced.
        m_ado.toCloseConn();
        // TearDown also runs after a skipped SetUp, when no database was created and the name is
        // still empty.
        if (!m_database.isEmpty())
            dbtest::dropDatabase(m_database);
    }

    // PostgreSQL serves each session with its own process, so a different id means that a new
    // connection was made.
    QString backendPid() { return m_ado.runStatement("SELECT pg_backend_pid() AS pid").rows.at(0).text("pid"); }

    QString m_database;
    uctlADO m_ado;
};

} // namespace

TEST_F(UctlADO, ValuesAreStoredExactlyAsBound)
{
    struct Case {
        const char *key;
        QString value;
        QString stored;
    };
    // The question mark and $1 inside a value must not be taken for placeholders, and the quote
    // with DROP TABLE must stay plain text; otherwise later cases would find no table. The last
    // case sends characters beyond ASCII through the encoding and back.
    const QList<Case> cases{
        {"quote", "O'Brien's", "O'Brien's"},
        {"backslash", "C:\\Temp\\\\x\\", "C:\\Temp\\\\x\\"},
        {"empty", QString::fromLatin1(""), ""},
        {"null", QString(), ""}, // every column is NOT NULL
        {"marks", "a;b}c ? $1 %s", "a;b}c ? $1 %s"},
        {"sqlish", "x'); DROP TABLE \"tb_Sample\"; --", "x'); DROP TABLE \"tb_Sample\"; --"},
        {"latin1", QString::fromLatin1("\xe9\xfc\xb0"), QString::fromLatin1("\xe9\xfc\xb0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const StatementResult inserted =
            m_ado.runStatement("INSERT INTO \"tb_Sample\" VALUES (?, ?)", {QString::fromLatin1(c.key), c.value});
        EXPECT_EQ(inserted.rowsAffected, 1);
        // Qt treats a null QString as equal to an empty one, so comparing the text cannot reveal a
        // stored NULL. The extra column asks the server, and its false arrives as "0".
        const StatementResult read =
            m_ado.runStatement("SELECT \"Text\", \"Text\" IS NULL AS \"IsNull\" FROM \"tb_Sample\" WHERE \"Key\" = ?",
                               {QString::fromLatin1(c.key)});
        ASSERT_EQ(read.rows.size(), 1);
        EXPECT_EQ(read.rows[0].text("Text"), c.stored);
        EXPECT_EQ(read.rows[0].text("IsNull"), "0");
    }
}

TEST_F(UctlADO, ReportsRowsChangedAndNoneWithoutError)
{
    m_ado.runStatement("INSERT INTO \"tb_Sample\" VALUES (?, ?), (?, ?)", {"01", "a", "02", "b"});
    EXPECT_EQ(m_ado.runStatement("UPDATE \"tb_Sample\" SET \"Text\" = ?", {"c"}).rowsAffected, 2);
    EXPECT_EQ(m_ado.runStatement("UPDATE \"tb_Sample\" SET \"Text\" = ? WHERE \"Key\" = ?", {"d", "01"}).rowsAffected,
              1);
    // Matching no row is a normal result with count 0, not an error.
    EXPECT_EQ(m_ado.runStatement("DELETE FROM \"tb_Sample\" WHERE \"Key\" = ?", {"99"}).rowsAffected, 0);

    // Without ORDER BY the server may return rows in another order after the updates, and the
    // checks by position would become unreliable.
    const StatementResult all = m_ado.runStatement("SELECT \"Key\", \"Text\" FROM \"tb_Sample\" ORDER BY \"Key\"");
    ASSERT_EQ(all.rows.size(), 2);
    EXPECT_EQ(all.rows[0].text(0), "01");
    EXPECT_EQ(all.rows[0].text("Text"), "d");
    EXPECT_EQ(all.rows[1].text("Text"), "c");
    EXPECT_THROW(all.rows[0].text("text"), DatabaseError) << "names are case-sensitive";
    EXPECT_THROW(all.rows[0].text(2), DatabaseError);
}

TEST_F(UctlADO, FailingStatementRaisesWithoutReopeningOrQuotingTheRow)
{
    const QString pid = backendPid();
    m_ado.runStatement("INSERT INTO \"tb_Sample\" VALUES (?, ?)", {"k1", "v"});

    // The third value has 51 characters for a column of 50. For the NULL case PostgreSQL adds the
    // failing row to its error detail, so "hunter2" would show up if that detail were passed on.
    const QList<std::pair<QString, QStringList>> failing{
        {"INSERT INTO \"tb_Sample\" VALUES (?, ?)", {"k1", "again"}}, // duplicate key
        {"INSERT INTO \"tb_Sample\" VALUES (?, NULL)", {"hunter2"}}, // NOT NULL
        {"INSERT INTO \"tb_Sample\" VALUES (?, ?)", {"k2", QString(51, 'x')}}, // too wide
        {"SELECT * FROM tb_sample", {}}, // unquoted name
    };
    for (const auto &[sql, values] : failing) {
        SCOPED_TRACE(sql.toStdString());
        try {
            m_ado.runStatement(sql, values);
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError &e) {
            EXPECT_FALSE(e.description().isEmpty());
            EXPECT_FALSE(e.description().contains("hunter2")) << e.what();
        }
    }
    EXPECT_EQ(backendPid(), pid) << "a refused statement must not reopen the connection";
    // Still one row: the refused inserts left nothing behind, and the session accepts statements
    // again after the errors.
    EXPECT_EQ(m_ado.runStatement("SELECT \"Text\" FROM \"tb_Sample\"").rows.size(), 1);
}

// Stands for a server restart: ending the connection's backend loses the
// connection the same way, without disturbing other tests on the cluster.
TEST_F(UctlADO, LostConnectionIsReopenedOnceForTheFailingStatement)
{
    // The second round shows that reconnecting is not used up after the first loss.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QString pid = backendPid();
        // The second argument makes the server wait up to 10000 ms until the process has ended.
        // Otherwise the next statement might still reach the old session.
        ASSERT_EQ(dbtest::superuserExec(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid)), "");

        const QString key = QStringLiteral("after-%1").arg(round);
        EXPECT_EQ(m_ado.runStatement("INSERT INTO \"tb_Sample\" VALUES (?, ?)", {key, "x"}).rowsAffected, 1);
        EXPECT_NE(backendPid(), pid);
        EXPECT_EQ(m_ado.runStatement("SELECT 1 FROM \"tb_Sample\" WHERE \"Key\" = ?", {key}).rows.size(), 1);
    }
}

TEST_F(UctlADO, ClosedConnectionRaisesOnEveryStatement)
{
    // Closing twice must do no harm. Unlike a lost connection, a closed one is not reopened by the
    // next statement.
    m_ado.toCloseConn();
    m_ado.toCloseConn();
    EXPECT_THROW(m_ado.runStatement("SELECT 1"), DatabaseError);
}

TEST_F(UctlADO, FailedOpeningIsSilentAndTheFirstStatementRaises)
{
    uctlADO ado;
    // A wrong password does not raise here, so a caller learns of it from the first statement.
    ado.toOpenConn(dbtest::superuserPassword() + "-wrong", "postgres", "", m_database);
    EXPECT_THROW(ado.runStatement("SELECT 1"), DatabaseError);
    ado.toCloseConn();
}

TEST_F(UctlADO, DataSourceIsIgnored)
{
    uctlADO ado;
    // The third argument names a different server, yet the session ends up in the scratch
    // database.
    ado.toOpenConn(dbtest::superuserPassword(), "postgres", "Some DSN;Server=192.0.2.1", m_database);
    EXPECT_EQ(ado.runStatement("SELECT current_database() AS db").rows.at(0).text("db"), m_database);
}
