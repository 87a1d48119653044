// The test manager against the agent core on loopback, the core answering
// from a scratch copy of the service database, and against a port where
// nothing answers.

#include "tests/snmp_agent/AgentTestFolder.h"
#include "platform/Clock.h"
#include "platform/SocketControl.h"
#include "snmp_agent/MarlowinAgent.h"
#include "snmp_agent/forms/FormSNMPManager.h"
#include "snmp_agent/skin/SkinPictures.h"
#include "snmp_codec/mSckfunctions.h"
#include "tests/support/ServiceDatabaseTest.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

using namespace marlowin;

const QString E = QStringLiteral(".1.3.6.1.4.1.58217");

// The manager over an agent core whose control file the test writes; the
// agent's port is one the kernel has just handed out.
class TestManagerBase : public testing::Test {
protected:
    void SetUp() override
    {
        setSkinProgramFolder(QStringLiteral(MARLOWIN_SKIN_DIR));
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(agenttest::copyShippedFile(QStringLiteral("OIDToDBMapper.ini"), m_folder.path()));
        m_agentPort = agenttest::freeUdpPort();
        ASSERT_NE(m_agentPort, 0);
    }
    void TearDown() override
    {
        m_manager.reset();
        m_agent.reset();
        setSkinProgramFolder({});
    }

    void startAgent(const QByteArray &database)
    {
        // ResTimeout 1000: the agent answers at its next tick, and the
        // manager waits five such ticks for an answer.
        QByteArray file = agenttest::controlFile(m_agentPort, "Service=1\r\n", database, "011000", "1000");
        // Without a database no database mode, so that no lookup tries one.
        if (database.isEmpty())
            file.replace("Mode=Voltmere", "Mode=0");
        ASSERT_TRUE(agenttest::writeFile(m_folder.path() + QStringLiteral("/SNMPSetting.ini"), file));
        m_agent = std::make_unique<MarlowinAgent>(m_folder.path(), platform::systemClock());
        ASSERT_TRUE(m_agent->start());
        ASSERT_TRUE(agenttest::waitFor([&] { return m_agent->listenerState() == platform::SocketOpen; }));
        m_manager = std::make_unique<FormSNMPManager>(m_agent->settings());
        m_manager->setAttribute(Qt::WA_DeleteOnClose, false);
    }

    // Sends what the window holds and waits for the decoded answer; the
    // dump's lines as the log box holds them, ended by line feeds.
    QString sendAndWaitForDump()
    {
        m_manager->DoTestSend();
        agenttest::waitFor([&] { return !m_manager->Text1->toPlainText().isEmpty(); });
        return m_manager->Text1->toPlainText().remove(QLatin1Char('\r'));
    }

    QTemporaryDir m_folder;
    quint16 m_agentPort = 0;
    std::unique_ptr<MarlowinAgent> m_agent;
    std::unique_ptr<FormSNMPManager> m_manager;
};

class FormSNMPManagerTest : public TestManagerBase {
protected:
    void SetUp() override
    {
        TestManagerBase::SetUp();
        if (!HasFatalFailure())
            startAgent(QByteArray());
    }
};

TEST_F(FormSNMPManagerTest, OpensWithTheAgentsPortAndTheVersionLists)
{
    EXPECT_EQ(m_manager->txConnectToAgentPort->text(), QString::number(m_agentPort));
    EXPECT_EQ(m_manager->cmbSNMPVersion->count(), 6);
    EXPECT_EQ(m_manager->cmbSNMPVersion->currentText(), QStringLiteral("0 - SNMPv1"));
    EXPECT_EQ(m_manager->cmbSNMPDUType->count(), 3);
    m_manager->cmbSNMPVersion->setCurrentIndex(5);
    m_manager->cmbSNMPVersion_Click();
    EXPECT_EQ(m_manager->cmbSNMPDUType->count(), 7);
    EXPECT_EQ(m_manager->cmbSNMPDUType->currentText(), QStringLiteral("0xA0 - GET"));
    EXPECT_EQ(m_manager->cmbSNMPDUType->itemText(6), QStringLiteral("0xA8 - REPORT"));
}

