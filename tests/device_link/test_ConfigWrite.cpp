// The link's configuration write and restart against a simulated dongle with
// PDUs on a loopback address of this process, driven in poll cycles as the
// main form drives it.

#include "tools/DongleSimulator.h"
#include "device_link/IPDongleConfigBlock.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimulatedLinkTest.h"
#include "device_link/mConvertion.h"
#include "device_link/mGlobalVariablePDU.h"
#include "device_link/mPasswordEncryption.h"
#include "device_link/uctlIPDongle.h"
#include "platform/TextFormats.h"

#include <QEventLoop>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace corvantis;
using corvantis::testsupport::waitFor;

namespace {

// Long enough that a loopback reply lands inside its tick; a write then
// takes 32 ticks, about 1.3 s.
constexpr int TestTick = 40;
constexpr int OfflineMs = 300; // well inside the 24 ticks the link leaves the dongle

const QString DonglePassword = QStringLiteral("cfg-link");
const QList<int> Levels{1, 3};
constexpr int StatusRead = 0x16; // 0x22P, the status read and the poll

class ConfigWriteTest : public SimulatedLinkTest {
protected:
    void SetUp() override
    {
        SimulatedLinkTest::SetUp();
        m_ended.clear();
        for (int level : Levels)
            IPDongleTable[0].PDUs[level - 1].DeviceLevel = platform::twoDigits(level);
    }

    DongleSimulator &dongle()
    {
        m_sim = std::make_unique<DongleSimulator>(nextAddress());
        m_sim->settings().password = DonglePassword;
        m_sim->settings().name = QStringLiteral("Old name");
        m_sim->setPDULevels(Levels);
        m_sim->setRestartOfflineMs(OfflineMs);
        EXPECT_TRUE(m_sim->start());
        return *m_sim;
    }

    uctlIPDongle &startLink()
    {
        newLink(TestTick);
        // As the main form does: every reply or give-up re-arms the PDU's poll.
        QObject::connect(m_link.get(), &uctlIPDongle::EventReturnPDUData, m_link.get(),
                         [this] { m_link->toAddLoop(QStringLiteral("-") + QChar(30) + m_link->DeviceIdx()); });
        QObject::connect(m_link.get(), &uctlIPDongle::configOperationEnded, m_link.get(),
                         [this](qint16 operation, bool done) { m_ended.emplace_back(operation, done); });
        start(DonglePassword);
        return *m_link;
    }

    void start(const QString &password)
    {
        m_link->toStartIPDongle(m_sim->address().toString(), IPDongleCommandPort, toEncryptPassword(password));
    }

    bool waitTicks(int n)
    {
        const int target = m_cycle->ticks(0) + n;
        return waitFor([&] { return m_cycle->ticks(0) >= target; });
    }
    bool waitVerified(int times)
    {
        return waitFor([&] { return m_cycle->count(0, 'C') >= times; });
    }
    bool waitEnded(size_t n = 1)
    {
        return waitFor([&] { return m_ended.size() >= n; });
    }

    // Frames the dongle received from index `from` on, as (PDU index, command byte).
    int framesFor(int index, int command, qsizetype from = 0) const
    {
        int n = 0;
        const auto frames = m_sim->receivedFrames();
        for (qsizetype i = from; i < frames.size(); ++i)
            n += DongleSimulator::framePDUIndex(frames[i].bytes) == index
                && DongleSimulator::frameCommandByte(frames[i].bytes) == command;
        return n;
    }
    // Every PDU has been read and polled since frame `from`: two status reads
    // each, the start-up read and at least one poll after its reply.
    bool everyPDUPolledSince(qsizetype from) const
    {
        for (int level : Levels)
            if (framesFor(level - 1, StatusRead, from) < 2)
                return false;
        return true;
    }
    // Established, and the start-up reads all answered.
    void establish()
    {
        ASSERT_TRUE(waitVerified(1)) << qPrintable(history());
        ASSERT_TRUE(waitFor([&] { return everyPDUPolledSince(0); }));
    }

    QStringList packetKinds() const
    {
        QStringList kinds;
        for (const DongleSimulator::ReceivedFrame &p : m_sim->configPackets())
            kinds << (p.bytes.size() == IPDongleCommandPacketSize
                          ? QString::fromLatin1(p.bytes.mid(46).replace('\0', ""))
                          : QStringLiteral("block%1").arg(int(p.bytes.at(30))));
        return kinds;
    }

    qint16 highestConnectingCount(size_t from) const
    {
        qint16 highest = 0;
        for (size_t i = from; i < m_cycle->events().size(); ++i)
            highest = std::max(highest, m_cycle->events()[i].connectingCount);
        return highest;
    }

    QString history() const { return m_cycle->eventsOf(0).join(u' '); }

    // The properties a write may change, as the link reads them now.
    QStringList writableProperties() const
    {
        QStringList values;
        for (const char *name : {"IPDongleDeviceName", "IPDonglePassword", "IPDongleLocation", "IPDongleDHCP",
                                 "IPDongleIPaddress", "IPDongleSubnet", "IPDongleGateway", "IPDonglePort"})
            values << m_link->property(name).toString();
        return values;
    }

