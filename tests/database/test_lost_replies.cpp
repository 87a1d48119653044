// Writes whose reply the server sent but the service never received, and
// values the database cannot store.

#include "database/core/DatabaseError.h"
#include "database/ClearedRequest.h"
#include "database/RequestListItem.h"
#include "database/core/SchemaTables.h"
#include "device_link/ConnectionTable.h"
#include "device_link/IPDongleTable.h"
#include "tests/database/WebFrontEndFixture.h"
#include "tests/support/LostReplyProxy.h"

#include <functional>

using namespace corvantis;

namespace {

// Gives group index g the key for g + 1, which is why the tests below write to group index 1 and
// then look in the tables of group "02". The group table names depend on these keys, so this has
// to run before a write that goes to a group's log.
void numberGroups()
{
    for (int g = 0; g < GroupCount; ++g)
        ConnectionTable[g].PDUGroup = groupKey(g + 1);
}

// The service's control reaches the cluster through the proxy; `web` checks
// what the server holds over a connection of its own.
class LostReplies : public WebFrontEndFixture {
protected:
    void SetUp() override
    {
        WebFrontEndFixture::SetUp();
        if (!databaseReady())
            return;
        numberGroups();
        // Listens on a loopback address of its own, and only once the database is known to be
        // ready. The check on the next line comes before the environment is touched, so a proxy
        // that fails to start leaves the host and port as they were.
        m_proxy = std::make_unique<LostReplyProxy>(QStringLiteral("127.0.30.1"));
        ASSERT_TRUE(m_proxy->started()) << m_proxy->error().toStdString();
        // The connection text is composed from the environment when opened.
        const QByteArray host = qgetenv("CORVANTIS_DB_HOST");
        const QByteArray port = qgetenv("CORVANTIS_DB_PORT");
        // The proxy's address is in the environment just long enough to open `proxied`. Both
        // values are put back straight after, so that a connection opened later does not pass
        // through the proxy by accident.
        qputenv("CORVANTIS_DB_HOST", "127.0.30.1");
        qputenv("CORVANTIS_DB_PORT", m_proxy->port().toLatin1());
        openAsService(proxied);
        qputenv("CORVANTIS_DB_HOST", host);
        qputenv("CORVANTIS_DB_PORT", port);
        // This exchange itself ends with the tag SELECT 1, so it must be over before a test arms
        // the proxy for that tag.
        proxied.runStatement(QStringLiteral("SELECT 1"));
    }

    void TearDown() override
    {
        // The connection runs through the proxy, so it is closed while the proxy still exists.
        proxied.toCloseConn();
        m_proxy.reset();
        WebFrontEndFixture::TearDown();
    }

