// The link's command queue, polling and reply check against a simulated
// dongle with PDUs, on a loopback address of this process, driven in poll
// cycles as the main form drives it.

#include "tools/DongleSimulator.h"
#include "tests/support/SimulatedLinkTest.h"
#include "tests/support/QtPrinters.h"
#include "device_link/mConvertion.h"
#include "device_link/mGlobalVariablePDU.h"
#include "device_link/mPDUCmd.h"
#include "device_link/mPasswordEncryption.h"
#include "device_link/uctlIPDongle.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace corvantis;
using corvantis::testsupport::waitFor;

namespace {

// Long enough that a loopback reply always lands inside its tick, short
// enough to keep the suite quick. The 1500 ms command delay is real time.
constexpr int TestTick = 40;

const QString DonglePassword = QStringLiteral("pdu-link");

QString item(const char *id, const char *command) { return QLatin1String(id) + QChar(30) + QLatin1String(command); }
QString loopItem(const char *pduIndex) { return QStringLiteral("-") + QChar(30) + QLatin1String(pduIndex); }

class CommandQueueTest : public SimulatedLinkTest {
protected:
    // One EventReturnPDUData as the main form would read it.
    struct Report {
        int tick; // link ticks completed when it was raised
        QByteArray reply; // PDUData as bytes; empty after a give-up
        QString request;
        QString device;
        QString outlet;
        int lastFrameIndex; // PDU index and command byte of the last frame
        int lastFrameCommand; // the dongle had received by then
    };
    // One frame as the dongle received it.
    struct Frame {
        int tick; // link ticks completed when it arrived
        int index;
        int command;
        QByteArray bytes;
    };

    void SetUp() override
    {
        SimulatedLinkTest::SetUp();
        m_reports.clear();
        m_frames.clear();
        m_expectedCommand.clear();
        m_dropped.clear();
        m_droppedSent.clear();
        m_rearm = false;
    }

    DongleSimulator &dongle(const QList<int> &levels)
    {
        m_sim = std::make_unique<DongleSimulator>(nextAddress());
        m_sim->settings().password = DonglePassword;
        m_sim->setPDULevels(levels);
        EXPECT_TRUE(m_sim->start());
        QObject::connect(m_sim.get(), &DongleSimulator::frameReceived, m_sim.get(), [this](const QByteArray &f) {
            m_frames.push_back(
                {m_cycle->ticks(0), DongleSimulator::framePDUIndex(f), DongleSimulator::frameCommandByte(f), f});
        });
        return *m_sim;
    }

    // Starts the link of group 0 towards the dongle; items may be queued
    // right after, they wait for the link to be established.
    uctlIPDongle &startLink()
    {
        newLink(TestTick);
        QObject::connect(m_link.get(), &uctlIPDongle::EventReturnPDUData, m_link.get(), [this] { report(); });
        QObject::connect(m_link.get(), &uctlIPDongle::EventRequestsDropped, m_link.get(),
                         [this](const QStringList &items, bool sent) {
                             m_dropped.push_back(items);
                             m_droppedSent.push_back(sent);
                         });
        m_link->toStartIPDongle(m_sim->address().toString(), IPDongleCommandPort, toEncryptPassword(DonglePassword));
        return *m_link;
    }

    // Queues a request whose id names it, remembering what it asks for.
    void request(const char *id, const char *command)
    {
        m_expectedCommand[QLatin1String(id)] = toFindPDUCommand(QString::fromLatin1(command, 5))->commandByte;
        m_link->toAddRequest(item(id, command));
    }

    void report()
    {
        const auto &received = m_sim->receivedFrames();
        const QByteArray last = received.isEmpty() ? QByteArray() : received.last().bytes;
        m_reports.push_back({m_cycle->ticks(0), toNotationToText(m_link->PDUData()).toLatin1(), m_link->RequestIdx(),
                             m_link->DeviceIdx(), m_link->OutletIdx(), DongleSimulator::framePDUIndex(last),
                             DongleSimulator::frameCommandByte(last)});
        // As the main form does: every reply or give-up re-arms the PDU's poll.
        if (m_rearm)
            m_link->toAddLoop(QStringLiteral("-") + QChar(30) + m_link->DeviceIdx());
    }

    bool waitEstablished()
    {
        return waitFor([&] { return m_cycle->count(0, 'C') >= 1; });
    }
    bool waitTicks(int n)
    {
        const int target = m_cycle->ticks(0) + n;
        return waitFor([&] { return m_cycle->ticks(0) >= target; });
    }
    bool waitReports(size_t n)
    {
        return waitFor([&] { return m_reports.size() >= n; });
    }

    int framesFor(int index, int command) const
    {
        int n = 0;
        for (const Frame &f : m_frames)
            n += f.index == index && f.command == command;
        return n;
    }