    std::vector<std::pair<qint16, bool>> m_ended;
};

DongleConfigChange nameChange(const QString &name)
{
    DongleConfigChange change;
    change.IPDongleDeviceName = name;
    return change;
}

using Ended = std::vector<std::pair<qint16, bool>>;

// Every value a factory reset writes.
DongleConfigChange factoryChange()
{
    DongleConfigChange factory;
    factory.IPDongleDeviceName = QStringLiteral("PDU_Group 1");
    factory.IPDonglePassword = QStringLiteral("factory");
    factory.IPDongleLocation = QStringLiteral("First_PDU_Level");
    factory.IPDongleDHCP = QStringLiteral("0");
    factory.IPDongleIPaddress = QStringLiteral("192.168.0.1");
    factory.IPDongleSubnet = QStringLiteral("255.255.255.0");
    factory.IPDongleGateway = QStringLiteral("192.168.0.254");
    factory.IPDonglePort = QStringLiteral("4000");
    return factory;
}

} // namespace

TEST_F(ConfigWriteTest, WrittenConfigurationIsTakenAndTheLinkComesBackAndPollsEveryPDU)
{
    DongleSimulator &sim = dongle();
    uctlIPDongle &link = startLink();
    establish();
    const QString ownAddress = sim.address().toString();
    const size_t before = m_cycle->events().size();
    const qsizetype framesBefore = sim.receivedFrames().size();

    // As the network settings request does: only the changed settings are
    // set, the password is left to the dongle.
    DongleConfigChange change;
    change.IPDongleDeviceName = QStringLiteral("Rack 9");
    change.IPDongleLocation = QStringLiteral("Hall 3, row 1, rack 9");
    change.IPDongleDHCP = QStringLiteral("1");
    change.IPDongleSubnet = QStringLiteral("255.255.0.0");
    change.IPDongleGateway = QStringLiteral("127.0.0.254");
    link.toOperateIPDongle(uctlIPDongle::OperateWrite, change);

    ASSERT_TRUE(waitEnded()) << qPrintable(history());
    EXPECT_EQ(m_ended, (Ended{{uctlIPDongle::OperateWrite, true}}));
    ASSERT_TRUE(waitVerified(2)) << qPrintable(history());
    ASSERT_TRUE(waitFor([&] { return everyPDUPolledSince(framesBefore); })) << qPrintable(history());

    EXPECT_EQ(packetKinds(), (QStringList{"clrCfgBuf", "block1", "block2", "reset"}));
    EXPECT_TRUE(sim.refusals().isEmpty()) << qPrintable(sim.refusals().join(u'\n'));
    EXPECT_EQ(sim.appliedCount(), 1);
    EXPECT_EQ(sim.resetCount(), 1);
    EXPECT_EQ(sim.settings().name, "Rack 9");
    EXPECT_EQ(sim.settings().location, "Hall 3, row 1, rack 9");
    EXPECT_EQ(sim.settings().dhcp, 1);
    EXPECT_EQ(sim.settings().subnet, "255.255.0.0");
    EXPECT_EQ(sim.settings().gateway, "127.0.0.254");
    EXPECT_EQ(sim.settings().ipAddress, ownAddress);
    EXPECT_EQ(sim.settings().reportedPort, 4000);
    // The dongle keeps its own password, never the digest the link holds.
    EXPECT_EQ(sim.settings().password, DonglePassword);

    // Verified again from a new query, which reports the written values.
    EXPECT_EQ(sim.queryCount(), 2);
    EXPECT_EQ(link.IPDongleDeviceName(), "Rack 9");
    EXPECT_EQ(link.IPDongleLocation(), "Hall 3, row 1, r");
    EXPECT_EQ(link.IPDongleDHCP(), "1");
    EXPECT_EQ(link.IPDongleSubnet(), "255.255.0.0");
    EXPECT_EQ(link.IPDonglePassword(), toEncryptPassword(DonglePassword));

    // One packet a tick; the command link was closed throughout, and the
    // dongle was left its restart time before the link connected again.
    const auto packets = sim.configPackets();
    const qint64 tick = TestTick * 9 / 10; // timers may fire a little early
    // Arrival times carry delivery jitter, so one late packet can shorten the
    // gap to the next; a gap of half a tick still tells a tick from a burst,
    // and the span of the first four must hold three whole ticks.
    for (int i = 1; i < 4; ++i)
        EXPECT_GE(packets[i].msecsSinceEpoch - packets[i - 1].msecsSinceEpoch, TestTick / 2) << i;
    EXPECT_GE(packets[3].msecsSinceEpoch - packets[0].msecsSinceEpoch, 3 * tick);
    const auto frames = sim.receivedFrames();
    ASSERT_GT(frames.size(), framesBefore);
    EXPECT_LT(frames[framesBefore - 1].msecsSinceEpoch, packets.first().msecsSinceEpoch);
    EXPECT_GE(frames[framesBefore].msecsSinceEpoch - packets.last().msecsSinceEpoch, 24 * tick);
    EXPECT_EQ(sim.connectionCount(), 2);

    // The sequence held one slot, and the link took its own again after it.
    EXPECT_EQ(highestConnectingCount(before), 1);
    EXPECT_EQ(m_cycle->count(0, 'S', 2, before), 1);
    EXPECT_EQ(m_cycle->count(0, 'S', 0), 0);
    ASSERT_TRUE(waitTicks(1));
    EXPECT_EQ(ConnectingCount, 0);
}