    // Declared before `proxied`, and therefore destroyed after it, because members are destroyed
    // in reverse order.
    std::unique_ptr<LostReplyProxy> m_proxy;
    uctlADO proxied;
};

struct LostWrite {
    const char *name;
    // The completion tag PostgreSQL sends for the statement. INSERT 0 1 means one row was
    // inserted, and the second number is the row count.
    const char *tag;
    std::function<void(uctlADO &)> write;
    QString table;
};

// The server has already stored the row when its reply disappears. A blind retry would leave
// before + 2 rows and giving up would raise an error, so the count and the absence of an exception
// are checked together.
TEST_F(LostReplies, AWriteWhoseReplyWasLostIsStoredOnceAndReportsSuccess)
{
    const QList<LostWrite> writes{
        {"group event log", "INSERT 0 1",
         [](uctlADO &a) { a.toSETSYSLog(GroupEvent::DongleReconnection, QString(), 1); },
         groupLogTableName(QStringLiteral("02"), GroupLogTable::SYSLog)},
        {"system event log", "INSERT 0 1",
         [](uctlADO &a) { a.toSETOverallSYSLog(SystemEvent::AlarmEnabled, QString()); }, QStringLiteral("tb_SYSLog")},
        {"process row", "INSERT 0 1",
         [](uctlADO &a) { a.toAddRequest(QStringLiteral("R-1234"), QStringLiteral("01")); },
         QStringLiteral("tb_Process")},
    };
    for (const LostWrite &w : writes) {
        SCOPED_TRACE(w.name);
        const int before = rowCount(w.table);
        // Armed afresh for each case, after the row count is taken, so that the loss falls on the
        // write under test.
        ASSERT_TRUE(m_proxy->arm(QString::fromLatin1(w.tag)));
        EXPECT_NO_THROW(w.write(proxied));
        EXPECT_TRUE(m_proxy->swallowed()) << "the reply was not lost: the case tests nothing";
        EXPECT_EQ(rowCount(w.table), before + 1);
    }
}

// A group's minute of reading rows commits once; when the commit's reply is
// lost the rows are there already and must not be written a second time.
TEST_F(LostReplies, AGroupMinuteWhoseCommitReplyWasLostIsStoredOnce)
{
    const QString table = groupLogTableName(QStringLiteral("02"), GroupLogTable::Log);
    for (int p = 0; p < 3; ++p)
        IPDongleTable[1].PDUs[p].DeviceLevel = QStringLiteral("0%1").arg(p + 1);
    // Losing the COMMIT reply, not that of an insert, puts the loss at the point where all three
    // rows are already permanent. Writing the minute again would give 6 rows instead of 3.
    ASSERT_TRUE(m_proxy->arm(QStringLiteral("COMMIT")));
    EXPECT_TRUE(proxied.toSETTimeLogs(1, {0, 1, 2}).isEmpty());
    EXPECT_TRUE(m_proxy->swallowed()) << "the reply was not lost: the case tests nothing";
    EXPECT_EQ(rowCount(table), 3);
    // The next minute counts and trims as before.
    EXPECT_TRUE(proxied.toSETTimeLogs(1, {0, 1, 2}).isEmpty());
    EXPECT_EQ(rowCount(table), 6);
}

TEST_F(LostReplies, ARequestWhoseMarkingReplyWasLostIsQueuedOnce)
{
    insertRequest("R-lost", "admin", input("0x001", "a"), "2024/05/01 10:00:00");
    insertRequest("R-next", "admin", input("0x001", "b"), "2024/05/01 10:00:01");

    ASSERT_TRUE(m_proxy->arm(QStringLiteral("UPDATE 1")));
    RequestList queue;
    EXPECT_NO_THROW(proxied.toGETRequest(queue));
    EXPECT_TRUE(m_proxy->swallowed());
    // The second call collects whatever the first left behind. How the two calls share the work is
    // left open; what counts is that together they queue each request once and in order of time.
    proxied.toGETRequest(queue);

    ASSERT_EQ(queue.size(), 2);
    EXPECT_EQ(queue.at(0).RequestID, "R-lost");
    EXPECT_EQ(queue.at(1).RequestID, "R-next");
    EXPECT_EQ(request("R-lost"), (QStringList{"0", "0", ""}));
}

// Retries of the others still hold: a request that is new after the lost
// reply of another statement is taken as usual.
TEST_F(LostReplies, ALostReadIsReadAgain)
{
    insertRequest("R-1", "admin", input("0x001", "a"), "2024/05/01 10:00:00");
    // A one-row read ends with the tag SELECT 1. Reading changes nothing on the server, so it can
    // simply be repeated, but the queue must still hold one entry and not two.
    ASSERT_TRUE(m_proxy->arm(QStringLiteral("SELECT 1")));
    RequestList queue;
    EXPECT_NO_THROW(proxied.toGETRequest(queue));
    EXPECT_TRUE(m_proxy->swallowed());
    EXPECT_EQ(queue.size(), 1);
}

// The requests are named by the statement that clears them. When its reply
// is lost after the server committed, a second run finds nothing to name: the
// report says so once, and the reset goes on.
TEST_F(LostReplies, AStartupResetWhoseClearingReplyWasLostSaysSoAndGoesOn)
{
    for (const char *id : {"R-1", "R-2", "R-3"})
        insertRequest(id, "admin", input("0x001", "a"), "2024/05/01 10:00:00", "0");
    // Sets every connection to a status other than '0', so the later count of zero shows that the
    // reset went on past the lost reply.
    web.runStatement("UPDATE \"tb_Connection\" SET \"ConnStatus\" = '1'");

    QStringList named;
    int unnamed = 0;
    // The tag carries the row count, so it matches only while exactly the three requests above are
    // cleared by one statement.
    ASSERT_TRUE(m_proxy->arm(QStringLiteral("DELETE 3")));
    EXPECT_NO_THROW(proxied.toStartupDatabase(
        {[&](const ClearedRequest &c) { named.append(c.request.RequestID); }, [&] { ++unnamed; }}));
    EXPECT_TRUE(m_proxy->swallowed()) << "the reply was not lost: the case tests nothing";
    EXPECT_EQ(unnamed, 1);
    EXPECT_TRUE(named.isEmpty()) << named.join(' ').toStdString();
    EXPECT_EQ(rowCount("tb_Request"), 0);
    EXPECT_EQ(web.runStatement("SELECT count(*) FROM \"tb_Connection\" WHERE \"ConnStatus\" <> '0'").rows.at(0).text(0),
              "0");

    // With nothing lost, every request is named and nothing is said of
    // unnamed ones.
    insertRequest("R-4", "admin", input("0x001", "a"), "2024/05/01 10:00:00");
    // Uses the same list and counter as the first reset: R-4 must be the only name, and the count
    // of unnamed reports must stay at 1.
    proxied.toStartupDatabase(
        {[&](const ClearedRequest &c) { named.append(c.request.RequestID); }, [&] { ++unnamed; }});
    EXPECT_EQ(named, QStringList{"R-4"});
    EXPECT_EQ(unnamed, 1);
}

struct NulCase {
    const char *name;
    std::function<void(uctlADO &)> write;
    const char *column;
    QString table;
};

class NulValues : public WebFrontEndFixture {
protected:
    void SetUp() override
    {
        WebFrontEndFixture::SetUp();
        if (databaseReady())
            numberGroups();
    }
};

TEST_F(NulValues, AValueHoldingNulIsRefusedNamingItsColumnAndNothingIsWritten)
{
    // Three characters with NUL in the middle. A QString can hold it, but a PostgreSQL text value
    // cannot.
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    IPDongleTable[0].PDUs[0].DeviceLevel = "01";
    IPDongleTable[0].PDUs[0].Outlets[0].OutletID = "01";
    // The outlet case passes only indexes and a column name, so its bad value has to be waiting in
    // the table in memory.
    IPDongleTable[0].PDUs[0].Outlets[0].OutletName = withNul;
    const QList<NulCase> cases{
        {"SNMP community", [&](uctlADO &a) { a.toChangeSNMPCommunityString(withNul); }, "CommunityString",
         QStringLiteral("tb_SNMPConfiguration")},
        {"SMTP server", [&](uctlADO &a) { a.toChangeSMTPServer(withNul); }, "SMTPSer",
         QStringLiteral("tb_SMTPConfiguration")},
        {"process index", [&](uctlADO &a) { a.toAddRequest(withNul, QStringLiteral("01")); }, "Idx",
         QStringLiteral("tb_Process")},
        {"process value", [&](uctlADO &a) { a.toAddRequest(QStringLiteral("R-1"), withNul); }, "Value",
         QStringLiteral("tb_Process")},
        {"request output", [&](uctlADO &a) { a.toSETRequestByID(QStringLiteral("R-1"), withNul); }, "Output",
         QStringLiteral("tb_Request")},
        {"system log user", [&](uctlADO &a) { a.toSETOverallSYSLog(SystemEvent::OperatorAdded, withNul); },
         "Description", QStringLiteral("tb_SYSLog")},
        {"group log user",
         [&](uctlADO &a) { a.toSETSYSLog(GroupEvent::OutletSwitched, withNul, 0, 0, 0, QStringLiteral("1")); },
         "Description", groupLogTableName(QStringLiteral("01"), GroupLogTable::SYSLog)},
        {"outlet name", [&](uctlADO &a) { a.toSETOutlet(0, 0, 0, {QStringLiteral("OutletName")}, 1); }, "OutletName",
         QStringLiteral("tb_Outlet")},
    };
    // Gives the "request output" case an existing row to update; without it, an unchanged table
    // would prove little.
    insertRequest("R-1", "admin", input("0x001", "a"), "2024/05/01 10:00:00");
    for (const NulCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A digest over all rows in a fixed order also notices a changed value, which a row count
        // would miss for the cases that update settings.
        const QString before = web.runStatement(QStringLiteral("SELECT md5(CAST(array_agg(t ORDER BY t) AS TEXT)) "
                                                               "FROM \"%1\" t")
                                                    .arg(c.table))
                                   .rows.at(0)
                                   .text(0);
        try {
            c.write(ado);
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError &error) {
            // The column is searched for with its double quotes, so a short name such as Value
            // cannot match by chance inside other text.
            EXPECT_TRUE(error.description().contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.column))))
                << error.description().toStdString();
        }
        const QString after = web.runStatement(QStringLiteral("SELECT md5(CAST(array_agg(t ORDER BY t) AS TEXT)) "
                                                              "FROM \"%1\" t")
                                                   .arg(c.table))
                                  .rows.at(0)
                                  .text(0);
        EXPECT_EQ(after, before);
    }
}

