// The agent core's listener under traffic that it cannot answer, and its
// start: what takes a slot of the datagram ring, what the log says, and how
// many listeners one start opens.

#include "platform/Clock.h"
#include "platform/SocketControl.h"
#include "snmp_agent/MarlowinAgent.h"
#include "tests/snmp_agent/AgentTestFolder.h"
#include "tests/support/QtPrinters.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace agenttest;

namespace {

const QString Oid = QStringLiteral(".1.3.6.1.4.1.58217.2.1.0");

// The agent's log lines while a test runs.
class LogCapture {
public:
    LogCapture()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }
    static qsizetype count(const QString &part)
    {
        return std::count_if(lines().cbegin(), lines().cend(), [&](const QString &l) { return l.contains(part); });
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && QByteArray(context.category).startsWith("marlowin.agent"))
            lines().append(message);
    }
    QtMessageHandler m_previous = nullptr;
};

QByteArray request(const QString &community, const QString &pdu = QStringLiteral("0xA0 - GET"),
                   const QString &version = QStringLiteral("1 - SNMPv2c"))
{
    const std::optional<QString> notation =
        marlowin::BuildSNMPRequest(version, community, pdu, QStringLiteral("9"), Oid, QString());
    return notation ? marlowin::ByteNotationToBytes(*notation).value_or(QByteArray()) : QByteArray();
}

class AgentListener : public ::testing::Test {
protected:
    QTemporaryDir folder;
    quint16 port = 0;
    std::unique_ptr<marlowin::MarlowinAgent> agent;
    int ticks = 0;

    // Without a lookup mode every request is answered with noSuchName.
    void startAgent(const QByteArray &resTimeout)
    {
        port = freeUdpPort();
        ASSERT_NE(port, 0);
        QByteArray file = controlFile(port, "Service=1\r\n", QByteArray(), "010000", resTimeout);
        file.replace("Mode=Voltmere", "Mode=0");
        ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("SNMPSetting.ini")), file));
        agent = std::make_unique<marlowin::MarlowinAgent>(folder.path(), platform::systemClock());
        QObject::connect(agent.get(), &marlowin::MarlowinAgent::ticked, [this] { ++ticks; });
        ASSERT_TRUE(agent->start());
    }
};

} // namespace

TEST_F(AgentListener, UnanswerableDatagramsNeverTakeASlotSoARealRequestIsAnsweredAtOnce)
{
    LogCapture log;
    // Slow ticks, so that the whole flood arrives between two of them.
    startAgent("300");
    ASSERT_TRUE(waitFor([&] { return agent->listenerState() == platform::SocketOpen; }, 5000));

    const QByteArray real = request(QStringLiteral("public"));
    ASSERT_FALSE(real.isEmpty());
    QByteArray truncated = real;
    truncated.chop(3);
    QByteArray v3 = real;
    v3[4] = 3; // the version's value
    const QList<QByteArray> unanswerable = {
        QByteArray("junk"),
        QByteArray(1, '\x30'),
        truncated,
        v3,
        request(QStringLiteral("private")),
        request(QStringLiteral("publi")),
        request(QStringLiteral("public"), QStringLiteral("0xA2 - RESPONSE")),
        request(QStringLiteral("public"), QStringLiteral("0xA3 - SET")), // Set is switched off
    };
    QUdpSocket flood;
    ASSERT_TRUE(flood.bind(QHostAddress::LocalHost, 0));
    QByteArray noise(64, Qt::Uninitialized);
    for (int round = 0; round < 20; ++round) {
        for (const QByteArray &datagram : unanswerable)
            flood.writeDatagram(datagram, QHostAddress::LocalHost, port);
        for (char &c : noise)
            c = char(QRandomGenerator::global()->bounded(256));
        flood.writeDatagram(noise, QHostAddress::LocalHost, port);
    }

    // 180 datagrams, nearly two rings' worth (and few enough for the socket
    // buffer), go before the request; none is queued, and none shows in the
    // debug panes' record of the last arrival.
    const int ticksBefore = ticks;
    const std::optional<Answer> answer = ask(port, Oid, QStringLiteral("public"), 5000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->errorStatus, 2);
    EXPECT_LE(ticks - ticksBefore, 2);
    EXPECT_EQ(agent->ring().queuedCount(), 0);
    EXPECT_EQ(agent->lastArrival().bytesReceived, real.size());
    EXPECT_EQ(flood.pendingDatagramSize(), -1) << "an unanswerable datagram was answered";
    EXPECT_EQ(LogCapture::count(QStringLiteral("dropped")), 0) << LogCapture::lines().join('\n').toStdString();
}