TEST_F(ConfigWriteTest, RestartSendsOnlyTheResetCommandAndReadsEveryPDUAgain)
{
    DongleSimulator &sim = dongle();
    startLink();
    establish();
    const qsizetype framesBefore = sim.receivedFrames().size();

    m_link->toOperateIPDongle(uctlIPDongle::OperateRestart);
    ASSERT_TRUE(waitEnded()) << qPrintable(history());
    EXPECT_EQ(m_ended, (Ended{{uctlIPDongle::OperateRestart, true}}));
    ASSERT_TRUE(waitVerified(2)) << qPrintable(history());
    ASSERT_TRUE(waitFor([&] { return everyPDUPolledSince(framesBefore); })) << qPrintable(history());

    EXPECT_EQ(packetKinds(), QStringList{"reset"});
    EXPECT_EQ(sim.configPackets().first().bytes.size(), 59);
    EXPECT_TRUE(sim.refusals().isEmpty()) << qPrintable(sim.refusals().join(u'\n'));
    EXPECT_EQ(sim.resetCount(), 1);
    EXPECT_EQ(sim.appliedCount(), 0);
    EXPECT_EQ(sim.settings().name, "Old name");
    EXPECT_EQ(sim.connectionCount(), 2);
    // Model, location and name are read again too, not only the status.
    for (int level : Levels)
        EXPECT_TRUE(waitFor([&] { return framesFor(level - 1, 0x1A, framesBefore) == 1; })) << level;
}

// The factory settings request writes a password in clear: that one goes
// into the dongle as it is. The link still expects the old password, so it
// gives up until it is started with the new one.
TEST_F(ConfigWriteTest, FactorySettingsWriteTheirPasswordAsTyped)
{
    DongleSimulator &sim = dongle();
    uctlIPDongle &link = startLink();
    establish();

    DongleConfigChange factory;
    factory.IPDongleDeviceName = QStringLiteral("IPDongle");
    factory.IPDonglePassword = QStringLiteral("factory");
    factory.IPDongleLocation = QString();
    factory.IPDongleDHCP = QStringLiteral("0");
    factory.IPDongleIPaddress = sim.address().toString();
    factory.IPDongleSubnet = QStringLiteral("255.0.0.0");
    factory.IPDongleGateway = QStringLiteral("127.0.0.1");
    factory.IPDonglePort = QStringLiteral("4000");
    link.toOperateIPDongle(uctlIPDongle::OperateWrite, factory);

    ASSERT_TRUE(waitEnded()) << qPrintable(history());
    EXPECT_EQ(m_ended, (Ended{{uctlIPDongle::OperateWrite, true}}));
    EXPECT_EQ(sim.appliedCount(), 1);
    EXPECT_EQ(sim.settings().password, "factory");
    EXPECT_EQ(sim.settings().name, "IPDongle");
    EXPECT_EQ(sim.settings().location, "");

    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'S', 0) >= 1; })) << qPrintable(history());
    EXPECT_EQ(m_cycle->count(0, 'C'), 1);
    EXPECT_EQ(link.IPDonglePassword(), toEncryptPassword("factory"));
    EXPECT_EQ(ConnectingCount, 0);

    start(QStringLiteral("factory"));
    ASSERT_TRUE(waitVerified(2)) << qPrintable(history());
    EXPECT_EQ(link.IPDongleDeviceName(), "IPDongle");
}

// The dongle is switched off after the first block: the rest of the write
// goes nowhere, the link cannot reconnect and gives up, and the dongle,
// switched on again, still holds its old configuration.
TEST_F(ConfigWriteTest, DongleGoneInTheMiddleOfAWriteKeepsItsConfiguration)
{
    DongleSimulator &sim = dongle();
    uctlIPDongle &link = startLink();
    establish();
    QObject::connect(&sim, &DongleSimulator::configPacketReceived, &sim, [&](const QByteArray &packet) {
        if (packet.size() == ConfigBlock1Size)
            QTimer::singleShot(0, &sim, [&] { sim.stop(); });
    });

    link.toOperateIPDongle(uctlIPDongle::OperateWrite, nameChange(QStringLiteral("Never")));
    ASSERT_TRUE(waitEnded()) << qPrintable(history());
    EXPECT_EQ(m_ended.front().first, uctlIPDongle::OperateWrite);
    ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'S', 0) >= 1; })) << qPrintable(history());
    EXPECT_EQ(ConnectingCount, 0);
    EXPECT_EQ(packetKinds(), (QStringList{"clrCfgBuf", "block1"}));

    ASSERT_TRUE(sim.start());
    link.toTerminateConnection(false);
    ASSERT_TRUE(waitVerified(2)) << qPrintable(history());
    EXPECT_EQ(sim.appliedCount(), 0);
    EXPECT_EQ(sim.resetCount(), 0);
    EXPECT_EQ(link.IPDongleDeviceName(), "Old name");
}

// The dongle floods the link's socket after the clearing command, which
// makes the link close it: the rest of the write cannot be sent, and the
// write is reported as not done. The link comes back all the same.
TEST_F(ConfigWriteTest, WriteThatCouldNotBeSentIsReportedNotDone)
{
    DongleSimulator &sim = dongle();
    uctlIPDongle &link = startLink();
    establish();
    sim.setFloodNextConfigPacket(true);

    link.toOperateIPDongle(uctlIPDongle::OperateWrite, nameChange(QStringLiteral("Rack 9")));
    ASSERT_TRUE(waitEnded()) << qPrintable(history());
    EXPECT_EQ(m_ended, (Ended{{uctlIPDongle::OperateWrite, false}}));
    ASSERT_TRUE(waitVerified(2)) << qPrintable(history());
    // Nothing after the missing block either: no reset for half a write.
    EXPECT_EQ(packetKinds(), QStringList{"clrCfgBuf"});
    EXPECT_EQ(sim.resetCount(), 0);
    EXPECT_EQ(sim.settings().name, "Old name");
    ASSERT_TRUE(waitTicks(1));
    EXPECT_EQ(ConnectingCount, 0);
}

