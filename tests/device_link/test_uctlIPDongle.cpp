// The link control against simulated dongles on loopback addresses of this
// process, driven in poll cycles as the main form drives it.

#include "tools/DongleSimulator.h"
#include "tests/support/SimulatedLinkTest.h"
#include "device_link/mGlobalVariablePDU.h"
#include "device_link/mPasswordEncryption.h"
#include "device_link/uctlIPDongle.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <unistd.h>

using namespace corvantis;
using corvantis::testsupport::waitFor;

namespace {

// Short ticks keep the suite quick; every count of the link is in ticks.
constexpr int TestTick = 25;

const QString DonglePassword = QStringLiteral("s3cret!");

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stopAll();
        m_cycle = std::make_unique<PollCycleOracle>();
        testsupport::resetProcessTables();
    }

    void TearDown() override
    {
        stopAll();
        ServiceStarted = false;
    }

    void stopAll()
    {
        for (auto &link : m_links)
            link->toStopIPDongle();
        m_links.clear();
        m_sims.clear();
        m_cycle.reset();
    }

    // As the main form does when a group is disabled and later enabled.
    void stopLink(int index)
    {
        m_cycle->disable(index);
        m_links[index]->toStopIPDongle();
    }
    void restartLink(int index, const QHostAddress &dongle)
    {
        start(*m_links[index], dongle);
        m_cycle->enable(index);
    }

    DongleSimulator &addDongle(const QHostAddress &address = nextAddress())
    {
        auto sim = std::make_unique<DongleSimulator>(address);
        sim->settings().password = DonglePassword;
        sim->settings().name = QStringLiteral("Dongle %1").arg(m_sims.size());
        EXPECT_TRUE(sim->start()) << qPrintable(address.toString());
        m_sims.push_back(std::move(sim));
        return *m_sims.back();
    }

    uctlIPDongle &addLink(int groupIndex = 0)
    {
        auto link = std::make_unique<uctlIPDongle>();
        link->setTickInterval(TestTick);
        link->setConnectionIndex(QString::number(groupIndex));
        m_cycle->add(link.get());
        m_links.push_back(std::move(link));
        return *m_links.back();
    }

    static void start(uctlIPDongle &link, const QHostAddress &dongle, const QString &password = DonglePassword,
                      bool lost = false)
    {
        link.toStartIPDongle(dongle.toString(), IPDongleCommandPort, toEncryptPassword(password), lost);
    }

    // Lets the link tick n more times.
    bool waitTicks(int link, int n)
    {
        const int target = m_cycle->ticks(link) + n;
        return waitFor([&] { return m_cycle->ticks(link) >= target; });
    }

    QString history(int link) const { return m_cycle->eventsOf(link).join(u' '); }

    std::unique_ptr<PollCycleOracle> m_cycle;
    std::vector<std::unique_ptr<DongleSimulator>> m_sims;
    std::vector<std::unique_ptr<uctlIPDongle>> m_links;
};

} // namespace

