// Screenshots of the agent window (normal and debug layout) over a running
// agent core, and of the test manager with an answer on show. What differs
// between machines (the PC's address, the ports the kernel hands out, the
// program folder in the MIB path) is set by the test before the capture; the
// panes' time comes from a set clock.

#include "tests/snmp_agent/AgentTestFolder.h"
#include "platform/Clock.h"
#include "platform/SocketControl.h"
#include "snmp_agent/AgentControlFile.h"
#include "snmp_agent/AgentSettings.h"
#include "snmp_agent/MarlowinAgent.h"
#include "snmp_agent/forms/FormMarlowin.h"
#include "snmp_agent/forms/FormSNMPManager.h"
#include "snmp_agent/skin/FormConfirmYESNO.h"
#include "snmp_agent/skin/UCtrlQVNButton.h"
#include "snmp_codec/RequestProcessor.h"
#include "tests/snmp_agent/SkinScreenshotTest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>

using namespace marlowin;

namespace {

// Each test brings a window into a known state, lets real traffic run over real ports, overwrites
// the varying texts last and hands one capture to expectLooksLikeReference under the name of its
// reference picture. The agent tests go through startAgent, which must run before anything touches
// m_agent or m_form. The debug test also sends a request and ticks the agent by hand to fill its
// panes. The test manager case starts no agent core: it takes only the folder from the fixture and
// answers from a socket of its own.
const QString ShownAddress = QStringLiteral("192.168.1.20");
const QString ShownPort = QStringLiteral("161");
const QString ShownMIBPath = QStringLiteral("/opt/marlowin/MIB/QVN-MIB2011");
// Shows up in the status pane as 2026/03/14 09:26:53, a text the debug test checks literally, so a
// change here also changes that check and the reference picture.
const QDateTime PaneTime(QDate(2026, 3, 14), QTime(9, 26, 53));

class FormScreenshots : public ScreenshotTest {
protected:
    void SetUp() override
    {
        ScreenshotTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so its failure has
        // to be asked for here before going on.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_folder.isValid());
        // Chosen before the agent exists, because the number has to be written into its settings
        // file.
        m_port = agenttest::freeUdpPort();
        ASSERT_NE(m_port, 0);
    }

    // The agent with a running listener and its window; the supervisor timer
    // is slow, so that only the ticks the test calls change the window.
    void startAgent(bool debugPanes)
    {
        // Only the port and IODebugShow vary between tests. The file must be in the folder before
        // the agent is created and started on it.
        const QByteArray file = "[Application]\r\nService=1\r\nEnableTest=1\r\nShowInSysTray=0\r\n"
                                "ResTimeout=30000\r\n[Settings]\r\nCommunity=public\r\nPort="
            + QByteArray::number(m_port)
            + "\r\nVersion=101000\r\nRequest=011000\r\nSWVersion=101000\r\nSWRequest=011000\r\n"
              "MIB=QVN-MIB2011\r\n[Mode]\r\nMode=0\r\n[DEBUG]\r\nLogDebugFlag=0\r\nIODebugShow="
            + QByteArray(debugPanes ? "1" : "0") + "\r\n";
        ASSERT_TRUE(agenttest::writeFile(m_folder.path() + QStringLiteral("/SNMPSetting.ini"), file));
        m_agent = std::make_unique<MarlowinAgent>(m_folder.path(), m_clock);
        ASSERT_TRUE(m_agent->start());
        m_form = std::make_unique<FormMarlowin>(*m_agent);
        m_form->move(40, 40);
        // One tick by hand, once the window exists; the checks after it demand an open listener
        // and a window button that offers to stop it.
        m_agent->supervisorTick();
        ASSERT_EQ(m_agent->listenerState(), platform::SocketOpen);
        ASSERT_EQ(m_form->Command6->ButtonCaption(), FormMarlowin::StopCaption);
    }

    // The texts of this machine replaced by the fixed ones.
    void showFixedTexts()
    {
        m_form->Text1->setText(ShownAddress);
        m_form->Text6->setText(ShownPort);
        m_form->Text2->setText(shortenedMIBPath(ShownMIBPath));
    }

