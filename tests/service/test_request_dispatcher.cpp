// The request tick with a recording handler table and a request store in
// memory: what reaches which handler, in which order, and what a failing or
// re-entered tick does.

#include "database/core/DatabaseError.h"
#include "database/RequestListItem.h"
#include "database/uctlADO.h"
#include "device_link/mTimeCount.h"
#include "platform/Clock.h"
#include "service/PollCycle.h"
#include "service/RequestDispatcher.h"
#include "service/ServiceContext.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

using namespace corvantis;

namespace {

// Runs the request dispatcher tick by tick and compares what its handlers and its store do with
// one expected list. A test queues rows in the fixture and calls tick; the take lambda hands the
// rows to the dispatcher, whose handlers from the small table below write their entries before the
// finish entry. Handlers and store write to the same journal, so one comparison covers both what
// ran and in which order. SetUp has to come first: it empties that shared list and sets the
// pointer through which a handler can tick again.
const QChar RS(30), US(31);

// What the handlers and the store saw, in order.
QStringList journal;
// The table takes plain functions, which cannot capture the fixture, so reenters() finds the
// dispatcher here. It is null outside the span from SetUp to TearDown.
RequestDispatcher *current = nullptr;

void record(ServiceContext &, const RequestCall &call)
{
    journal << QStringLiteral("%1 %2 %3 %4")
                   .arg(call.command().code(), call.M_RequestID, call.M_UserID, call.command().field(2));
}
void failsWithDatabaseError(ServiceContext &, const RequestCall &call)
{
    journal << QStringLiteral("db-fail ") + call.M_RequestID;
    throw DatabaseError(QStringLiteral("statement failed"));
}
void failsWithOtherError(ServiceContext &, const RequestCall &call)
{
    journal << QStringLiteral("fail ") + call.M_RequestID;
    throw std::out_of_range("index");
}
// Whatever the nested tick did would be journaled between the enter and leave entries, so two
// adjacent entries show that it did nothing.
void reenters(ServiceContext &, const RequestCall &call)
{
    journal << QStringLiteral("enter ") + call.M_RequestID;
    current->tick();
    journal << QStringLiteral("leave ") + call.M_RequestID;
}
// Waits as a handler that pings or stops a link does, while the request
// timer keeps firing.
void waits(ServiceContext &, const RequestCall &call)
{
    journal << QStringLiteral("wait ") + call.M_RequestID;
    toDelayMS(60);
    journal << QStringLiteral("waited ") + call.M_RequestID;
}

const std::array<RequestCode, 7> Table{{
    {"0x001", record, NoRequestFlags, "records"},
    {"0x002", failsWithDatabaseError, NoRequestFlags, "fails"},
    {"0x003", nullptr, NoRequestFlags, "not handled yet"},
    {"0x004", failsWithOtherError, NoRequestFlags, "fails otherwise"},
    {"0x009", waits, NoRequestFlags, "waits"},
    {"0x022", record, KeepsSpecialCharacters, "records unfiltered"},
    {"0x048", reenters, NoRequestFlags, "re-enters the tick"},
}};

// The closing 30 belongs to the command, so results can be joined with + and each still counts as
// complete: two calls give an Input of two commands.
QString command(const QString &code, const QString &parameter)
{
    return QStringLiteral("REQ_") + code + US + QStringLiteral("x") + US + parameter + RS;
}

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        journal.clear();
        current = &m_dispatcher;
    }
    void TearDown() override { current = nullptr; }

    void queue(const QString &id, const QString &input, const QString &user = QStringLiteral("web"))
    {
        m_store << RequestListItem{id, user, input};
    }

    RequestList m_store; // new rows, as the front end left them
    int m_takes = 0;
    uctlADO m_database;
    platform::ManualClock m_clock;
    PollCycle m_cycle;
    ServiceContext m_context{m_database, nullptr, m_clock, m_cycle, {}};
    // Makes the take throw before it touches m_store, so the rows stay there for a later tick.
    bool m_failTake = false;
    // Declared last because members are initialised in this order and the dispatcher is built from
    // m_context, which is built from m_database, m_clock and m_cycle.
    RequestDispatcher m_dispatcher{m_context, Table,
                                   RequestStore{
                                       [this](RequestList &queue) {
                                           ++m_takes;
                                           journal << QStringLiteral("take");
                                           if (m_failTake)
                                               throw DatabaseError(QStringLiteral("connection lost"));
                                           // Appending keeps rows the queue still holds in front
                                           // of the new ones, and clearing the store hands each
                                           // row over once.
                                           queue << m_store;
                                           m_store.clear();
                                       },
                                       [](const QString &id) { journal << QStringLiteral("finish ") + id; },
                                       [] { journal << QStringLiteral("sweep"); },
                                   }};
};

} // namespace

TEST_F(Dispatcher, CommandsReachTheirHandlersInOrderThenTheProcessRowGoes)
{
    queue("R1", command("0x001", "a") + command("0x001", "b") + command("0x001", "c"), "alice");
    m_dispatcher.tick();
    EXPECT_EQ(journal, QStringList({"take", "0x001 R1 alice a", "0x001 R1 alice b", "0x001 R1 alice c", "finish R1"}));
    journal.clear();
    m_dispatcher.tick();
    EXPECT_EQ(journal, QStringList({"take"}));
}