TEST_F(LinkTest, ConnectsVerifiesAndPublishesTheDonglesConfiguration)
{
    DongleSimulator &sim = addDongle();
    sim.settings().name = QStringLiteral("Rack;A");
    sim.settings().location = QStringLiteral("Hall 2, row 7, rack 12");
    sim.settings().serialNumber = QStringLiteral("SN4711");
    sim.settings().firmwarePart1 = QStringLiteral("1.02");
    sim.settings().firmwarePart2 = QStringLiteral("B3");
    uctlIPDongle &link = addLink();
    start(link, sim.address());

    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'C') == 1; })) << qPrintable(history(0));
    const QStringList events = m_cycle->eventsOf(0);
    // A slot is taken in the first tick; the dongle is verified once it has
    // been connected, the socket opened and the query answered.
    EXPECT_EQ(events.first(), "S2");
    EXPECT_EQ(events.at(1), "P");
    const qsizetype verified = events.indexOf("S1");
    ASSERT_GE(verified, 5);
    EXPECT_EQ(events.mid(verified, 3), (QStringList{"S1", "C", "P"}));
    EXPECT_EQ(events.count("S2"), 1);
    EXPECT_EQ(events.count("S0"), 0);

    EXPECT_EQ(link.IPDongleDeviceName(), "RackA");
    EXPECT_EQ(link.IPDongleLocation(), "Hall 2, row 7, r");
    EXPECT_EQ(link.IPDonglePassword(), toEncryptPassword(DonglePassword));
    EXPECT_EQ(link.IPDongleDHCP(), "0");
    EXPECT_EQ(link.IPDongleIPaddress(), sim.address().toString());
    EXPECT_EQ(link.IPDongleSubnet(), "255.0.0.0");
    EXPECT_EQ(link.IPDongleGateway(), "127.0.0.1");
    EXPECT_EQ(link.IPDonglePort(), "4000");
    EXPECT_EQ(link.IPDongleSerialNumber(), "SN4711");
    EXPECT_EQ(link.IPDongleMACaddress(), "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(link.IPDongleFirmware(), "1.02-B3");
    EXPECT_EQ(link.property("IPDongleFirmware").toString(), "1.02-B3");
    EXPECT_EQ(sim.queryCount(), 1);
    EXPECT_EQ(sim.openConnectionCount(), 1);

    // The slot is held until the tick after the verification.
    EXPECT_EQ(ConnectingCount, 1);
    ASSERT_TRUE(waitTicks(0, 1));
    EXPECT_EQ(ConnectingCount, 0);
    ASSERT_TRUE(waitTicks(0, 3));
    EXPECT_EQ(m_cycle->count(0, 'S'), 2) << qPrintable(history(0));
}

TEST_F(LinkTest, WrongPasswordIsReportedOnlyAsAGivenUpLink)
{
    DongleSimulator &sim = addDongle();
    sim.settings().password = QStringLiteral("other");
    uctlIPDongle &link = addLink();
    start(link, sim.address());

    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'S', 0) >= 2; })) << qPrintable(history(0));
    EXPECT_EQ(m_cycle->count(0, 'S', 1), 0);
    EXPECT_EQ(m_cycle->count(0, 'C'), 0);
    EXPECT_EQ(ConnectingCount, 0);
    // The configuration was published before the digests were compared.
    EXPECT_EQ(link.IPDonglePassword(), toEncryptPassword("other"));
    // The query was repeated before the link gave up.
    EXPECT_GE(sim.queryCount(), 2);
    // Every tick of a given-up link reports status 0, then the end of the tick.
    const QStringList events = m_cycle->eventsOf(0);
    const qsizetype first = events.indexOf("S0");
    for (qsizetype i = first; i + 1 < events.size(); i += 2) {
        EXPECT_EQ(events.at(i), "S0") << i;
        EXPECT_EQ(events.at(i + 1), "P") << i;
    }
}

TEST_F(LinkTest, AbsentDongleIsGivenUpAfterThreeTriesAndConnectsWhenReleased)
{
    const QHostAddress address = nextAddress(); // nothing listens there yet
    uctlIPDongle &link = addLink();
    start(link, address);

    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'S', 0) >= 3; })) << qPrintable(history(0));
    // Slot in the first tick; three attempts of nine ticks each; the next tick
    // gives up and the one after reports status 0: 29 ticks after status 2.
    const int slotTick = 1;
    int tick = 0, firstLost = 0;
    for (const PollCycleOracle::Event &e : m_cycle->events()) {
        if (e.kind == 'P')
            ++tick;
        else if (e.kind == 'S' && e.status == 0 && firstLost == 0)
            firstLost = tick + 1;
    }
    EXPECT_EQ(firstLost - slotTick, 29) << qPrintable(history(0));
    EXPECT_EQ(m_cycle->count(0, 'S', 2), 1);
    EXPECT_EQ(ConnectingCount, 0);

    // Given up, it stays given up until it is told to connect again.
    DongleSimulator &sim = addDongle(address);
    ASSERT_TRUE(waitTicks(0, 12));
    EXPECT_EQ(sim.connectionCount(), 0);
    EXPECT_EQ(m_cycle->count(0, 'S', 2), 1);

    const size_t released = m_cycle->events().size();
    link.toTerminateConnection(false);
    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'C', -1, released) == 1; })) << qPrintable(history(0));
    EXPECT_EQ(m_cycle->count(0, 'S', 2, released), 1);
    EXPECT_EQ(m_cycle->count(0, 'S', 0, released), 0);
}