// Another dongle now answers at the address (a new MAC address): it refuses
// every packet meant for the old one and does not restart. The packets were
// sent, so the link reports the write done; the next verification shows
// that nothing changed.
TEST_F(ConfigWriteTest, DongleRefusesAWriteMeantForAnother)
{
    DongleSimulator &sim = dongle();
    uctlIPDongle &link = startLink();
    establish();
    sim.settings().mac = QByteArray::fromHex("00AABBCCDDEE");

    link.toOperateIPDongle(uctlIPDongle::OperateWrite, nameChange(QStringLiteral("Rack 9")));
    ASSERT_TRUE(waitEnded()) << qPrintable(history());
    ASSERT_TRUE(waitVerified(2)) << qPrintable(history());

    EXPECT_EQ(packetKinds(), (QStringList{"clrCfgBuf", "block1", "block2", "reset"}));
    ASSERT_EQ(sim.refusals().size(), 4);
    for (const QString &why : sim.refusals())
        EXPECT_TRUE(why.contains("another MAC address")) << qPrintable(why);
    EXPECT_EQ(sim.resetCount(), 0);
    EXPECT_EQ(sim.appliedCount(), 0);
    EXPECT_EQ(link.IPDongleDeviceName(), "Old name");
    EXPECT_EQ(link.IPDongleMACaddress(), "00:AA:BB:CC:DD:EE");
}

// The simulated dongle judges each datagram of a write on its own; one that
// is spoiled on the way spoils the whole write, which the reset then does
// not take.
TEST_F(ConfigWriteTest, SimulatedDongleRefusesACorruptedWrite)
{
    DongleSimulator &sim = dongle();
    sim.setRestartOfflineMs(50);
    DongleConfig config;
    const QByteArray main = DongleSimulator::mainConfigReply(sim.settings(), sim.address());
    ParseMainConfig(toBytesToNotation(main, int(main.size()) - 1), config);
    IPDongleConfigBlocks blocks;
    ASSERT_TRUE(BuildConfigBlocks(main, DongleSimulator::secondBlockReply(sim.settings()),
                                  nameChange(QStringLiteral("Rack 9")), blocks));
    const QByteArray clear = toNotationToBytes(toIPDongleCommandNotation(config, ClearConfigCommandWord));
    const QByteArray reset = toNotationToBytes(toIPDongleCommandNotation(config, ResetCommandWord));

    struct Case {
        const char *what;
        std::function<void(std::vector<QByteArray> &)> spoil; // of clear, block 1, block 2, reset
        const char *refusal; // "": taken
    };
    auto flip = [](int packet, int offset) {
        return [=](std::vector<QByteArray> &p) { p[packet][offset] = char(p[packet].at(offset) ^ 0x40); };
    };
    const std::vector<Case> cases{
        {"intact", [](std::vector<QByteArray> &) {}, ""},
        {"a name byte of block 1", flip(1, 40), "checksum"},
        {"a byte of block 2", flip(2, 500), "checksum"},
        {"the checksum", flip(2, 1005), "checksum"},
        {"block 2 cut short", [](std::vector<QByteArray> &p) { p[2].chop(1); }, "datagram of 1006 bytes"},
        {"the header marker", flip(1, 22), "wrong header"},
        {"the vendor identification", flip(2, 3), "wrong header"},
        {"the block number", [](std::vector<QByteArray> &p) { p[1][30] = 2; }, "numbered 2"},
        {"blocks in the wrong order", [](std::vector<QByteArray> &p) { std::swap(p[1], p[2]); },
         "block 2 before block 1"},
        {"no clearing command", [](std::vector<QByteArray> &p) { p.erase(p.begin()); }, "without clearing"},
        {"the clearing command's word", flip(0, 47), "unknown command word"},
    };
    QUdpSocket sender;
    ASSERT_TRUE(sender.bind(nextAddress(), 0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.settings().name = QStringLiteral("Old name");
        const int refusedBefore = int(sim.refusals().size());
        const int resetsBefore = sim.resetCount();
        std::vector<QByteArray> packets{clear, blocks.ConfigBlock1, blocks.ConfigBlock2, reset};
        c.spoil(packets);
        for (const QByteArray &p : packets) {
            const qsizetype next = sim.configPackets().size() + 1;
            sender.writeDatagram(p, sim.address(), IPDongleConfigPort);
            ASSERT_TRUE(waitFor([&] { return sim.configPackets().size() == next; }));
        }
        ASSERT_TRUE(waitFor([&] { return sim.resetCount() > resetsBefore; }));
        const QStringList refused = sim.refusals().mid(refusedBefore);
        if (*c.refusal == '\0') {
            EXPECT_TRUE(refused.isEmpty()) << qPrintable(refused.join(u'\n'));
            EXPECT_EQ(sim.settings().name, "Rack 9");
        } else {
            // What follows a refused datagram may be refused in its turn.
            ASSERT_FALSE(refused.isEmpty());
            EXPECT_TRUE(refused.first().contains(QLatin1String(c.refusal))) << qPrintable(refused.first());
            EXPECT_EQ(sim.settings().name, "Old name");
        }
        ASSERT_TRUE(waitFor([&] { return !sim.offline(); }));
    }
}

// A request that cannot be carried out changes nothing: no packet reaches
// the dongle, the link's settings stay as they were, and the link keeps its
// connection and goes on polling.
TEST_F(ConfigWriteTest, RequestThatCannotBeCarriedOutIsRefusedAtOnce)
{
    struct Case {
        const char *what;
        void (*change)(DongleConfigChange &);
    };
    const Case cases[] = {
        {"name with a control byte", [](DongleConfigChange &c) { c.IPDongleDeviceName = QStringLiteral("Rack\x02"); }},
        {"location beyond one byte",
         [](DongleConfigChange &c) { c.IPDongleLocation = QStringLiteral("Halle \u20ac"); }},
        {"address that is not dotted IPv4", [](DongleConfigChange &c) { c.IPDongleIPaddress = "10.0.0.300"; }},
        {"gateway with a host name", [](DongleConfigChange &c) { c.IPDongleGateway = "router"; }},
        {"port that is no number", [](DongleConfigChange &c) { c.IPDonglePort = "port"; }},
        {"new password of 17 characters", [](DongleConfigChange &c) { c.IPDonglePassword = QString(17, u'p'); }},
    };
    DongleSimulator &sim = dongle();
    uctlIPDongle &link = startLink();
    establish();
    const size_t before = m_cycle->events().size();
    const qsizetype framesBefore = sim.receivedFrames().size();
    const QStringList published = writableProperties();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_ended.clear();
        // With a good value beside the bad one: the request is refused whole.
        DongleConfigChange change = nameChange(QStringLiteral("Rack 9"));
        c.change(change);
        link.toOperateIPDongle(uctlIPDongle::OperateWrite, change);
        EXPECT_EQ(m_ended, (Ended{{uctlIPDongle::OperateWrite, false}}));
        EXPECT_EQ(writableProperties(), published);
    }
    ASSERT_TRUE(waitFor([&] { return everyPDUPolledSince(framesBefore); }));
    EXPECT_TRUE(sim.configPackets().isEmpty());
    EXPECT_EQ(sim.connectionCount(), 1);
    EXPECT_EQ(m_cycle->count(0, 'S', -1, before), 0);
}

