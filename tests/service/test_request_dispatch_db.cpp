// The request tick against the real server, with psql writing the rows as
// the web front end does: taking, order, the process row, the sweep, and a
// burst from two front-end connections.

#include "database/uctlADO.h"
#include "platform/Clock.h"
#include "service/PollCycle.h"
#include "service/RequestDispatcher.h"
#include "service/ServiceContext.h"
#include "tests/support/DbTestEnv.h"
#include "tests/support/PsqlFrontEnd.h"
#include "tests/support/ServiceDatabase.h"
#include "platform/TextFormats.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <memory>

using namespace corvantis;

namespace {

const QChar RS(30), US(31);

// Every command handed to a handler: RequestID and its parameter.
QStringList calls;

void record(ServiceContext &, const RequestCall &call) { calls << call.M_RequestID + ' ' + call.command().field(2); }

const std::array<RequestCode, 1> Table{{{"0x001", record, NoRequestFlags, "records"}}};

QString command(const QString &parameter)
{
    return QStringLiteral("REQ_0x001") + US + QStringLiteral("x") + US + parameter + RS;
}

QString stamp(int second) { return platform::stampText(QDateTime(QDate(2026, 3, 1), QTime(10, 0)).addSecs(second)); }

class RequestDispatchDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        calls.clear();
        m_db = std::make_unique<dbtest::ServiceDatabase>(QStringLiteral("reqdisp"));
        ASSERT_TRUE(m_db->ok()) << m_db->error().toStdString();
        m_ado.toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), m_db->name());
        m_frontEnd = std::make_unique<dbtest::PsqlFrontEnd>(m_db->name());
        m_dispatcher = std::make_unique<RequestDispatcher>(m_context, Table);
    }

    void TearDown() override
    {
        m_dispatcher.reset();
        m_ado.toCloseConn();
        m_db.reset();
    }

    void frontEnd(const QString &sql) { ASSERT_EQ(m_frontEnd->run(sql), QString()); }

    // Status and Timeout of the request, or nothing when it is gone.
    QStringList request(const QString &id)
    {
        const auto result = m_ado.runStatement(
            QStringLiteral("SELECT \"Status\", \"Timeout\" FROM \"tb_Request\" WHERE \"RequestID\" = ?"), {id});
        if (result.rows.isEmpty())
            return {};
        return {result.rows.first().text(0), result.rows.first().text(1)};
    }

    int count(const QString &sql) { return m_ado.runStatement(sql).rows.at(0).text(0).toInt(); }

    std::unique_ptr<dbtest::ServiceDatabase> m_db;
    std::unique_ptr<dbtest::PsqlFrontEnd> m_frontEnd;
    uctlADO m_ado;
    platform::ManualClock m_clock;
    PollCycle m_cycle;
    ServiceContext m_context{m_ado, nullptr, m_clock, m_cycle, {}};
    std::unique_ptr<RequestDispatcher> m_dispatcher;
};

} // namespace

TEST_F(RequestDispatchDb, ARequestIsTakenOnceAndItsCommandsRunInOrder)
{
    frontEnd(dbtest::PsqlFrontEnd::insertRequest("REQ1", "alice", command("a") + command("b") + command("c"), stamp(0))
             + QStringLiteral("INSERT INTO \"tb_Process\" (\"Idx\", \"Value\") VALUES ('REQ1', '01');\n")
             + QStringLiteral("INSERT INTO \"tb_Process\" (\"Idx\", \"Value\") VALUES ('REQ1123', '01');\n"));

    m_dispatcher->tick();
    EXPECT_EQ(calls, QStringList({"REQ1 a", "REQ1 b", "REQ1 c"}));
    EXPECT_EQ(request("REQ1"), QStringList({"0", "0"}));
    // The RequestID's own process row goes; a token's row is not the request's.
    EXPECT_EQ(count("SELECT count(*) FROM \"tb_Process\" WHERE \"Idx\" = 'REQ1'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM \"tb_Process\" WHERE \"Idx\" = 'REQ1123'"), 1);

    m_dispatcher->tick();
    m_dispatcher->tick();
    EXPECT_EQ(calls.size(), 3);
    EXPECT_EQ(request("REQ1"), QStringList({"0", "0"})) << "a dispatched request stays until the sweep";
}