TEST_F(LinkTest, LinkStartedLostTouchesNothingUntilReleased)
{
    DongleSimulator &sim = addDongle();
    uctlIPDongle &link = addLink();
    start(link, sim.address(), DonglePassword, /*lost=*/true);

    ASSERT_TRUE(waitTicks(0, 10));
    EXPECT_EQ(m_cycle->eventsOf(0).mid(0, 4), (QStringList{"S0", "P", "S0", "P"}));
    EXPECT_EQ(m_cycle->count(0, 'S', 0), 10);
    EXPECT_EQ(sim.connectionCount(), 0);
    EXPECT_EQ(sim.queryCount(), 0);
    EXPECT_EQ(ConnectingCount, 0);

    link.toTerminateConnection(false);
    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'C') == 1; })) << qPrintable(history(0));
}

// The UDP faults all end the same way: the query is repeated until the
// fourth opening of the socket, then the link gives up.
TEST_F(LinkTest, DongleThatDoesNotAnswerTheQueryIsGivenUp)
{
    struct Case {
        const char *what;
        bool answer;
        bool fromElsewhere;
        int queries;
    };
    const Case cases[] = {
        {"no answer", false, false, 4},
        {"answers from another address", true, true, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DongleSimulator &sim = addDongle();
        sim.setAnswerQueries(c.answer);
        if (c.fromElsewhere) {
            ASSERT_TRUE(sim.setAnswerFrom(nextAddress()));
        }
        const int index = 0;
        uctlIPDongle &link = addLink();
        start(link, sim.address());

        ASSERT_TRUE(waitFor([&] { return m_cycle->count(index, 'S', 0) >= 1; })) << qPrintable(history(index));
        EXPECT_EQ(m_cycle->count(index, 'S', 1), 0);
        EXPECT_EQ(sim.queryCount(), c.queries);
        EXPECT_EQ(sim.connectionCount(), 1); // TCP itself was fine
        EXPECT_EQ(ConnectingCount, 0);
        EXPECT_TRUE(link.IPDongleDeviceName().isEmpty()); // nothing was read
    }
}

TEST_F(LinkTest, UnansweredQueryIsRepeated)
{
    DongleSimulator &sim = addDongle();
    sim.goSilentFor(60000);
    // The first query goes unanswered; the dongle is back for the second.
    QObject::connect(&sim, &DongleSimulator::queryReceived, &sim, [&] {
        if (sim.queryCount() == 2)
            sim.goSilentFor(0);
    });
    uctlIPDongle &link = addLink();
    start(link, sim.address());

    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'C') == 1; })) << qPrintable(history(0));
    EXPECT_EQ(sim.queryCount(), 2);
    EXPECT_EQ(m_cycle->count(0, 'S', 0), 0);
    EXPECT_EQ(link.IPDongleDeviceName(), "Dongle 0");
}

// Which kinds make up the three replies is not checked; a block that did not
// come leaves its properties as they were.
TEST_F(LinkTest, ThreeMainRepliesVerifyAndKeepTheEarlierFirmware)
{
    DongleSimulator &sim = addDongle();
    addLink();
    start(*m_links[0], sim.address());
    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'C') == 1; })) << qPrintable(history(0));
    EXPECT_EQ(m_links[0]->IPDongleFirmware(), "1.02-B3");

    sim.settings().name = QStringLiteral("Renamed");
    sim.settings().firmwarePart1 = QStringLiteral("2.00");
    sim.settings().mainReplyCopies = 3;
    sim.settings().sendSecondBlock = false;
    sim.settings().sendFirmwareBlock = false;
    stopLink(0);
    restartLink(0, sim.address());
    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'C') == 2; })) << qPrintable(history(0));
    EXPECT_EQ(m_links[0]->IPDongleDeviceName(), "Renamed");
    EXPECT_EQ(m_links[0]->IPDongleFirmware(), "1.02-B3");
}