// Without a second block the blocks cannot be made; a restart needs none.
TEST_F(ConfigWriteTest, WriteNeedsBothStoredRepliesARestartOnlyTheMainOne)
{
    DongleSimulator &sim = dongle();
    sim.settings().sendSecondBlock = false;
    sim.settings().mainReplyCopies = 2;
    startLink();
    establish();
    m_link->toOperateIPDongle(uctlIPDongle::OperateWrite);
    EXPECT_EQ(m_ended, (Ended{{uctlIPDongle::OperateWrite, false}}));
    m_link->toOperateIPDongle(uctlIPDongle::OperateRestart);
    ASSERT_TRUE(waitEnded(2));
    EXPECT_EQ(m_ended[1], std::make_pair(uctlIPDongle::OperateRestart, true));
    EXPECT_EQ(packetKinds(), QStringList{"reset"});
    EXPECT_EQ(sim.resetCount(), 1);
}

TEST_F(ConfigWriteTest, RestartBeforeTheDongleWasEverReadIsRefused)
{
    DongleSimulator &sim = dongle();
    sim.setAnswerQueries(false);
    startLink();
    ASSERT_TRUE(waitFor([&] { return sim.queryCount() >= 1; }));
    m_link->toOperateIPDongle(uctlIPDongle::OperateRestart);
    EXPECT_EQ(m_ended, (Ended{{uctlIPDongle::OperateRestart, false}}));
    ASSERT_TRUE(waitTicks(4));
    EXPECT_TRUE(sim.configPackets().isEmpty());
}

// A second request while a write runs would leave the dongle half a
// configuration: it is refused and the write carries on to its end.
TEST_F(ConfigWriteTest, RequestDuringASequenceIsRefusedAndTheWriteCompletes)
{
    DongleSimulator &sim = dongle();
    uctlIPDongle &link = startLink();
    establish();
    QObject::connect(&sim, &DongleSimulator::configPacketReceived, &sim, [&](const QByteArray &packet) {
        if (packet.size() == ConfigBlock1Size) {
            link.toOperateIPDongle(uctlIPDongle::OperateRestart);
            link.toOperateIPDongle(0);
        }
    });

    link.toOperateIPDongle(uctlIPDongle::OperateWrite, nameChange(QStringLiteral("Rack 9")));
    ASSERT_TRUE(waitEnded(2)) << qPrintable(history());
    EXPECT_EQ(m_ended, (Ended{{uctlIPDongle::OperateRestart, false}, {uctlIPDongle::OperateWrite, true}}));
    ASSERT_TRUE(waitVerified(2)) << qPrintable(history());
    EXPECT_EQ(packetKinds(), (QStringList{"clrCfgBuf", "block1", "block2", "reset"}));
    EXPECT_EQ(sim.settings().name, "Rack 9");
    ASSERT_TRUE(waitTicks(1));
    EXPECT_EQ(ConnectingCount, 0);
}