    // Every accepted reply answers the frame the link had in flight, and is
    // reported for the item that sent it; a give-up carries no reply.
    void expectRightAttribution() const
    {
        for (size_t i = 0; i < m_reports.size(); ++i) {
            const Report &r = m_reports[i];
            SCOPED_TRACE(testing::Message() << "report " << i << " for " << r.request.toStdString());
            if (r.reply.isEmpty())
                continue;
            EXPECT_EQ(QString::fromLatin1(r.reply.mid(3, 2)), r.device);
            EXPECT_EQ(r.reply.mid(3, 2).toInt(), r.lastFrameIndex);
            EXPECT_EQ(quint8(r.reply.at(5)), r.lastFrameCommand);
            const auto expected = m_expectedCommand.find(r.request);
            if (expected != m_expectedCommand.end()) {
                EXPECT_EQ(quint8(r.reply.at(5)), expected->second);
            }
        }
    }

    std::vector<Report> m_reports;
    std::vector<Frame> m_frames;
    std::map<QString, int> m_expectedCommand;
    std::vector<QStringList> m_dropped; // each EventRequestsDropped
    std::vector<bool> m_droppedSent; // and whether its items were sent
    bool m_rearm = false;
};

} // namespace

TEST_F(CommandQueueTest, StartupReadsGoOutInOrderOneFramePerTick)
{
    PDURecord &first = IPDongleTable[0].PDUs[0];
    first.DeviceLevel = "01";
    first.MTSNum = "2";
    PDURecord &third = IPDongleTable[0].PDUs[2];
    third.DeviceLevel = "03";
    third.TempEnable = "1";
    third.HumidityStatus = "1";
    dongle({1, 3});
    startLink();

    struct Expected {
        int index;
        int command;
        const char *outlet; // OutletIdx as reported
    };
    const std::vector<Expected> expected{
        {0, 0x16, "--"}, {2, 0x34, "--"}, // status reads first
        {0, 0x1A, "--"}, {0, 0x10, "--"}, {0, 0x15, "00"}, {0, 0x11, "00"}, {0, 0x11, "01"}, // PDU 00
        {2, 0x1A, "--"}, {2, 0x10, "--"}, {2, 0x15, "00"}, // PDU 02, no outlets
    };
    ASSERT_TRUE(waitReports(expected.size()));
    ASSERT_TRUE(waitTicks(4));

    ASSERT_EQ(m_frames.size(), expected.size());
    ASSERT_EQ(m_reports.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_frames[i].index, expected[i].index);
        EXPECT_EQ(m_frames[i].command, expected[i].command);
        if (i > 0) {
            // Each tick sends at most one frame.
            EXPECT_GT(m_frames[i].tick, m_frames[i - 1].tick);
        }
        const Report &r = m_reports[i];
        EXPECT_EQ(r.reply, DongleSimulator::pduReply(expected[i].index, quint8(expected[i].command)));
        EXPECT_EQ(r.request, "-");
        EXPECT_EQ(r.device.toInt(), expected[i].index);
        EXPECT_EQ(r.outlet, expected[i].outlet);
    }
    // The outlet-name reads carry the outlet in the frame.
    EXPECT_EQ(m_frames[5].bytes.mid(6, 2), "00");
    EXPECT_EQ(m_frames[6].bytes.mid(6, 2), "01");
    expectRightAttribution();
}

TEST_F(CommandQueueTest, RequestsAndPollsTakeTurns)
{
    IPDongleTable[0].PDUs[2].TempEnable = "1";
    IPDongleTable[0].PDUs[2].HumidityStatus = "1";
    dongle({1, 2, 3});
    uctlIPDongle &link = startLink();
    request("r1", "0x17P0004-");
    request("r2", "0x16P01---");
    request("r3", "0x07P02---");
    // Inserted at the head of the queue.
    m_expectedCommand["r0"] = 0x15;
    link.toAddRequest(item("r0", "0x21P0200-"), 0);
    link.toAddLoop(loopItem("01"));
    link.toAddLoop(loopItem("02"));
    link.toAddLoop(loopItem("01")); // already pending: no second poll
    EXPECT_EQ(link.deviceLoop(), (QStringList{loopItem("01"), loopItem("02")}));

    struct Expected {
        const char *request;
        int index;
        int command;
        const char *outlet;
    };
    // With both lists full they alternate; once the polls are used up the
    // requests follow one another.
    const std::vector<Expected> expected{
        {"r0", 2, 0x15, "00"}, {"-", 1, 0x16, ""},    {"r1", 0, 0x11, "04"},
        {"-", 2, 0x34, ""},    {"r2", 1, 0x10, "--"}, {"r3", 2, 0x1A, "--"},
    };
    ASSERT_TRUE(waitEstablished());
    ASSERT_TRUE(waitReports(expected.size()));
    ASSERT_TRUE(waitTicks(4));
    ASSERT_EQ(m_reports.size(), expected.size());
    ASSERT_EQ(m_frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_reports[i].request, expected[i].request);
        EXPECT_EQ(m_reports[i].device.toInt(), expected[i].index);
        EXPECT_EQ(m_reports[i].outlet, expected[i].outlet);
        EXPECT_EQ(m_frames[i].index, expected[i].index);
        EXPECT_EQ(m_frames[i].command, expected[i].command);
        if (i > 0) {
            EXPECT_EQ(m_frames[i].tick, m_frames[i - 1].tick + 1);
        }
    }
    EXPECT_TRUE(link.requestQueue().isEmpty());
    EXPECT_TRUE(link.deviceLoop().isEmpty());
    expectRightAttribution();
}