TEST_F(AgentListener, RequestsDroppedWhileTheRingIsFullAreLoggedOncePerTickWithTheirCount)
{
    LogCapture log;
    // Ticks only when the test calls them.
    startAgent("30000");
    agent->supervisorTick();
    ASSERT_EQ(agent->listenerState(), platform::SocketOpen);

    QUdpSocket manager;
    ASSERT_TRUE(manager.bind(QHostAddress::LocalHost, 0));
    const QByteArray real = request(QStringLiteral("public"));
    for (int i = 0; i < marlowin::DatagramRing::SlotCount + 50; ++i)
        manager.writeDatagram(real, QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitFor([&] { return agent->ring().queuedCount() == marlowin::DatagramRing::SlotCount; }, 5000));
    // The rest arrive and are dropped; nothing is logged for each of them.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(LogCapture::count(QStringLiteral("dropped")), 0);

    agent->supervisorTick();
    ASSERT_EQ(LogCapture::count(QStringLiteral("dropped")), 1) << LogCapture::lines().join('\n').toStdString();
    EXPECT_TRUE(LogCapture::lines().filter(QStringLiteral("dropped")).first().startsWith(QStringLiteral("50 ")))
        << LogCapture::lines().join('\n').toStdString();
    agent->supervisorTick();
    EXPECT_EQ(LogCapture::count(QStringLiteral("dropped")), 1);
    EXPECT_EQ(agent->ring().queuedCount(), marlowin::DatagramRing::SlotCount - 2);
}

TEST_F(AgentListener, OneStartOpensOneListener)
{
    LogCapture log;
    // Ticks far faster than a start takes, so that ticks fall inside it.
    startAgent("1");
    ASSERT_TRUE(waitFor([&] { return agent->listenerState() == platform::SocketOpen && ticks >= 20; }, 5000));
    EXPECT_EQ(LogCapture::count(QStringLiteral("SNMP listener open")), 1)
        << LogCapture::lines().join('\n').toStdString();
    ASSERT_TRUE(ask(port, Oid, QStringLiteral("public"), 5000));
}

// The window's start and stop name it as their cause; a start while the
// listener is open closes it first and says so; a stop of a closed listener
// says nothing, since nothing closed.
TEST_F(AgentListener, TheWindowsStartAndStopAreLoggedWithTheirCause)
{
    using Cause = marlowin::MarlowinAgent::ListenerCause;
    startAgent("100000");
    LogCapture log;
    agent->StartStopListener(port, 0, true, Cause::Window);
    ASSERT_EQ(agent->listenerState(), platform::SocketOpen);
    agent->StartStopListener(port, 0, true, Cause::Window);
    agent->StartStopListener(0, 0, false, Cause::Window);
    agent->StartStopListener(0, 0, false, Cause::Window);
    const QString p = QString::number(port);
    EXPECT_EQ(LogCapture::lines(),
              QStringList({
                  "SNMP listener open on UDP port " + p + " (asked in the agent's window)",
                  "SNMP listener on UDP port " + p + " closed (to open it again; asked in the agent's window)",
                  "SNMP listener open on UDP port " + p + " (asked in the agent's window)",
                  "SNMP listener on UDP port " + p + " closed (asked in the agent's window)",
              }));
}