TEST_F(Dispatcher, OneRequestPerTickOldestFirstAndNewOnesTakenEveryTick)
{
    queue("R1", command("0x001", "1"));
    queue("R2", command("0x001", "2"));
    m_dispatcher.tick();
    queue("R3", command("0x001", "3"));
    m_dispatcher.tick();
    // Tick one took R1 and R2 and ran R1; tick two took R3 and ran R2, so R3 alone is left.
    EXPECT_EQ(m_dispatcher.lst_Request().size(), 1);
    m_dispatcher.tick();
    EXPECT_EQ(journal,
              QStringList({"take", "0x001 R1 web 1", "finish R1", "take", "0x001 R2 web 2", "finish R2", "take",
                           "0x001 R3 web 3", "finish R3"}));
    EXPECT_EQ(m_takes, 3);
}

TEST_F(Dispatcher, UnknownAndUnhandledCodesAreSkipped)
{
    // Besides the two codes without a handler, the Input holds a code in the wrong case, an empty
    // command between two 30s, one too short for a code, and a tail with no closing 30.
    const QString input = command("0x003", "no handler") + command("0x014", "no such code")
        + command("0X001", "capital X") + RS + QStringLiteral("short") + RS + command("0x001", "runs")
        + QStringLiteral("REQ_0x001") + US + "x" + US + "after the last separator";
    queue("R1", input);
    m_dispatcher.tick();
    EXPECT_EQ(journal, QStringList({"take", "0x001 R1 web runs", "finish R1"}));
}

TEST_F(Dispatcher, AnInputWithoutSeparatorRunsNothingButFinishes)
{
    queue("R1", QStringLiteral("REQ_0x001") + US + "x" + US + "1");
    m_dispatcher.tick();
    EXPECT_EQ(journal, QStringList({"take", "finish R1"}));
}

TEST_F(Dispatcher, OnlyTheBackupPathKeepsFilteredCharacters)
{
    // Removing & leaves the blanks on both its sides, hence the two blanks before x.
    queue("R1", command("0x022", "C:\\\\Logs\\\\") + command("0x001", "C:\\Logs\\ & \"x\";'#"));
    m_dispatcher.tick();
    EXPECT_EQ(journal, QStringList({"take", "0x022 R1 web C:\\\\Logs\\\\", "0x001 R1 web C:Logs  x", "finish R1"}));
}

TEST_F(Dispatcher, AFailingCommandIsLoggedAndTheNextOneRuns)
{
    queue("R1",
          command("0x002", "") + command("0x001", "after db") + command("0x004", "") + command("0x001", "after other"));
    m_dispatcher.tick();
    EXPECT_EQ(journal,
              QStringList(
                  {"take", "db-fail R1", "0x001 R1 web after db", "fail R1", "0x001 R1 web after other", "finish R1"}));
}

TEST_F(Dispatcher, AFailedTakeStillServesTheQueue)
{
    queue("R1", command("0x001", "1"));
    queue("R2", command("0x001", "2"));
    m_dispatcher.tick();
    m_failTake = true;
    queue("R3", command("0x001", "3"));
    // R2 was already taken by the first tick, so it runs although this take throws; R3 stays in
    // m_store.
    m_dispatcher.tick();
    EXPECT_EQ(journal, QStringList({"take", "0x001 R1 web 1", "finish R1", "take", "0x001 R2 web 2", "finish R2"}));
    m_failTake = false;
    m_dispatcher.tick();
    EXPECT_TRUE(journal.contains("0x001 R3 web 3"));
}

TEST_F(Dispatcher, ANestedTickDoesNothingWhileARequestIsCarriedOut)
{
    queue("R1", command("0x048", "") + command("0x001", "next"));
    // R2 is in the queue before R1 runs, so the nested tick has a request it could wrongly start.
    queue("R2", command("0x001", "second request"));
    m_dispatcher.tick();
    EXPECT_EQ(journal, QStringList({"take", "enter R1", "leave R1", "0x001 R1 web next", "finish R1"}));
    EXPECT_FALSE(m_dispatcher.busy());
    m_dispatcher.tick();
    EXPECT_TRUE(journal.contains("0x001 R2 web second request"));
}

TEST_F(Dispatcher, TheRequestTimerFiringDuringAWaitStartsNoSecondRequest)
{
    queue("R1", command("0x009", "") + command("0x001", "same request"));
    queue("R2", command("0x001", "second request"));
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [this] { m_dispatcher.tick(); });
    timer.start();
    // The test runs no event loop of its own, so the timer can fire only within this call, while
    // the 0x009 handler waits 60 ms against an interval of 1 ms.
    m_dispatcher.tick();
    timer.stop();
    const int waited = int(journal.indexOf("waited R1"));
    // indexOf gives -1 for a missing entry, and the next check reads the entry before this one, so
    // 0 would be out of range too.
    ASSERT_GE(waited, 1);
    EXPECT_EQ(journal.at(waited - 1), "wait R1") << "a nested tick took or ran something";
    EXPECT_EQ(journal.indexOf("0x001 R2 web second request"), -1) << journal.join(" | ").toStdString();
    EXPECT_EQ(journal.mid(waited), QStringList({"waited R1", "0x001 R1 web same request", "finish R1"}));
}

TEST_F(Dispatcher, SweepTickSweeps)
{
    m_dispatcher.sweepTick();
    EXPECT_EQ(journal, QStringList({"sweep"}));
}
