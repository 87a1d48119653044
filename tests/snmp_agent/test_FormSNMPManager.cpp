// The test manager against the agent core on loopback, and against a port
// where nothing answers.

#include "AgentTestFolder.h"
#include "platform/Clock.h"
#include "platform/SocketControl.h"
#include "snmp_agent/MarlowinAgent.h"
#include "snmp_agent/forms/FormSNMPManager.h"
#include "snmp_agent/skin/SkinPictures.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

using namespace marlowin;

constexpr quint16 AgentPort = 16273;
constexpr quint16 SilentPort = 16274;

class FormSNMPManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        setSkinProgramFolder(QStringLiteral(MARLOWIN_SKIN_DIR));
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(agenttest::copyShippedFile(QStringLiteral("OIDToDBMapper.ini"), m_folder.path()));
        ASSERT_TRUE(agenttest::writeFile(m_folder.path() + QStringLiteral("/SNMPSetting.ini"),
                                         "[Application]\r\nService=1\r\nResTimeout=20\r\n[Settings]\r\n"
                                         "Community=public\r\nPort="
                                             + QByteArray::number(AgentPort)
                                             + "\r\nVersion=101000\r\nRequest=011000\r\nSWVersion=101000\r\n"
                                               "SWRequest=011000\r\n[Mode]\r\nMode=0\r\n"));
        m_agent = std::make_unique<MarlowinAgent>(m_folder.path(), platform::systemClock());
        ASSERT_TRUE(m_agent->start());
        ASSERT_TRUE(agenttest::waitFor([&] { return m_agent->listenerState() == 1; }, 10000));
        m_manager = std::make_unique<FormSNMPManager>(m_agent->settings());
        m_manager->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    void TearDown() override
    {
        m_manager.reset();
        m_agent.reset();
        setSkinProgramFolder({});
    }

    QTemporaryDir m_folder;
    std::unique_ptr<MarlowinAgent> m_agent;
    std::unique_ptr<FormSNMPManager> m_manager;
};

TEST_F(FormSNMPManagerTest, OpensWithTheAgentsPortAndTheVersionLists)
{
    EXPECT_EQ(m_manager->txConnectToAgentPort->text(), QString::number(AgentPort));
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

TEST_F(FormSNMPManagerTest, RequestBuiltInTheWindowIsAnsweredByTheAgent)
{
    m_manager->txRequestID->setText(QStringLiteral("42"));
    m_manager->txOID->setText(QStringLiteral("1.3.6.1.4.1.58217.2.1"));
    m_manager->DoTestSend();
    EXPECT_EQ(m_manager->txOID->text(), QStringLiteral(".1.3.6.1.4.1.58217.2.1"));
    // The agent answers from its supervisor tick, the window shows the answer
    // at its own.
    ASSERT_TRUE(agenttest::waitFor([&] { return !m_manager->Text1->toPlainText().isEmpty(); }, 15000));
    const QString dump = m_manager->Text1->toPlainText();
    EXPECT_TRUE(dump.contains(QStringLiteral("42"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("RESPONSE"))) << dump.toStdString();
    // Without a database mode the agent knows no value and says so.
    EXPECT_TRUE(dump.contains(QStringLiteral("noSuchName (2)"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("1.3.6.1.4.1.58217.2.1"))) << dump.toStdString();
}

TEST_F(FormSNMPManagerTest, SilentPortClosesTheSocketAfterFiveTicks)
{
    m_manager->txConnectToAgentPort->setText(QString::number(SilentPort));
    m_manager->DoTestSend();
    EXPECT_EQ(m_manager->socketState(), platform::SocketOpen);
    ASSERT_TRUE(agenttest::waitFor([&] { return !m_manager->timerRunning(); }, 15000));
    EXPECT_NE(m_manager->socketState(), platform::SocketOpen);
    EXPECT_EQ(m_manager->image1Tag(), QStringLiteral("0"));
    EXPECT_TRUE(m_manager->Text1->toPlainText().isEmpty());
    EXPECT_TRUE(m_manager->txOIDValue->text().isEmpty());
}

TEST_F(FormSNMPManagerTest, EmptyOidSendsNothing)
{
    m_manager->txOID->clear();
    m_manager->DoTestSend();
    EXPECT_NE(m_manager->socketState(), platform::SocketOpen);
}

} // namespace