    // The order of these members sets the teardown: the window goes first, then the agent it was
    // built on, then the folder and the clock, so neither window nor agent outlives what it was
    // given.
    platform::ManualClock m_clock{PaneTime};
    QTemporaryDir m_folder;
    quint16 m_port = 0;
    std::unique_ptr<MarlowinAgent> m_agent;
    std::unique_ptr<FormMarlowin> m_form;
};

TEST_F(FormScreenshots, AgentWindow)
{
    startAgent(false);
    // isVisibleTo tells whether the button would show along with its window, so this works even
    // while the window itself is not on screen.
    ASSERT_TRUE(m_form->Command9->isVisibleTo(m_form.get()));
    showFixedTexts();
    expectLooksLikeReference(capture(m_form.get()), "agent_window");
}

TEST_F(FormScreenshots, AgentWindowDebugLayout)
{
    startAgent(true);
    // One request answered while the panes are on fills the request panes.
    QUdpSocket manager;
    ASSERT_TRUE(manager.bind(QHostAddress::LocalHost, 0));
    // The request is built as byte notation text and then turned into raw bytes; either step
    // yields an empty optional when it fails.
    const std::optional<QString> notation =
        BuildSNMPRequest(QStringLiteral("1 - SNMPv2c"), QStringLiteral("public"), QStringLiteral("0xA0 - GET"),
                         QStringLiteral("42"), QStringLiteral(".1.3.6.1.4.1.58217.2.1"), QString());
    ASSERT_TRUE(notation);
    const std::optional<QByteArray> request = ByteNotationToBytes(*notation);
    ASSERT_TRUE(request);
    manager.writeDatagram(*request, QHostAddress::LocalHost, m_port);
    // The tick must wait until the request sits in the ring. An earlier tick would find nothing to
    // answer, and the slow timer could not be relied on to make up for it.
    ASSERT_TRUE(agenttest::waitFor([&] { return m_agent->ring().queuedCount() > 0; }));
    m_agent->supervisorTick();
    ASSERT_TRUE(agenttest::waitFor([&] { return manager.hasPendingDatagrams(); }));
    ASSERT_FALSE(m_form->Text3[2]->toPlainText().isEmpty()) << "the v2c request was not decoded";

    m_form->UCtrlQVNButton1_Click();
    ASSERT_EQ(m_form->UCtrlQVNButton1->ButtonCaption(), FormMarlowin::DebugCloseCaption);
    showFixedTexts();
    QString status = m_form->Text3[4]->toPlainText();
    ASSERT_TRUE(status.contains(QStringLiteral("Time   : 2026/03/14 09:26:53"))) << status.toStdString();
    // The pane's text is edited, not rewritten, so everything but the two endpoints stays what the
    // agent itself produced.
    status.replace(m_agent->localAddress() + QLatin1Char(':') + QString::number(m_port),
                   ShownAddress + QLatin1Char(':') + ShownPort);
    status.replace(QRegularExpression(QStringLiteral("Remote : 127\\.0\\.0\\.1:\\d+")),
                   QStringLiteral("Remote : 127.0.0.1:50123"));
    m_form->Text3[4]->setPlainText(status);
    expectLooksLikeReference(capture(m_form.get()), "agent_window_debug");
}

TEST_F(FormScreenshots, ClosingQuestionAsTheAgentAsksIt)
{
    startAgent(false);
    QImage shot;
    // Queued before the click because Command1_Click is expected to block in the dialog's own
    // event loop, where this timer then fires. It waits for the dialog, captures it and rejects
    // it, which lets the click return. If no dialog turns up, shot stays null and the assertion
    // after the click fails.
    QTimer::singleShot(0, [&] {
        agenttest::waitFor([] { return FormConfirmYESNO::loaded() && FormConfirmYESNO::loaded()->isVisible(); });
        if (FormConfirmYESNO *dialog = FormConfirmYESNO::loaded()) {
            dialog->move(40, 40);
            shot = capture(dialog);
            dialog->reject();
        }
    });
    m_form->Command1_Click();
    ASSERT_FALSE(shot.isNull());
    expectLooksLikeReference(shot, "confirm_dialog");
}

TEST_F(FormScreenshots, TestManagerWithAnAnswer)
{
    // A stand-in agent that answers through the request processor with one
    // fixed value.
    QUdpSocket agent;
    ASSERT_TRUE(agent.bind(QHostAddress::LocalHost, 0));
    QObject::connect(&agent, &QUdpSocket::readyRead, [&] {
        // Qt does not repeat readyRead for datagrams left unread, so the loop drains the socket.
        while (agent.hasPendingDatagrams()) {
            const QNetworkDatagram request = agent.receiveDatagram();
            RequestTypeFlags all;
            all.fill(true);
            // All request types are allowed, and the callback ignores its arguments, so the value
            // is the same whatever OID is asked.
            const QByteArray answer =
                ProcessSNMPRequest(request.data(), QStringLiteral("public"), all, [](const QString &, const QString &) {
                    return QStringLiteral("Corvantis PDU monitoring");
                });
            agent.writeDatagram(answer, request.senderAddress(), quint16(request.senderPort()));
        }
    });

    AgentSettings settings = AgentSettings::forProgramFolder(m_folder.path());
    settings.AgentPort = ShownPort;
    settings.MIBPath = ShownMIBPath;
    settings.ResTimeout = 1000;
    settings.VersionFlags = {true, false, true, false, false, false, false};
    FormSNMPManager manager(settings);
    // The window lives on the stack; with delete-on-close set, Qt would delete it on closing and
    // the scope would destroy it again.
    manager.setAttribute(Qt::WA_DeleteOnClose, false);
    manager.move(40, 40);
    manager.txConnectToAgentPort->setText(QString::number(agent.localPort()));
    manager.cmbSNMPVersion->setCurrentIndex(1);
    // Called by hand, since QComboBox does not count setCurrentIndex as a choice made by the user.
    manager.cmbSNMPVersion_Click();
    manager.txRequestID->setText(QStringLiteral("42"));
    manager.txOID->setText(QStringLiteral(".1.3.6.1.4.1.58217.2.1"));
    manager.DoTestSend();
    ASSERT_TRUE(agenttest::waitFor([&] { return !manager.Text1->toPlainText().isEmpty(); }));
    // The capture waits for the closed socket, the window's last state.
    ASSERT_TRUE(agenttest::waitFor([&] { return !manager.timerRunning(); }));
    EXPECT_EQ(manager.txOIDValue->text(), QStringLiteral("Corvantis PDU monitoring"));
    manager.txConnectToAgentPort->setText(ShownPort);
    expectLooksLikeReference(capture(&manager), "test_manager");
}

} // namespace