TEST_F(FormSNMPManagerTest, AutoIdRunsFromZeroToNinetyNine)
{
    const struct {
        const char *from;
        const char *to;
    } cases[] = {{"98", "99"}, {"99", "0"}, {"-5", "0"}, {"0", "1"}, {"abc", "abc"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        m_manager->txRequestID->setText(QString::fromLatin1(c.from));
        m_manager->Command3_Click();
        EXPECT_EQ(m_manager->txRequestID->text(), QString::fromLatin1(c.to));
    }
}

TEST_F(FormSNMPManagerTest, SilentPortClosesTheSocketAfterFiveTicks)
{
    // A socket of the test's own that never reads: nothing answers there.
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    m_manager->txConnectToAgentPort->setText(QString::number(silent.localPort()));
    m_manager->DoTestSend();
    EXPECT_EQ(m_manager->socketState(), platform::SocketOpen);
    ASSERT_TRUE(agenttest::waitFor([&] { return !m_manager->timerRunning(); }));
    EXPECT_NE(m_manager->socketState(), platform::SocketOpen);
    EXPECT_EQ(m_manager->image1Tag(), QStringLiteral("0"));
    EXPECT_EQ(m_manager->Label7->text(), GetServiceStatusText(QString::number(m_manager->socketState())));
    EXPECT_TRUE(m_manager->Text1->toPlainText().isEmpty());
    EXPECT_TRUE(m_manager->txOIDValue->text().isEmpty());
}

TEST_F(FormSNMPManagerTest, EmptyOidSendsNothing)
{
    m_manager->txOID->clear();
    m_manager->DoTestSend();
    EXPECT_NE(m_manager->socketState(), platform::SocketOpen);
}

TEST_F(FormSNMPManagerTest, WithoutADatabaseTheAgentAnswersNoSuchName)
{
    m_manager->txRequestID->setText(QStringLiteral("42"));
    m_manager->txOID->setText(QStringLiteral("1.3.6.1.4.1.58217.2.1"));
    const QString dump = sendAndWaitForDump();
    // The OID typed without its leading point went out with one.
    EXPECT_EQ(m_manager->txOID->text(), QStringLiteral(".1.3.6.1.4.1.58217.2.1"));
    EXPECT_TRUE(dump.contains(QStringLiteral("Request ID    : 42\n"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("PDU Type      : RESPONSE\n"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("Error Status  : noSuchName (2)\n"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("OID 1         : .1.3.6.1.4.1.58217.2.1\n"))) << dump.toStdString();
}

// The agent core over a scratch copy of the service database with one PDU.
class TestManagerWithDatabase : public dbtest::ServiceDatabaseTest<TestManagerBase> {
protected:
    TestManagerWithDatabase()
        : ServiceDatabaseTest("snmpmanager")
    { }
    void SetUp() override
    {
        ServiceDatabaseTest::SetUp();
        if (!databaseReady())
            return;
        m_db->insertRow(QStringLiteral("tb_PDU"),
                        {{"PDUGroup", "01"}, {"DeviceLevel", "02"}, {"Name", "Rack 7 PDU"}, {"Location", "Hall B"}});
        startAgent("DatabaseName=" + m_db->name().toLatin1()
                   + "\r\nUserName=postgres\r\nUserPassword=" + dbtest::superuserPassword().toLatin1() + "\r\n");
    }
    void TearDown() override
    {
        // The agent's lookup connection goes before the database is dropped.
        m_manager.reset();
        m_agent.reset();
        ServiceDatabaseTest::TearDown();
    }
};

TEST_F(TestManagerWithDatabase, RequestBuiltInTheWindowIsAnsweredWithTheMappedValue)
{
    // A constant of the shipped mapping file and the location column of the
    // PDU at level 2 of group 1, asked in both versions the agent answers.
    const struct {
        int versionRow;
        const char *versionLine;
        QString oid;
        const char *value;
    } cases[] = {
        {0, "SNMP Version  : SNMPv1(0)\n", E + QStringLiteral(".2.1"), "Corvantis PDU monitoring"},
        {0, "SNMP Version  : SNMPv1(0)\n", E + QStringLiteral(".2.10.1.1.2.4.0"), "Hall B"},
        {1, "SNMP Version  : SNMPv2c(1)\n", E + QStringLiteral(".2.1"), "Corvantis PDU monitoring"},
        {1, "SNMP Version  : SNMPv2c(1)\n", E + QStringLiteral(".2.10.1.1.2.4.0"), "Hall B"},
    };
    int requestId = 7;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.versionLine);
        SCOPED_TRACE(c.oid.toStdString());
        m_manager->cmbSNMPVersion->setCurrentIndex(c.versionRow);
        m_manager->cmbSNMPVersion_Click();
        m_manager->txRequestID->setText(QString::number(++requestId));
        m_manager->txOID->setText(c.oid);
        const QString dump = sendAndWaitForDump();
        const QString value = QString::fromLatin1(c.value);
        EXPECT_TRUE(dump.contains(QString::fromLatin1(c.versionLine))) << dump.toStdString();
        EXPECT_TRUE(dump.contains(QStringLiteral("PDU Type      : RESPONSE\n"))) << dump.toStdString();
        EXPECT_TRUE(dump.contains(QStringLiteral("Request ID    : %1\n").arg(requestId))) << dump.toStdString();
        EXPECT_TRUE(dump.contains(QStringLiteral("Error Status  : noError (0)\n"))) << dump.toStdString();
        EXPECT_TRUE(dump.contains(QStringLiteral("OID 1         : ") + c.oid + QStringLiteral("\n")))
            << dump.toStdString();
        EXPECT_TRUE(dump.contains(QStringLiteral("OID 1 Value   : ") + value + QStringLiteral("\n")))
            << dump.toStdString();
        EXPECT_EQ(m_manager->txOIDValue->text(), value);
    }
}

} // namespace