TEST_F(LinkTest, DroppedConnectionIsRegainedWithoutANewSlot)
{
    DongleSimulator &sim = addDongle();
    addLink();
    start(*m_links[0], sim.address());
    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'C') == 1; })) << qPrintable(history(0));
    ASSERT_TRUE(waitTicks(0, 2));

    const size_t dropped = m_cycle->events().size();
    sim.dropConnections();
    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'C', -1, dropped) == 1; })) << qPrintable(history(0));
    // An established link reconnects without taking a set-up slot, and
    // verifies again from the replies it already holds.
    EXPECT_EQ(m_cycle->count(0, 'S', 2, dropped), 0);
    EXPECT_EQ(m_cycle->count(0, 'S', 0, dropped), 0);
    EXPECT_EQ(m_cycle->count(0, 'S', 1, dropped), 1);
    EXPECT_EQ(sim.connectionCount(), 2);
    EXPECT_EQ(sim.queryCount(), 1);
    for (size_t i = dropped; i < m_cycle->events().size(); ++i)
        EXPECT_EQ(m_cycle->events()[i].connectingCount, 0);
}

TEST_F(LinkTest, ConnectionLostForGoodIsGivenUpAndRegainedWhenReleased)
{
    DongleSimulator &sim = addDongle();
    addLink();
    start(*m_links[0], sim.address());
    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'C') == 1; })) << qPrintable(history(0));

    const size_t lost = m_cycle->events().size();
    sim.setAcceptConnections(false);
    sim.dropConnections();
    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'S', 0, lost) >= 1; })) << qPrintable(history(0));
    EXPECT_EQ(m_cycle->count(0, 'S', 2, lost), 0);
    EXPECT_EQ(ConnectingCount, 0);

    const size_t back = m_cycle->events().size();
    ASSERT_TRUE(sim.setAcceptConnections(true));
    m_links[0]->toTerminateConnection(false);
    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'C', -1, back) == 1; })) << qPrintable(history(0));
    EXPECT_EQ(m_cycle->count(0, 'S', 2, back), 1);
    EXPECT_EQ(m_cycle->eventsOf(0).last(), "P");
}

TEST_F(LinkTest, SixLinksSetUpAtOnceAndTheSeventhWaitsForASlot)
{
    constexpr int Links = 7;
    for (int i = 0; i < Links; ++i) {
        DongleSimulator &sim = addDongle();
        start(addLink(i), sim.address());
    }
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < Links; ++i)
            if (m_cycle->count(i, 'C') != 1)
                return false;
        return true;
    })) << qPrintable(history(6));
    ASSERT_TRUE(waitTicks(6, 1));

    int sixInSetUp = 0;
    qint16 highest = 0;
    for (const PollCycleOracle::Event &e : m_cycle->events()) {
        highest = std::max(highest, e.connectingCount);
        sixInSetUp += e.kind == 'S' && e.status == 2 && e.connectingCount == 6;
    }
    EXPECT_EQ(highest, 6);
    EXPECT_GE(sixInSetUp, 1);
    EXPECT_EQ(ConnectingCount, 0);
    EXPECT_LE(m_cycle->worstTickSpread(), 1); // one tick per link per cycle

    // Exactly one link had to wait; it waited only while all six slots were
    // taken, raising nothing but the end of its ticks, and took its slot in
    // its first tick after one was given back.
    int waiting = -1;
    for (int i = 0; i < Links; ++i)
        if (m_cycle->eventsOf(i).first() == "P")
            waiting = waiting == -1 ? i : -2;
    ASSERT_GE(waiting, 0) << "exactly one link should have waited";
    const int slot = m_cycle->firstEvent(waiting, 'S', 2);
    qint16 before = 0;
    for (int i = 0; i < slot; ++i) {
        const PollCycleOracle::Event &e = m_cycle->events()[i];
        if (e.link == waiting) {
            EXPECT_EQ(e.kind, 'P');
            EXPECT_EQ(before, 6) << "waited at event " << i << " with a free slot";
        } else {
            before = e.connectingCount;
        }
    }
    EXPECT_LT(before, 6);
}