TEST_F(NulValues, ALoginHoldingNulFails)
{
    const QString digest = QStringLiteral("0CC175B9C0F1B6A831C399E269772661");
    web.runStatement("UPDATE \"tb_SystemUser\" SET \"UserID\" = ?, \"Password\" = ? WHERE \"SystemUserID\" = ?",
                     {QStringLiteral("admin"), digest, QStringLiteral("01")});
    QString key;
    // The plain pair must log in first; otherwise the refusals below could have some other cause
    // than the NUL.
    ASSERT_TRUE(ado.toAuthenticateUserLogin("admin", digest, key));
    const QString nul(QChar(0));
    const QList<std::pair<QString, QString>> logins{
        {"admin" + nul, digest},
        {"admin" + nul + "x", digest},
        {"admin", digest + nul + "x"},
        {"admin", digest + nul},
    };
    for (const auto &[name, password] : logins) {
        QString found;
        // Prints lengths because a NUL is hard to see in the output; the first pair shows as 6 32.
        EXPECT_FALSE(ado.toAuthenticateUserLogin(name, password, found)) << name.size() << " " << password.size();
        EXPECT_TRUE(found.isEmpty());
    }
}

TEST_F(NulValues, ASettingTooWideIsRefusedNamingTheSettingAndTheColumn)
{
    // The width is read from the schema table, so the test follows a change of the column. It must
    // be above zero for width + 1 to mean one character too many.
    const int width =
        schemaTable(QStringLiteral("tb_SNMPConfiguration"))
            .columns
            .at(schemaTable(QStringLiteral("tb_SNMPConfiguration")).columnIndex(QStringLiteral("CommunityString")))
            .width;
    ASSERT_GT(width, 0);
    try {
        ado.toChangeSNMPCommunityString(QString(width + 1, QLatin1Char('c')));
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.description().contains("tb_SNMPConfiguration.CommunityString"))
            << error.description().toStdString();
        EXPECT_TRUE(error.description().contains("SystemCore")) << error.description().toStdString();
    }
    // The other side of the limit: exactly width characters are accepted, on the same connection
    // that has just refused one more.
    EXPECT_TRUE(ado.toChangeSNMPCommunityString(QString(width, QLatin1Char('c'))));
}

} // namespace