TEST_F(RequestDispatchDb, RequestsRunInTheOrderOfTheirStampsOnePerTick)
{
    // Inserted out of order; the stamps decide.
    frontEnd(dbtest::PsqlFrontEnd::insertRequest("R3", "u", command("3"), stamp(30))
             + dbtest::PsqlFrontEnd::insertRequest("R1", "u", command("1"), stamp(10))
             + dbtest::PsqlFrontEnd::insertRequest("R4", "u", command("4"), stamp(40))
             + dbtest::PsqlFrontEnd::insertRequest("R2", "u", command("2"), stamp(20)));
    m_dispatcher->tick();
    EXPECT_EQ(calls, QStringList({"R1 1"}));
    EXPECT_EQ(m_dispatcher->lst_Request().size(), 3);
    frontEnd(dbtest::PsqlFrontEnd::insertRequest("R0", "u", command("0"), stamp(0)));
    for (int i = 0; i < 4; ++i)
        m_dispatcher->tick();
    // R0 came after the others had been taken: it waits its turn behind them.
    EXPECT_EQ(calls, QStringList({"R1 1", "R2 2", "R3 3", "R4 4", "R0 0"}));
}

TEST_F(RequestDispatchDb, TheSweepAgesTakenRequestsAndDeletesThemAtTheFourthSweep)
{
    frontEnd(dbtest::PsqlFrontEnd::insertRequest("OLD", "u", command("x"), stamp(0)));
    m_dispatcher->tick();
    frontEnd(dbtest::PsqlFrontEnd::insertRequest("NEW", "u", command("y"), stamp(1)));

    // The sweep timer fires once a minute and acts on every tenth minute.
    const auto minutes = [&](int n) {
        for (int i = 0; i < n; ++i) {
            m_clock.advanceSecs(60);
            m_dispatcher->sweepTick();
        }
    };
    minutes(9);
    EXPECT_EQ(request("OLD"), QStringList({"0", "0"}));
    minutes(1);
    EXPECT_EQ(request("OLD"), QStringList({"0", "1"}));
    minutes(20);
    EXPECT_EQ(request("OLD"), QStringList({"0", "3"}));
    minutes(10);
    EXPECT_EQ(request("OLD"), QStringList());
    // A request not taken yet is never swept.
    EXPECT_EQ(request("NEW"), QStringList({"1", "0"}));
}

TEST_F(RequestDispatchDb, ABurstFromTwoConnectionsIsTakenCompletelyAndEachRequestOnce)
{
    constexpr int PerConnection = 250;
    QString scriptA, scriptB;
    for (int i = 0; i < PerConnection; ++i) {
        // Both connections stamp the same seconds: across them there is no order.
        scriptA += dbtest::PsqlFrontEnd::insertRequest(QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')), "a",
                                                       command(QString::number(i)), stamp(i));
        scriptB += dbtest::PsqlFrontEnd::insertRequest(QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0')), "b",
                                                       command(QString::number(i)), stamp(i));
    }
    // A second service connection takes in between as well: a request must
    // still be carried out by one taker only.
    uctlADO rival;
    rival.toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), m_db->name());
    RequestList rivalQueue;

    const auto a = m_frontEnd->start(scriptA);
    const auto b = m_frontEnd->start(scriptB);
    QTimer timer;
    timer.setInterval(1);
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        m_dispatcher->tick();
        if (++ticks % 7 == 0)
            rival.toGETRequest(rivalQueue);
    });
    timer.start();
    QDeadlineTimer deadline(180000);
    const auto done = [&] {
        return a->state() == QProcess::NotRunning && b->state() == QProcess::NotRunning
            && calls.size() + rivalQueue.size() >= 2 * PerConnection && m_dispatcher->lst_Request().isEmpty();
    };
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    timer.stop();
    rival.toCloseConn();
    ASSERT_EQ(dbtest::PsqlFrontEnd::outcome(*a), QString());
    ASSERT_EQ(dbtest::PsqlFrontEnd::outcome(*b), QString());

    QHash<QString, int> times;
    for (const QString &call : std::as_const(calls))
        ++times[call.section(' ', 0, 0)];
    for (const RequestListItem &item : std::as_const(rivalQueue))
        ++times[item.RequestID];
    EXPECT_EQ(times.size(), 2 * PerConnection);
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM \"tb_Request\" WHERE \"Status\" = '0'"), 2 * PerConnection);

    // Each connection's own requests carry rising stamps and commit one after
    // the other, so they run in that order.
    for (const QString &connection : {QStringLiteral("A"), QStringLiteral("B")}) {
        int last = -1;
        for (const QString &call : std::as_const(calls)) {
            if (!call.startsWith(connection))
                continue;
            const int n = call.mid(1, 3).toInt();
            EXPECT_GT(n, last) << call.toStdString();
            last = n;
        }
    }
    std::cout << "burst: " << calls.size() << " carried out here, " << rivalQueue.size() << " taken by the rival, in "
              << ticks << " ticks\n";
}