TEST_F(CommandQueueTest, DelayFollowsTheCommandsThatCarryItButNotAResend)
{
    DongleSimulator &sim = dongle({1, 2});
    sim.setPDUFault(2, PDUFault::Silent);
    startLink();
    // The reads differ from each other: copies of one read would share its
    // answer.
    request("on", "0x08P00031"); // switching on asks for 1500 ms
    request("a", "0x16P00---");
    request("off", "0x08P00030"); // switching off does not
    request("b", "0x07P00---");
    request("reset", "0x12P00---"); // always 1500 ms
    request("c", "0x21P0000-");
    request("silent", "0x08P01001"); // unanswered: resent at once, then given up
    request("d", "0x17P0001-");

    ASSERT_TRUE(waitReports(8));
    const QList<DongleSimulator::ReceivedFrame> frames = sim.receivedFrames();
    ASSERT_EQ(frames.size(), 10);
    auto gap = [&](int i) { return frames[i + 1].msecsSinceEpoch - frames[i].msecsSinceEpoch; };
    EXPECT_GE(gap(0), PDUCommandDelayMs) << "after switching on";
    EXPECT_LT(gap(1), 1000);
    EXPECT_LT(gap(2), 1000) << "after switching off";
    EXPECT_LT(gap(3), 1000);
    EXPECT_GE(gap(4), PDUCommandDelayMs) << "after 0x12P";
    EXPECT_LT(gap(5), 1000);
    // The switching-on frame to the silent PDU, three times without waiting,
    // and after the give-up the next command at once.
    EXPECT_EQ(frames[6].bytes, frames[7].bytes);
    EXPECT_EQ(frames[7].bytes, frames[8].bytes);
    EXPECT_LT(gap(6), 1000);
    EXPECT_LT(gap(7), 1000);
    EXPECT_LT(gap(8), 1000) << "after the give-up";
    EXPECT_TRUE(m_reports[6].reply.isEmpty());
    EXPECT_EQ(m_reports[7].request, "d");
    expectRightAttribution();
}

TEST_F(CommandQueueTest, UnansweredCommandIsSentThreeTimesThenGivenUp)
{
    DongleSimulator &sim = dongle({1, 3});
    sim.setPDUFault(3, PDUFault::Silent);
    startLink();
    request("tok", "0x10P0205Rack 7");
    request("after", "0x16P00---");

    ASSERT_TRUE(waitReports(2));
    ASSERT_EQ(m_frames.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_frames[i].bytes, m_frames[0].bytes);
        EXPECT_EQ(m_frames[i].tick, m_frames[0].tick + i); // once per tick
    }
    EXPECT_EQ(m_frames[0].index, 2);
    EXPECT_EQ(m_frames[3].index, 0);

    // The fourth dispatch gives up and sends nothing; the next one takes the
    // next item. (A frame arrives after the tick that sent it has ended, a
    // report comes inside its tick.)
    const Report &givenUp = m_reports[0];
    EXPECT_TRUE(givenUp.reply.isEmpty());
    EXPECT_EQ(givenUp.request, "tok");
    EXPECT_EQ(givenUp.device, "02");
    EXPECT_EQ(givenUp.outlet, "05");
    EXPECT_EQ(givenUp.tick, m_frames[0].tick + 2);
    EXPECT_EQ(m_frames[3].tick, m_frames[0].tick + 4);
    EXPECT_EQ(m_reports[1].request, "after");
    EXPECT_FALSE(m_reports[1].reply.isEmpty());
    expectRightAttribution();
}