// The sequence takes its set-up slot like a connecting link: it waits while
// all six are taken, and gives its slot back however it ends.
TEST_F(ConfigWriteTest, SequenceWaitsForASlotAndGivesItBackWhenStopped)
{
    DongleSimulator &sim = dongle();
    uctlIPDongle &link = startLink();
    establish();

    ConnectingCount = MaxConnectingCount;
    link.toOperateIPDongle(uctlIPDongle::OperateWrite);
    ASSERT_TRUE(waitTicks(10));
    EXPECT_TRUE(sim.configPackets().isEmpty());
    EXPECT_EQ(ConnectingCount, MaxConnectingCount);

    ConnectingCount = MaxConnectingCount - 1;
    ASSERT_TRUE(waitFor([&] { return !sim.configPackets().isEmpty(); }));
    EXPECT_EQ(ConnectingCount, MaxConnectingCount);
    ConnectingCount = 1; // the five others are done; the sequence holds the sixth

    ASSERT_TRUE(waitEnded()) << qPrintable(history());
    EXPECT_EQ(m_ended, (Ended{{uctlIPDongle::OperateWrite, true}}));

    ASSERT_TRUE(waitVerified(2)) << qPrintable(history());

    enum class Ending { Stop, Free, StartAgain };
    struct Case {
        const char *what;
        Ending ending;
    };
    for (const Case &c : {Case{"stopped", Ending::Stop}, Case{"freed with its group", Ending::Free},
                          Case{"started again", Ending::StartAgain}}) {
        SCOPED_TRACE(c.what);
        const int verified = m_cycle->count(0, 'C');
        ASSERT_TRUE(waitTicks(1));
        ASSERT_EQ(ConnectingCount, 0);
        const qsizetype sent = sim.configPackets().size();
        const int resets = sim.resetCount();
        m_ended.clear();

        // Right after the clearing command, while the sequence holds its slot.
        qint16 held = -1, afterwards = -1;
        QObject guard;
        QObject::connect(&sim, &DongleSimulator::configPacketReceived, &guard, [&] {
            if (held >= 0)
                return;
            held = ConnectingCount;
            if (c.ending != Ending::StartAgain) {
                m_cycle->disable(0);
                if (c.ending == Ending::Stop)
                    link.toStopIPDongle();
                else
                    link.toFreeIPDongle();
                afterwards = ConnectingCount;
                start(DonglePassword);
                m_cycle->enable(0);
            } else {
                start(DonglePassword);
                afterwards = ConnectingCount;
            }
        });
        link.toOperateIPDongle(uctlIPDongle::OperateWrite);
        ASSERT_TRUE(waitFor([&] { return held >= 0; }));
        EXPECT_EQ(held, 1);
        EXPECT_EQ(afterwards, 0);
        EXPECT_EQ(m_ended, (Ended{{uctlIPDongle::OperateWrite, false}}));

        // The rest of the write never goes out, and the link sets up as after
        // any start, taking and giving back a slot of its own.
        ASSERT_TRUE(waitVerified(verified + 1)) << qPrintable(history());
        ASSERT_TRUE(waitTicks(8));
        EXPECT_EQ(sim.configPackets().size(), sent + 1);
        EXPECT_EQ(sim.resetCount(), resets);
        EXPECT_EQ(ConnectingCount, 0);
    }
}

// A request made while the end of another is reported is either refused or
// carried out; a restart of the link must not swallow it without a word.
TEST_F(ConfigWriteTest, RequestMadeWhileADroppedOneIsReportedIsNotLost)
{
    dongle();
    uctlIPDongle &link = startLink();
    establish();
    QObject guard;
    QObject::connect(&link, &uctlIPDongle::configOperationEnded, &guard, [&](qint16 operation, bool done) {
        if (operation == uctlIPDongle::OperateWrite && !done)
            link.toOperateIPDongle(uctlIPDongle::OperateRestart);
    });

    link.toOperateIPDongle(uctlIPDongle::OperateWrite);
    start(DonglePassword); // drops the write before it began
    ASSERT_TRUE(waitEnded(2)) << qPrintable(history());
    EXPECT_EQ(m_ended[0], std::make_pair(uctlIPDongle::OperateWrite, false));
    EXPECT_EQ(m_ended[1].first, uctlIPDongle::OperateRestart);
    if (m_ended[1].second) {
        EXPECT_EQ(packetKinds(), QStringList{"reset"});
    }
    ASSERT_TRUE(waitVerified(2)) << qPrintable(history());
    ASSERT_TRUE(waitTicks(1));
    EXPECT_EQ(ConnectingCount, 0);
}

// The link learns only the first 16 characters of the dongle's location, the
// dongle holds up to 48: a write that leaves the location alone must not cut
// the dongle's own down to what the link publishes.
TEST_F(ConfigWriteTest, LocationLeftAloneKeepsAllOfItsCharacters)
{
    const QString longLocation = QStringLiteral("Building 4, hall 2, row 7, rack 12");
    DongleSimulator &sim = dongle();
    sim.settings().location = longLocation;
    uctlIPDongle &link = startLink();
    establish();
    ASSERT_EQ(link.IPDongleLocation(), longLocation.left(16));

    link.toOperateIPDongle(uctlIPDongle::OperateWrite, nameChange(QStringLiteral("Rack 12")));
    ASSERT_TRUE(waitEnded()) << qPrintable(history());
    EXPECT_EQ(m_ended, (Ended{{uctlIPDongle::OperateWrite, true}}));
    EXPECT_EQ(sim.appliedCount(), 1);
    EXPECT_EQ(sim.settings().name, "Rack 12");
    EXPECT_EQ(sim.settings().location, longLocation);

    // A location that is set is written as it is.
    ASSERT_TRUE(waitVerified(2)) << qPrintable(history());
    DongleConfigChange location;
    location.IPDongleLocation = QStringLiteral("Hall 5");
    link.toOperateIPDongle(uctlIPDongle::OperateWrite, location);
    ASSERT_TRUE(waitEnded(2)) << qPrintable(history());
    EXPECT_EQ(m_ended[1], std::make_pair(uctlIPDongle::OperateWrite, true));
    EXPECT_EQ(sim.settings().location, "Hall 5");
}