TEST_F(LinkTest, StoppedLinkGivesBackItsSlot)
{
    struct Case {
        const char *what;
        bool dongle; // false: nothing listens, the link keeps trying
        bool answerQuery; // false: connected but never verified
    };
    const Case cases[] = {{"connecting", false, true}, {"verifying", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const QHostAddress address = nextAddress();
        if (c.dongle) {
            DongleSimulator &sim = addDongle(address);
            sim.setAnswerQueries(c.answerQuery);
        }
        const int index = 0;
        uctlIPDongle &link = addLink();
        start(link, address);
        ASSERT_TRUE(waitTicks(index, 4));
        ASSERT_EQ(ConnectingCount, 1) << qPrintable(history(index));

        stopLink(index);
        EXPECT_EQ(ConnectingCount, 0);
        // Started again, it takes one slot, not a second one.
        restartLink(index, address);
        ASSERT_TRUE(waitTicks(index, 2));
        EXPECT_EQ(ConnectingCount, 1);
        stopLink(index);
        EXPECT_EQ(ConnectingCount, 0);
    }
}

TEST_F(LinkTest, RestartedLinkReadsItsPDUsAgain)
{
    for (bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst ? "stopped and started" : "started again");
        SetUp();
        ServiceStarted = true;
        PDURecord &pdu = IPDongleTable[3].PDUs[0];
        pdu.DeviceLevel = "01";
        pdu.MTSNum = "1";
        const QStringList reads{"-\x1e"
                                "0x22P00---",
                                "-\x1e"
                                "0x07P00---",
                                "-\x1e"
                                "0x16P00---",
                                "-\x1e"
                                "0x21P0000-",
                                "-\x1e"
                                "0x17P0000-"};

        DongleSimulator &sim = addDongle();
        const int index = 0;
        uctlIPDongle &link = addLink(3);
        start(link, sim.address());
        ASSERT_TRUE(waitFor([&] { return m_cycle->count(index, 'C') == 1; })) << qPrintable(history(index));
        ASSERT_TRUE(waitTicks(index, 1));
        // The tick that queues the reads sends the first one.
        EXPECT_EQ(link.requestQueue(), reads.mid(1));
        ASSERT_TRUE(waitFor([&] { return sim.receivedFrames().size() == 1; }));

        if (stopFirst) {
            stopLink(index);
            restartLink(index, sim.address());
        } else {
            start(link, sim.address());
        }
        EXPECT_TRUE(link.requestQueue().isEmpty());
        ASSERT_TRUE(waitFor([&] { return m_cycle->count(index, 'C') == 2; })) << qPrintable(history(index));
        ASSERT_TRUE(waitTicks(index, 1));
        // The read left unanswered by the restart goes out again first, so
        // the whole set is still queued.
        EXPECT_EQ(link.requestQueue(), reads);
        ASSERT_TRUE(waitFor([&] { return sim.receivedFrames().size() == 2; }));
        EXPECT_EQ(sim.receivedFrames().at(1).bytes, sim.receivedFrames().at(0).bytes);
    }
}

TEST_F(LinkTest, ReadsWaitForTheEndOfStartUpAndAGivenUpLinkDropsThem)
{
    IPDongleTable[0].PDUs[4].DeviceLevel = "05";
    DongleSimulator &sim = addDongle();
    uctlIPDongle &link = addLink(0);
    start(link, sim.address());
    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'C') == 1; })) << qPrintable(history(0));
    ASSERT_TRUE(waitTicks(0, 3));
    // Connected and verified before start-up ended, but nothing queued.
    EXPECT_TRUE(link.requestQueue().isEmpty());

    ServiceStarted = true;
    ASSERT_TRUE(waitTicks(0, 1));
    // Four reads queued, the first sent in the same tick.
    EXPECT_EQ(link.requestQueue().size(), 3);

    link.toTerminateConnection(true);
    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'S', 0) == 1; }));
    EXPECT_TRUE(link.requestQueue().isEmpty());

    // After a termination the reads come again with the next connection.
    link.toTerminateConnection(false);
    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'C') == 2; })) << qPrintable(history(0));
    ASSERT_TRUE(waitTicks(0, 1));
    // The first tick of the new connection resends the unanswered read.
    EXPECT_EQ(link.requestQueue().size(), 4);
}

namespace {

// The UDP sockets of this process bound to every IPv4 interface, as a link
// binds its own; the simulated dongles bind theirs to their own addresses.
int wildcardUdpSockets()
{
    QSet<QByteArray> own;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray path = fds.filePath(fd).toLocal8Bit();
        if (::readlink(path.constData(), target, sizeof target - 1) > 0 && qstrncmp(target, "socket:[", 8) == 0)
            own.insert(QByteArray(target + 8).chopped(1));
    }
    QFile table(QStringLiteral("/proc/self/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    table.readLine(); // the column titles
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        n += fields.size() > 9 && fields[1].startsWith("00000000:") && own.contains(fields[9]);
    }
    return n;
}

// The steps that wait before they open a socket towards the dongle.
enum class OpeningStep {
    ConfigurationUDP, // the restart sequence opening its UDP socket
    TickTCP, // a tick connecting
    TickUDP, // a tick opening the socket for the query
};

} // namespace