// Each fault of the PDU at level 1 hits the status read "a"; the request "b"
// to the PDU at level 2 behind it must come through with its own reply.
TEST_F(CommandQueueTest, FaultyRepliesAreDiscardedOrGivenUpAndNeverMisattributed)
{
    struct Case {
        const char *what;
        PDUFault fault;
        int times; // replies the fault affects, -1 all
        bool refuse;
        int lateMs;
        int sendsOfA; // -1: depends on timing
        bool aAnswered; // else given up
        bool refusal; // a's reply is the status-0F one
    };
    const Case cases[] = {
        {"answered at once", PDUFault::None, -1, false, 0, 1, true, false},
        {"refused", PDUFault::None, -1, true, 0, 1, true, true},
        {"split over three segments", PDUFault::Split, -1, false, 0, 1, true, false},
        {"two replies in one segment", PDUFault::TwoReplies, 1, false, 0, 2, true, false},
        {"stray bytes before the reply", PDUFault::StrayBytesFirst, 1, false, 0, 2, true, false},
        {"wrong length once", PDUFault::WrongLength, 1, false, 0, 2, true, false},
        {"wrong length always", PDUFault::WrongLength, -1, false, 0, 3, false, false},
        {"two replies always", PDUFault::TwoReplies, -1, false, 0, 3, false, false},
        {"silent", PDUFault::Silent, -1, false, 0, 3, false, false},
        // The first reply comes after the resend; the resend's own reply is
        // then answered already and is dropped.
        {"late once", PDUFault::Late, 1, false, TestTick * 3 / 2, -1, true, false},
        // Every reply comes after the give-up, when the command is no longer
        // in flight: none of them may pass for the answer to "b".
        {"late after the give-up", PDUFault::Late, -1, false, TestTick * 5, 3, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DongleSimulator &sim = dongle({1, 2});
        sim.setPDUFault(1, c.fault, c.times);
        sim.setPDURefuses(1, c.refuse);
        sim.setLateReplyMs(c.lateMs);
        startLink();
        request("a", "0x22P00---");
        request("b", "0x16P01---");

        ASSERT_TRUE(waitReports(2));
        // Room for late replies to arrive.
        ASSERT_TRUE(waitTicks(c.lateMs > 0 ? 12 : 3));
        ASSERT_EQ(m_reports.size(), 2u);
        const Report &a = m_reports[0];
        const Report &b = m_reports[1];
        EXPECT_EQ(a.request, "a");
        EXPECT_EQ(a.device, "00");
        if (c.aAnswered) {
            EXPECT_EQ(a.reply, DongleSimulator::pduReply(0, 0x16, c.refusal));
        } else {
            EXPECT_TRUE(a.reply.isEmpty());
        }
        if (c.sendsOfA >= 0) {
            EXPECT_EQ(framesFor(0, 0x16), c.sendsOfA);
        }
        EXPECT_EQ(b.request, "b");
        EXPECT_EQ(b.device, "01");
        EXPECT_EQ(b.reply, DongleSimulator::pduReply(1, 0x10));
        EXPECT_EQ(framesFor(1, 0x10), 1);
        // None of these faults costs the connection.
        EXPECT_EQ(sim.connectionCount(), 1);
        EXPECT_EQ(m_cycle->count(0, 'S', 2), 1);
        expectRightAttribution();
        TearDown();
    }
}

TEST_F(CommandQueueTest, FloodIsDroppedAndTheLinkSetsUpAgain)
{
    DongleSimulator &sim = dongle({1, 2});
    sim.setPDUFault(1, PDUFault::Flood, 1);
    startLink();
    request("a", "0x22P00---");
    request("b", "0x16P01---");

    ASSERT_TRUE(waitEstablished());
    const size_t established = m_cycle->events().size();
    ASSERT_TRUE(waitReports(2));
    EXPECT_EQ(sim.connectionCount(), 2);
    // The flood raised nothing: the link took a new slot, verified the
    // dongle again and then resent the outstanding read.
    EXPECT_EQ(m_cycle->count(0, 'S', 2, established), 1);
    EXPECT_EQ(m_cycle->count(0, 'C', -1, established), 1);
    EXPECT_EQ(m_cycle->count(0, 'S', 0), 0);
    const int again = m_cycle->firstEvent(0, 'C', -1, established);
    int reconnectedTick = 0;
    for (int i = 0; i <= again; ++i)
        reconnectedTick += m_cycle->events()[size_t(i)].kind == 'P';
    EXPECT_GE(m_reports[0].tick, reconnectedTick);
    EXPECT_EQ(framesFor(0, 0x16), 2);
    EXPECT_EQ(m_reports[0].request, "a");
    EXPECT_EQ(m_reports[0].reply, DongleSimulator::pduReply(0, 0x16));
    EXPECT_EQ(m_reports[1].request, "b");
    EXPECT_EQ(m_reports[1].reply, DongleSimulator::pduReply(1, 0x10));
    ASSERT_TRUE(waitTicks(1));
    EXPECT_EQ(ConnectingCount, 0);
    expectRightAttribution();
}

// A PDU that the service holds for not answering (PDU 01 here) is spared
// internal requests at the head of the queue, and whatever follows such a
// dropped request in the same dispatch is judged by its own PDU. The
// requests' items dropped so, and the copies merged into them, are named in
// one report.
TEST_F(CommandQueueTest, RequestsForAPDUThatStoppedAnsweringAreDropped)
{
    struct Sent {
        const char *request;
        int index;
    };
    struct Case {
        const char *what;
        QStringList queue;
        QStringList polls;
        std::vector<Sent> sent; // frames in order, each answered
        QStringList dropped; // named as dropped, in one report
    };
    const Case cases[] = {
        {"a user request is served", {item("u1", "0x16P01---")}, {}, {{"u1", 1}}, {}},
        {"an internal read is dropped", {item("-", "0x16P01---"), item("u2", "0x16P02---")}, {}, {{"u2", 2}}, {}},
        {"so is a user request for the same PDU behind it",
         {item("-", "0x16P01---"), item("u1", "0x16P01---"), item("u2", "0x16P02---")},
         {},
         {{"u2", 2}},
         {item("u1", "0x16P01---")}},
        {"a user read that ends the queue goes with the copies merged into it",
         {item("-", "0x16P01---"), item("u1", "0x16P01---"), item("u3", "0x16P01---"), item("u4", "0x16P01---")},
         {},
         {},
         {item("u1", "0x16P01---"), item("u3", "0x16P01---"), item("u4", "0x16P01---")}},
        {"an internal read of another PDU behind it is served",
         {item("-", "0x16P01---"), item("-", "0x16P00---"), item("-", "0x16P01---")},
         {},
         {{"-", 0}},
         {}},
        {"a user request behind an internal read that was served is served",
         {item("-", "0x16P00---"), item("u1", "0x16P01---")},
         {},
         {{"-", 0}, {"u1", 1}},
         {}},
        {"its polls still go out", {item("-", "0x16P01---")}, {loopItem("01")}, {{"-", 1}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        IPDongleTable[0].PDUs[1].NotAnswering = "1";
        dongle({1, 2, 3});
        uctlIPDongle &link = startLink();
        for (const QString &i : c.queue)
            link.toAddRequest(i);
        for (const QString &p : c.polls)
            link.toAddLoop(p);
        ASSERT_TRUE(waitEstablished());
        ASSERT_TRUE(waitTicks(8));

        ASSERT_EQ(m_reports.size(), c.sent.size());
        ASSERT_EQ(m_frames.size(), c.sent.size());
        for (size_t i = 0; i < c.sent.size(); ++i) {
            EXPECT_EQ(m_reports[i].request, c.sent[i].request);
            EXPECT_EQ(m_reports[i].device.toInt(), c.sent[i].index);
            EXPECT_FALSE(m_reports[i].reply.isEmpty());
            EXPECT_EQ(m_frames[i].index, c.sent[i].index);
        }
        EXPECT_EQ(m_dropped, c.dropped.isEmpty() ? std::vector<QStringList>() : std::vector{c.dropped});
        EXPECT_TRUE(link.requestQueue().isEmpty());
        expectRightAttribution();
        TearDown();
    }
}

TEST_F(CommandQueueTest, SilentPDUIsGivenUpOnEachPollWhileTheOthersAreRead)
{
    IPDongleTable[0].PDUs[2].TempEnable = "1";
    IPDongleTable[0].PDUs[2].HumidityStatus = "1";
    DongleSimulator &sim = dongle({1, 2, 3});
    sim.setPDUFault(2, PDUFault::Silent);
    m_rearm = true;
    uctlIPDongle &link = startLink();
    link.toAddLoop(loopItem("00"));
    link.toAddLoop(loopItem("01"));
    link.toAddLoop(loopItem("02"));

    ASSERT_TRUE(waitFor([&] {
        int givenUp = 0;
        for (const Report &r : m_reports)
            givenUp += r.reply.isEmpty();
        return givenUp >= 4;
    }));
    int answered[3] = {}, givenUp[3] = {};
    for (const Report &r : m_reports) {
        ASSERT_EQ(r.request, "-");
        ASSERT_TRUE(r.outlet.isEmpty());
        const int p = r.device.toInt();
        ASSERT_TRUE(p >= 0 && p <= 2) << r.device.toStdString();
        (r.reply.isEmpty() ? givenUp : answered)[p]++;
    }
    EXPECT_EQ(answered[1], 0);
    EXPECT_EQ(givenUp[0], 0);
    EXPECT_EQ(givenUp[2], 0);
    // Each round reads the others once while the silent one takes four ticks.
    EXPECT_GE(answered[0], 3);
    EXPECT_GE(answered[2], 3);
    EXPECT_GE(framesFor(1, 0x16), 3 * givenUp[1]);
    EXPECT_LE(framesFor(1, 0x16), 3 * givenUp[1] + 3);
    EXPECT_GE(framesFor(2, 0x34), answered[2]); // the sensor PDU is polled with 0x23T
    EXPECT_EQ(framesFor(2, 0x16), 0);
    // Never more than one poll pending per PDU.
    EXPECT_LE(link.deviceLoop().size(), 3);
    EXPECT_EQ(link.deviceLoop().removeDuplicates(), 0);
    expectRightAttribution();
}

TEST_F(CommandQueueTest, SimulatedPDUSendsItsReadingsAndRaisesItsOwnAlarmBits)
{
    DongleSimulator &sim = dongle({1, 2});
    SimulatedPDUReadings &readings = sim.pduReadings(2);
    readings.circuitALoading = "175"; // above its alarm current of 16.0 A
    readings.humidity = "---";
    readings.temperature = "0400"; // above its threshold of 35.0 degrees
    readings.outletCount = 16;
    readings.outletStates = 0x8001;
    startLink();
    request("a", "0x22P01---");
    request("b", "0x23T01---");
    ASSERT_TRUE(waitReports(2));

    const QByteArray status = m_reports[0].reply;
    EXPECT_EQ(status, DongleSimulator::statusReply(1, 0x16, readings));
    EXPECT_EQ(status.size(), 69);
    EXPECT_EQ(status.mid(39, 3), "175");
    EXPECT_EQ(quint8(status.at(57)), 0xE0); // both circuits present, A in alarm
    EXPECT_EQ(quint8(status.at(58)), 16);
    EXPECT_EQ(status.mid(59, 4), QByteArray("\x00\x00\x80\x01", 4));
    const QByteArray sensor = m_reports[1].reply;
    EXPECT_EQ(sensor.size(), 87);
    EXPECT_EQ(sensor.at(66), '1');
    EXPECT_EQ(sensor.mid(67, 4), "0400");
    EXPECT_EQ(sensor.mid(71, 3), "---");
}

// A read that waits already serves a request's copies of it: one frame, one
// answer reported for the waiting item with the copies' ids beside it.
// Commands that change a device each go out, and an item whose frame cannot
// be built is refused at the queue: never sent, never given up.
TEST_F(CommandQueueTest, WaitingReadsServeTheirCopiesAndSettingsAreNeverMerged)
{
    dongle({1, 2});
    uctlIPDongle &link = startLink();
    std::vector<QStringList> merged;
    QObject::connect(&link, &uctlIPDongle::EventReturnPDUData, &link,
                     [&] { merged.push_back(link.MergedRequestIdx()); });
    const QString hostile = QStringLiteral("1\r\n") + QChar(6) + "PD01" + QChar(2) + "061";
    EXPECT_TRUE(link.toAddRequest(item("r1", "0x16P01---")));
    EXPECT_TRUE(link.toAddRequest(item("s1", "0x08P00021")));
    EXPECT_TRUE(link.toAddRequest(item("r2", "0x16P01---")));
    EXPECT_TRUE(link.toAddRequest(item("s2", "0x08P00021")));
    EXPECT_TRUE(link.toAddRequest(item("r3", "0x16P01---")));
    EXPECT_TRUE(link.toAddRequest(item("o1", "0x16P00---"))); // another PDU
    EXPECT_TRUE(link.toAddRequest(item("-", "0x16P01---"))); // the service's own read stays apart
    EXPECT_FALSE(link.toAddRequest(QStringLiteral("bad") + QChar(30) + "0x08P0002" + hostile));
    EXPECT_FALSE(link.toAddRequest(QStringLiteral("bad") + QChar(30) + "0x06P01ab" + "Name"));
    EXPECT_EQ(link.requestQueue(),
              QStringList({item("r1", "0x16P01---"), item("s1", "0x08P00021"), item("s2", "0x08P00021"),
                           item("o1", "0x16P00---"), item("-", "0x16P01---")}));
    ASSERT_TRUE(waitEstablished());
    ASSERT_TRUE(waitReports(5));
    ASSERT_TRUE(waitTicks(6));

    ASSERT_EQ(m_reports.size(), 5u);
    const char *served[] = {"r1", "s1", "s2", "o1", "-"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(m_reports[i].request, QLatin1String(served[i]));
        EXPECT_FALSE(m_reports[i].reply.isEmpty()) << served[i];
    }
    EXPECT_EQ(merged.at(0), QStringList({"r2", "r3"}));
    for (size_t i = 1; i < merged.size(); ++i)
        EXPECT_TRUE(merged.at(i).isEmpty());
    EXPECT_EQ(framesFor(1, 0x10), 2);
    EXPECT_EQ(framesFor(0, 0x02), 2);
    EXPECT_EQ(m_frames.size(), 5u);
}

// A read asked after a change of its PDU is answered after that change: it
// rides only on a waiting copy with no change of the same PDU behind it, the
// latest where several qualify. A change of another PDU does not part them.
TEST_F(CommandQueueTest, AReadMergesOnlyIntoACopyThatNoChangeOfItsPDUFollows)
{
    dongle({1, 2});
    uctlIPDongle &link = startLink();
    std::vector<QStringList> merged;
    QObject::connect(&link, &uctlIPDongle::EventReturnPDUData, &link,
                     [&] { merged.push_back(link.MergedRequestIdx()); });
    request("a", "0x16P01---");
    request("b", "0x09P01--Hall");
    request("c", "0x16P01---");
    request("d", "0x16P01---");
    request("e", "0x08P00021"); // switches PDU 00
    request("f", "0x16P01---");
    // Inserted in front of the change: the copy before it serves it.
    m_expectedCommand["g"] = 0x10;
    EXPECT_TRUE(link.toAddRequest(item("g", "0x16P01---"), 1));
    EXPECT_EQ(link.requestQueue(),
              QStringList({item("a", "0x16P01---"), item("b", "0x09P01--Hall"), item("c", "0x16P01---"),
                           item("e", "0x08P00021")}));
    ASSERT_TRUE(waitEstablished());
    ASSERT_TRUE(waitReports(4));
    ASSERT_TRUE(waitTicks(4));

    ASSERT_EQ(m_reports.size(), 4u);
    const char *served[] = {"a", "b", "c", "e"};
    const std::vector<QStringList> riders = {{"g"}, {}, {"d", "f"}, {}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(served[i]);
        EXPECT_EQ(m_reports[i].request, QLatin1String(served[i]));
        EXPECT_FALSE(m_reports[i].reply.isEmpty());
        EXPECT_EQ(merged.at(i), riders[i]);
    }
    ASSERT_EQ(m_frames.size(), 4u);
    EXPECT_EQ(m_frames[0].command, 0x10);
    EXPECT_EQ(m_frames[1].command, 0x03);
    EXPECT_EQ(m_frames[2].command, 0x10);
    expectRightAttribution();
}

// A restart and every tick of a given-up link empty the queue: the requests'
// items and the copies merged into them are named, each drop in one report;
// the link's own start-up reads are not. Nothing dropped is sent or given up.
TEST_F(CommandQueueTest, QueuesEmptiedByARestartOrAGiveUpNameTheirRequestItems)
{
    dongle({1, 2});
    uctlIPDongle &link = startLink();
    request("r1", "0x16P01---");
    request("s1", "0x08P01021");
    request("r2", "0x16P01---");
    request("r3", "0x16P01---"); // rides on r2
    link.toAddRequest(item("-", "0x22P01---"));
    link.toStartIPDongle(m_sim->address().toString(), IPDongleCommandPort, toEncryptPassword(DonglePassword));
    ASSERT_EQ(m_dropped.size(), 1u);
    EXPECT_EQ(m_dropped[0],
              QStringList({item("r1", "0x16P01---"), item("s1", "0x08P01021"), item("r2", "0x16P01---"),
                           item("r3", "0x16P01---")}));
    EXPECT_TRUE(link.requestQueue().isEmpty());

    ASSERT_TRUE(waitEstablished());
    request("r4", "0x07P01---");
    request("r5", "0x07P01---");
    link.toTerminateConnection(true);
    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'S', 0) >= 2; }));
    ASSERT_EQ(m_dropped.size(), 2u);
    EXPECT_EQ(m_dropped[1], QStringList({item("r4", "0x07P01---"), item("r5", "0x07P01---")}));
    EXPECT_TRUE(m_reports.empty());
    EXPECT_TRUE(m_frames.empty());
}