// The link publishes the dongle's name cleaned of # " & ' ; and backslash:
// a write that sets no name leaves the dongle's own, byte for byte.
TEST_F(ConfigWriteTest, AWriteThatSetsNoNameLeavesTheDonglesOwn)
{
    DongleSimulator &sim = dongle();
    sim.settings().name = QStringLiteral("Rack#7;B'x");
    uctlIPDongle &link = startLink();
    establish();
    ASSERT_EQ(link.IPDongleDeviceName(), "Rack7Bx");

    DongleConfigChange gateway;
    gateway.IPDongleGateway = QStringLiteral("127.0.0.254");
    link.toOperateIPDongle(uctlIPDongle::OperateWrite, gateway);
    ASSERT_TRUE(waitEnded()) << qPrintable(history());
    EXPECT_EQ(m_ended, (Ended{{uctlIPDongle::OperateWrite, true}}));
    EXPECT_EQ(sim.appliedCount(), 1);
    EXPECT_EQ(sim.settings().gateway, "127.0.0.254");
    EXPECT_EQ(sim.settings().name, "Rack#7;B'x");
}

// A write refused for want of the dongle's second block leaves the link's
// settings as they were: once the block has been read, a write that sets
// only the name changes only the name, though the link has not verified the
// dongle again since.
TEST_F(ConfigWriteTest, AWriteRefusedForWantOfASecondBlockLeavesNothingForTheNext)
{
    DongleSimulator &sim = dongle();
    sim.settings().sendSecondBlock = false;
    sim.settings().mainReplyCopies = 2;
    uctlIPDongle &link = startLink();
    establish();
    const DongleSimSettings own = sim.settings();
    const QStringList published = writableProperties();

    const DongleConfigChange factory = factoryChange();
    link.toOperateIPDongle(uctlIPDongle::OperateWrite, factory);
    EXPECT_EQ(m_ended, (Ended{{uctlIPDongle::OperateWrite, false}}));
    EXPECT_EQ(writableProperties(), published);

    // From now on the dongle sends its second block but no firmware block:
    // the link reads both blocks again and never verifies the dongle.
    sim.settings().sendSecondBlock = true;
    sim.settings().mainReplyCopies = 1;
    sim.settings().sendFirmwareBlock = false;
    start(DonglePassword);
    ASSERT_TRUE(waitFor(
        [&] {
            m_ended.clear();
            link.toOperateIPDongle(uctlIPDongle::OperateWrite, nameChange(QStringLiteral("Rack 9")));
            return m_ended.empty();
        },
        testsupport::DefaultWaitMs, 20))
        << qPrintable(history());
    ASSERT_TRUE(waitEnded()) << qPrintable(history());
    EXPECT_EQ(m_ended, (Ended{{uctlIPDongle::OperateWrite, true}}));
    EXPECT_EQ(sim.appliedCount(), 1);
    EXPECT_EQ(sim.settings().name, "Rack 9");
    EXPECT_EQ(sim.settings().password, DonglePassword);
    EXPECT_EQ(sim.settings().location, own.location);
    EXPECT_EQ(sim.settings().dhcp, own.dhcp);
    EXPECT_EQ(sim.settings().ipAddress, sim.address().toString());
    EXPECT_EQ(sim.settings().subnet, own.subnet);
    EXPECT_EQ(sim.settings().gateway, own.gateway);
    EXPECT_EQ(sim.settings().reportedPort, own.reportedPort);
}

namespace {

// How the first of two writes ends before the second is asked, which always
// comes before the link has read the dongle again.
enum class FirstWrite {
    CarriedOut, // the second is asked as soon as the first has ended
    CarriedOutThenReconnect, // the dongle is slow to come back: the link gives up and connects again (0x003)
    Withdrawn, // 0 before it began
    Abandoned, // the link was started again before it began
    NotSent, // its packets could not all go out
};

struct WriteAfterWrite {
    const char *what; // the case's test name
    FirstWrite first;
    DongleConfigChange firstChange;
    // Asked as the network settings request asks it: a value equal to what
    // the link reads now is left out.
    DongleConfigChange secondChange;
};

void PrintTo(const WriteAfterWrite &c, std::ostream *os) { *os << c.what; }

DongleConfigChange gatewayChange(const QString &gateway)
{
    DongleConfigChange change;
    change.IPDongleGateway = gateway;
    return change;
}

DongleConfigChange locationAndGateway(const QString &location, const QString &gateway)
{
    DongleConfigChange change = gatewayChange(gateway);
    change.IPDongleLocation = location;
    return change;
}

// The eight fields a write carries, as the dongle holds them.
QStringList heldFields(const DongleSimSettings &s, const QHostAddress &own)
{
    return {s.name,
            s.password,
            s.location,
            QString::number(s.dhcp),
            s.ipAddress.isEmpty() ? own.toString() : s.ipAddress,
            s.subnet,
            s.gateway,
            QString::number(s.reportedPort)};
}

// The same fields with the values a write set over them.
QStringList withChange(QStringList fields, const DongleConfigChange &c)
{
    const std::optional<QString> values[] = {c.IPDongleDeviceName, c.IPDonglePassword,  c.IPDongleLocation,
                                             c.IPDongleDHCP,       c.IPDongleIPaddress, c.IPDongleSubnet,
                                             c.IPDongleGateway,    c.IPDonglePort};
    for (int i = 0; i < 8; ++i)
        if (values[i])
            fields[i] = *values[i];
    return fields;
}

class WriteAfterWriteTest : public ConfigWriteTest, public ::testing::WithParamInterface<WriteAfterWrite> {
protected:
    DongleConfigChange asNetworkSettingsRequest(const DongleConfigChange &wanted) const
    {
        DongleConfigChange change = wanted;
        const auto leaveOutSame = [](std::optional<QString> &value, const QString &property) {
            if (value == property)
                value.reset();
        };
        leaveOutSame(change.IPDongleDeviceName, m_link->IPDongleDeviceName());
        leaveOutSame(change.IPDongleLocation, m_link->IPDongleLocation());
        leaveOutSame(change.IPDongleDHCP, m_link->IPDongleDHCP());
        leaveOutSame(change.IPDongleIPaddress, m_link->IPDongleIPaddress());
        leaveOutSame(change.IPDongleSubnet, m_link->IPDongleSubnet());
        leaveOutSame(change.IPDongleGateway, m_link->IPDongleGateway());
        leaveOutSame(change.IPDonglePort, m_link->IPDonglePort());
        return change;
    }
};

} // namespace