// The group of a link is disabled while a step of it waits to open a socket
// (the wait yields, so the disable runs inside it): when the wait ends, the
// step opens nothing. No connection or datagram reaches the group's dongle
// after the disable and the link holds no socket, also once the link is
// started again for its group towards another dongle (a UDP socket left open
// would carry the first query of the new start to the last dongle). The link
// is driven alone, released after each report until it is freed, so that
// nothing but the link itself closes what it opens.
TEST_F(LinkTest, AFreedLinkOpensNoSocketWhenAWaitingStepResumes)
{
    struct Case {
        const char *what;
        OpeningStep step;
    };
    const Case cases[] = {
        {"restart sequence opening UDP", OpeningStep::ConfigurationUDP},
        {"tick connecting over TCP", OpeningStep::TickTCP},
        {"tick opening UDP", OpeningStep::TickUDP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ServiceStarted = false; // no command goes out, so no other wait yields
        DongleSimulator &old = addDongle();
        DongleSimulator &next = addDongle();
        m_links.push_back(std::make_unique<uctlIPDongle>());
        uctlIPDongle &link = *m_links.back();
        link.setTickInterval(TestTick);
        link.setConnectionIndex(QStringLiteral("0"));

        QObject guard;
        bool enabled = true;
        int ticks = 0;
        int verified = 0;
        QObject::connect(&link, &uctlIPDongle::EventProcessCompleted, &guard, [&] {
            ++ticks;
            if (enabled)
                link.setMainController(true);
        });
        QObject::connect(&link, &uctlIPDongle::EventIPDongleConnected, &guard, [&] { ++verified; });
        start(link, old.address());

        // Inside the first wait of the chosen step. A tick waits only while it
        // connects or opens UDP: the first tick that waits connects, the next
        // one opens UDP. The restart sequence takes its slot right before it
        // opens UDP, and holds the only one once the link is established.
        bool restartAsked = false;
        int waitingTicks = 0;
        int lastWaitingTick = -1;
        auto inTheWait = [&] {
            if (c.step == OpeningStep::ConfigurationUDP)
                return restartAsked && ConnectingCount == 1;
            if (link.isTicking())
                return false;
            if (ticks != lastWaitingTick) {
                lastWaitingTick = ticks;
                ++waitingTicks;
            }
            return waitingTicks == (c.step == OpeningStep::TickTCP ? 1 : 2);
        };
        bool freed = false;
        int queries = 0, connections = 0;
        qsizetype packets = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &guard, [&] {
            if (freed || !inTheWait())
                return;
            freed = true;
            enabled = false;
            link.toFreeIPDongle();
            queries = old.queryCount();
            connections = old.connectionCount();
            packets = old.configPackets().size();
        });
        watch.start(0);

        if (c.step == OpeningStep::ConfigurationUDP) {
            ASSERT_TRUE(waitFor([&] { return verified == 1 && ConnectingCount == 0; }));
            link.toOperateIPDongle(uctlIPDongle::OperateRestart);
            restartAsked = true;
        }
        ASSERT_TRUE(waitFor([&] { return freed; }));
        watch.stop();
        EXPECT_FALSE(waitFor(
            [&] {
                return old.connectionCount() > connections || old.queryCount() > queries
                    || old.configPackets().size() > packets;
            },
            300));
        EXPECT_TRUE(waitFor([&] { return old.openConnectionCount() == 0; }, 1000));
        EXPECT_EQ(wildcardUdpSockets(), 0);

        enabled = true;
        const int verifiedBefore = verified;
        start(link, next.address());
        ASSERT_TRUE(waitFor([&] { return verified > verifiedBefore; }));
        EXPECT_EQ(old.queryCount(), queries);
        EXPECT_EQ(old.connectionCount(), connections);
        EXPECT_EQ(old.configPackets().size(), packets);
        EXPECT_EQ(old.openConnectionCount(), 0);
    }
}