// A link freed when its group is disabled ends at once what it holds for the
// group: the command outstanding (sent, not answered) with the read merged
// into it, and the queue (unsent). Nothing is given up, nothing more goes
// out, no status follows, and both sockets are closed.
TEST_F(CommandQueueTest, AFreedLinkEndsWhatItHoldsAndSendsNothingMore)
{
    DongleSimulator &sim = dongle({1, 2});
    sim.setPDUFault(1, PDUFault::Silent);
    uctlIPDongle &link = startLink();
    ASSERT_TRUE(waitEstablished());
    ASSERT_TRUE(waitFor([&] { return link.requestQueue().isEmpty(); }));
    request("r1", "0x16P00---");
    ASSERT_TRUE(waitFor([&] { return framesFor(0, 0x10) >= 1; }));
    request("r2", "0x16P00---"); // r1 is out: r2 waits on its own
    request("s1", "0x08P01021");
    request("r3", "0x16P01---");
    request("r4", "0x16P01---"); // rides on r3
    link.toAddLoop(loopItem("01"));
    const size_t statuses = m_cycle->events().size();

    link.toFreeIPDongle();
    ASSERT_EQ(m_dropped.size(), 2u);
    EXPECT_EQ(m_dropped[0], QStringList{item("r1", "0x16P00---")});
    EXPECT_TRUE(m_droppedSent[0]);
    EXPECT_EQ(m_dropped[1],
              QStringList({item("r2", "0x16P00---"), item("s1", "0x08P01021"), item("r3", "0x16P01---"),
                           item("r4", "0x16P01---")}));
    EXPECT_FALSE(m_droppedSent[1]);
    EXPECT_TRUE(link.requestQueue().isEmpty());
    EXPECT_TRUE(link.deviceLoop().isEmpty());
    EXPECT_FALSE(link.isTicking());

    const size_t frames = m_frames.size();
    EXPECT_TRUE(waitFor([&] { return sim.openConnectionCount() == 0; }));
    EXPECT_FALSE(waitFor([&] { return m_frames.size() > frames || !m_reports.empty(); }, 1000));
    for (size_t i = statuses; i < m_cycle->events().size(); ++i)
        EXPECT_NE(m_cycle->events()[i].kind, 'S') << i;
    EXPECT_EQ(m_dropped.size(), 2u);

    // Nor does it keep the dongle's configuration, since its group may be
    // enabled again towards another dongle: a restart of the dongle is
    // refused until a dongle has been read again.
    EXPECT_TRUE(link.IPDongleMACaddress().isEmpty());
    QObject guard;
    std::vector<std::pair<qint16, bool>> ended;
    QObject::connect(&link, &uctlIPDongle::configOperationEnded, &guard,
                     [&](qint16 operation, bool done) { ended.emplace_back(operation, done); });
    link.toOperateIPDongle(uctlIPDongle::OperateRestart);
    EXPECT_EQ(ended, (std::vector<std::pair<qint16, bool>>{{uctlIPDongle::OperateRestart, false}}));
}