// A write asked after an earlier one was carried out, before the link has
// read the dongle again, keeps what the earlier one wrote: the stored reply
// the blocks are made of is still the one read before it. A write that was
// not carried out leaves nothing for the next, nor in what the link reads.
TEST_P(WriteAfterWriteTest, SecondWriteKeepsWhatTheFirstCarriedOutAndNothingElse)
{
    const WriteAfterWrite &c = GetParam();
    DongleSimulator &sim = dongle();
    uctlIPDongle &link = startLink();
    establish();
    const QStringList own = heldFields(sim.settings(), sim.address());
    const QStringList published = writableProperties();
    const bool carriedOut = c.first == FirstWrite::CarriedOut || c.first == FirstWrite::CarriedOutThenReconnect;

    bool secondAsked = false;
    const auto askSecond = [&] {
        secondAsked = true;
        link.toOperateIPDongle(uctlIPDongle::OperateWrite, asNetworkSettingsRequest(c.secondChange));
    };
    QObject guard;
    QObject::connect(&link, &uctlIPDongle::configOperationEnded, &guard, [&](qint16, bool done) {
        if (secondAsked)
            return;
        if (!carriedOut) {
            EXPECT_EQ(writableProperties(), published);
        }
        if (c.first == FirstWrite::CarriedOut || c.first == FirstWrite::NotSent)
            askSecond();
        else if (c.first == FirstWrite::CarriedOutThenReconnect)
            sim.stop(); // slow to come back: the link gives up before it can read the dongle
        EXPECT_EQ(done, carriedOut);
    });

    if (c.first == FirstWrite::NotSent)
        sim.setFloodNextConfigPacket(true);
    link.toOperateIPDongle(uctlIPDongle::OperateWrite, c.firstChange);
    if (c.first == FirstWrite::Withdrawn) {
        link.toOperateIPDongle(0);
        EXPECT_EQ(writableProperties(), published);
        askSecond();
    } else if (c.first == FirstWrite::Abandoned) {
        start(DonglePassword);
        askSecond();
    } else if (c.first == FirstWrite::CarriedOutThenReconnect) {
        ASSERT_TRUE(waitEnded()) << qPrintable(history());
        ASSERT_TRUE(waitFor([&] { return m_cycle->count(0, 'S', 0) >= 1; })) << qPrintable(history());
        EXPECT_EQ(m_cycle->count(0, 'C'), 1);
        ASSERT_TRUE(sim.start());
        link.toTerminateConnection(false);
        askSecond();
    }

    ASSERT_TRUE(waitEnded(c.first == FirstWrite::Withdrawn ? 1 : 2)) << qPrintable(history());
    EXPECT_TRUE(secondAsked);
    EXPECT_EQ(m_ended.back(), std::make_pair(uctlIPDongle::OperateWrite, true));
    EXPECT_EQ(sim.appliedCount(), carriedOut ? 2 : 1);
    const QStringList expected = withChange(carriedOut ? withChange(own, c.firstChange) : own, c.secondChange);
    EXPECT_EQ(heldFields(sim.settings(), sim.address()), expected);
    EXPECT_TRUE(sim.refusals().isEmpty()) << qPrintable(sim.refusals().join(u'\n'));
}

// Named as the test names them.
const WriteAfterWrite WriteAfterWriteCases[] = {
    {"AnotherField", FirstWrite::CarriedOut, gatewayChange("127.0.0.3"), nameChange(QStringLiteral("Rack 9"))},
    // The network settings request leaves out the gateway, which the link
    // already reads as the first write set it.
    {"FirstsValueAgainBesideANewOne", FirstWrite::CarriedOut, gatewayChange("127.0.0.3"),
     locationAndGateway(QStringLiteral("Hall 5"), QStringLiteral("127.0.0.3"))},
    {"AfterFactorySettings", FirstWrite::CarriedOut, factoryChange(),
     locationAndGateway(QStringLiteral("Hall 5"), QStringLiteral("192.168.0.254"))},
    {"AfterAGiveUpAndAReconnect", FirstWrite::CarriedOutThenReconnect, gatewayChange("127.0.0.3"),
     nameChange(QStringLiteral("Rack 9"))},
    {"AfterAWithdrawnOne", FirstWrite::Withdrawn, gatewayChange("127.0.0.3"), nameChange(QStringLiteral("Rack 9"))},
    {"AfterAnAbandonedOne", FirstWrite::Abandoned, gatewayChange("127.0.0.3"), nameChange(QStringLiteral("Rack 9"))},
    {"AfterOneThatCouldNotBeSent", FirstWrite::NotSent, gatewayChange("127.0.0.3"),
     nameChange(QStringLiteral("Rack 9"))},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteAfterWriteTest, ::testing::ValuesIn(WriteAfterWriteCases),
                         [](const ::testing::TestParamInfo<WriteAfterWrite> &info) {
                             return std::string(info.param.what);
                         });