// Started again for its own group (0x010 and 0x011 stop the link first, a
// configuration sequence closes its sockets), a link resends the command
// that was outstanding, to the group's dongle at its new address. Started
// for another group, it drops that command as sent and not answered and
// leaves the last dongle's connection: nothing of one group reaches the
// other's dongle.
class OutstandingAtRestart : public CommandQueueTest, public ::testing::WithParamInterface<bool> { };

TEST_P(OutstandingAtRestart, OnlyARestartForTheSameGroupResendsIt)
{
    const bool otherGroup = GetParam();
    DongleSimulator &sim = dongle({1});
    sim.setPDUFault(1, PDUFault::Silent);
    uctlIPDongle &link = startLink();
    ASSERT_TRUE(waitEstablished());
    ASSERT_TRUE(waitFor([&] { return link.requestQueue().isEmpty(); }));
    link.setTickInterval(400); // the switch stays outstanding while the test looks
    request("s1", "0x08P00021");
    ASSERT_TRUE(waitFor([&] { return framesFor(0, 0x02) == 1; }));

    DongleSimulator next(nextAddress());
    next.settings().password = DonglePassword;
    next.setPDULevels({1});
    ASSERT_TRUE(next.start());
    if (otherGroup)
        link.setConnectionIndex(QStringLiteral("1"));
    else
        link.toStopIPDongle();
    link.toStartIPDongle(next.address().toString(), IPDongleCommandPort, toEncryptPassword(DonglePassword));
    link.setTickInterval(TestTick);
    EXPECT_TRUE(waitFor([&] { return sim.openConnectionCount() == 0; }));

    const auto switched = [&] {
        for (const DongleSimulator::ReceivedFrame &f : next.receivedFrames())
            if (DongleSimulator::frameCommandByte(f.bytes) == 0x02)
                return true;
        return false;
    };
    if (otherGroup) {
        ASSERT_EQ(m_dropped.size(), 1u);
        EXPECT_EQ(m_dropped[0], QStringList{item("s1", "0x08P00021")});
        EXPECT_TRUE(m_droppedSent[0]);
        ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'C') >= 2; }));
        EXPECT_FALSE(waitFor(switched, 1500));
        EXPECT_TRUE(m_reports.empty());
    } else {
        EXPECT_TRUE(m_dropped.empty());
        EXPECT_TRUE(waitFor(switched));
    }
    link.toStopIPDongle();
}

INSTANTIATE_TEST_SUITE_P(Groups, OutstandingAtRestart, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("StartedForAnotherGroup")
                                               : std::string("StartedAgainForItsGroup");
                         });
