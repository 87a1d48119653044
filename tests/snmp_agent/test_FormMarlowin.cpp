// The agent window over a real agent core: it shows what the control file
// holds and writes back what the user does.

#include "tests/snmp_agent/AgentTestFolder.h"
#include "platform/Clock.h"
#include "service/tray/frm_SystemTray.h"
#include "snmp_codec/mSckfunctions.h"
#include "snmp_agent/AgentControlFile.h"
#include "snmp_agent/MarlowinAgent.h"
#include "snmp_agent/forms/FormMarlowin.h"
#include "snmp_agent/skin/ConfirmTexts.h"
#include "snmp_agent/skin/FormConfirmYESNO.h"
#include "snmp_agent/skin/SkinPictures.h"
#include "snmp_agent/skin/UCtrlQVNButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace marlowin;

constexpr quint16 AgentPort = 16271;

class FormMarlowinTest : public testing::Test {
protected:
    void SetUp() override
    {
        setSkinProgramFolder(QStringLiteral(MARLOWIN_SKIN_DIR));
        ASSERT_TRUE(m_folder.isValid());
    }
    void TearDown() override { setSkinProgramFolder({}); }

    // The agent and its window over a control file; the supervisor timer is
    // slow so that the test drives the ticks.
    void startAgent(const QByteArray &application, const QByteArray &settings = "Version=101000\r\nRequest=011000\r\n"
                                                                                 "SWVersion=100000\r\nSWRequest=010000\r\n")
    {
        const QByteArray file = "[Application]\r\nResTimeout=30000\r\n" + application
            + "[Settings]\r\nCommunity=secret\r\nPort=" + QByteArray::number(AgentPort) + "\r\nSWPort=1\r\n" + settings
            + "MIB=TEST-MIB\r\n[Mode]\r\nMode=0\r\n[DEBUG]\r\nLogDebugFlag=0\r\n";
        ASSERT_TRUE(agenttest::writeFile(m_folder.path() + QStringLiteral("/SNMPSetting.ini"), file));
        m_agent = std::make_unique<MarlowinAgent>(m_folder.path(), platform::systemClock());
        ASSERT_TRUE(m_agent->start());
        m_form = std::make_unique<FormMarlowin>(*m_agent);
    }

    QString key(const QString &name) { return readControlKey(m_agent->settings(), control::Application, name); }
    void setKey(const QString &name, const QString &value)
    {
        writeApplicationKey(m_agent->settings(), name, value);
    }

    // Answers the closing question that the window is about to ask.
    static void answerNextQuestion(const char *slot)
    {
        QTimer::singleShot(0, [slot] {
            agenttest::waitFor([] { return FormConfirmYESNO::loaded() != nullptr; }, 10000);
            if (FormConfirmYESNO *dialog = FormConfirmYESNO::loaded())
                QMetaObject::invokeMethod(dialog, slot);
        });
    }

    QTemporaryDir m_folder;
    std::unique_ptr<MarlowinAgent> m_agent;
    std::unique_ptr<FormMarlowin> m_form;
};

TEST_F(FormMarlowinTest, StatusPageShowsTheLoadedSettings)
{
    startAgent("Service=0\r\n");
    EXPECT_EQ(m_form->Text6->text(), QString::number(AgentPort));
    EXPECT_TRUE(m_form->Text6->isEnabled());
    EXPECT_EQ(m_form->Text7->text(), QStringLiteral("secret"));
    EXPECT_FALSE(m_form->Text7->isEnabled());
    EXPECT_TRUE(m_form->Text2->text().endsWith(QStringLiteral("/MIB/TEST-MIB")));
    EXPECT_EQ(m_form->Text2->toolTip(), QStringLiteral("Click to open in Internet Browser"));

    // Version 101000 with only the first box switchable; Request 011000
    // with only Get switchable.
    const bool versionOn[] = {true, false, true, false, false, false};
    const bool requestOn[] = {false, true, true, false, false, false};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_form->chkSNMPVersion[i]->isChecked(), versionOn[i]);
        EXPECT_EQ(m_form->chkSNMPVersion[i]->isEnabled(), i == 0);
        EXPECT_EQ(m_form->chkRequest[i]->isChecked(), requestOn[i]);
        EXPECT_EQ(m_form->chkRequest[i]->isEnabled(), i == 1);
    }
    EXPECT_EQ(m_form->chkSNMPVersion[5]->text(), QStringLiteral("Version 3 (SNMPv3)"));
    EXPECT_EQ(m_form->chkRequest[2]->text(), QStringLiteral("GetNext"));

    // A click changes the flag for the next datagram only.
    m_form->chkSNMPVersion[0]->click();
    EXPECT_FALSE(m_agent->settings().VersionFlags[0]);
    m_form->chkRequest[1]->click();
    EXPECT_FALSE(m_agent->settings().RequestFlags[1]);
}

TEST_F(FormMarlowinTest, FlagsOfFiveCharactersKeepTheDesignState)
{
    startAgent("Service=0\r\n", "Version=10100\r\nRequest=011000\r\nSWVersion=101000\r\nSWRequest=011000\r\n");
    const bool versionDesign[] = {true, false, true, false, false, false};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_form->chkSNMPVersion[i]->isChecked(), versionDesign[i]);
        EXPECT_EQ(m_form->chkSNMPVersion[i]->isEnabled(), versionDesign[i]);
        EXPECT_EQ(m_form->chkRequest[i]->isChecked(), i == 1);
        EXPECT_EQ(m_form->chkRequest[i]->isEnabled(), i == 1);
    }
    EXPECT_EQ(m_form->Text7->text(), QStringLiteral("secret"));
}

TEST_F(FormMarlowinTest, StateTextAndPictureFollowTheListener)
{
    startAgent("Service=1\r\n");
    EXPECT_EQ(m_form->Label7->text(), QStringLiteral("Stopped"));
    EXPECT_EQ(m_form->image1Tag(), QStringLiteral("0"));

    m_agent->supervisorTick();
    ASSERT_EQ(m_agent->listenerState(), 1);
    EXPECT_EQ(m_form->Label7->text(), GetServiceStatusText(QStringLiteral("1")));
    EXPECT_EQ(m_form->image1Tag(), QStringLiteral("1"));
    EXPECT_EQ(m_form->Command6->ButtonCaption(), FormMarlowin::StopCaption);
    EXPECT_EQ(m_form->Text1->text(), m_agent->localAddress());

    setKey(QStringLiteral("Service"), QStringLiteral("0"));
    m_agent->supervisorTick();
    EXPECT_EQ(m_form->Label7->text(), GetServiceStatusText(QStringLiteral("0")));
    EXPECT_EQ(m_form->image1Tag(), QStringLiteral("0"));
    EXPECT_EQ(m_form->Command6->ButtonCaption(), FormMarlowin::StartCaption);
}

TEST_F(FormMarlowinTest, StartAndStopWriteServiceAndStatus)
{
    startAgent("Service=0\r\n");
    m_form->Command6_Click();
    EXPECT_EQ(key(QStringLiteral("Service")), QStringLiteral("1"));
    EXPECT_EQ(key(QStringLiteral("Status")), QStringLiteral("1"));
    EXPECT_EQ(m_form->Command6->ButtonCaption(), FormMarlowin::StopCaption);

    m_form->Command6_Click();
    EXPECT_EQ(key(QStringLiteral("Service")), QStringLiteral("0"));
    EXPECT_EQ(key(QStringLiteral("Status")), QStringLiteral("0"));
    EXPECT_EQ(m_form->Command6->ButtonCaption(), FormMarlowin::StartCaption);
}

TEST_F(FormMarlowinTest, TestButtonOnlyWithEnableTestWhileTheListenerRuns)
{
    for (const char *enable : {"0", "1"}) {
        SCOPED_TRACE(enable);
        startAgent(QByteArray("Service=0\r\nEnableTest=") + enable + "\r\n");
        m_agent->supervisorTick();
        EXPECT_TRUE(m_form->Command9->isHidden());
        m_form->Command6_Click();
        EXPECT_EQ(!m_form->Command9->isHidden(), QByteArray(enable) == "1");
        m_form->Command6_Click();
        EXPECT_TRUE(m_form->Command9->isHidden());
        m_form.reset();
        m_agent.reset();
    }
}

TEST_F(FormMarlowinTest, ClosingQuestionYesClosesNoHides)
{
    startAgent("Service=1\r\nShow=1\r\n");
    m_agent->supervisorTick();
    ASSERT_TRUE(m_form->isVisible());

    answerNextQuestion("Command2_Click");
    m_form->Command1_Click();
    EXPECT_EQ(ConfirmMessage, FormMarlowin::ClosingQuestion);
    EXPECT_EQ(key(QStringLiteral("Show")), QStringLiteral("0"));
    EXPECT_EQ(key(QStringLiteral("Close")), QStringLiteral("0"));
    m_agent->supervisorTick();
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(m_agent->listenerState(), 1);

    answerNextQuestion("Command1_Click");
    m_form->Command1_Click();
    EXPECT_EQ(key(QStringLiteral("Close")), QStringLiteral("1"));
    bool finished = false;
    QObject::connect(m_agent.get(), &MarlowinAgent::finished, [&] { finished = true; });
    m_agent->supervisorTick();
    EXPECT_TRUE(agenttest::waitFor([&] { return finished; }, 10000));
    EXPECT_EQ(key(QStringLiteral("Status")), QStringLiteral("0"));
}

TEST_F(FormMarlowinTest, TrayMenuWritesShowAndDebugLayoutGrows)
{
    startAgent("Service=0\r\nShowInSysTray=1\r\n");
    ASSERT_NE(m_form->tray(), nullptr);
    const auto &items = m_form->tray()->menu().items();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0].key, QStringLiteral("Show"));
    EXPECT_EQ(items[3].key, QStringLiteral("Close"));
    EXPECT_EQ(items[5].caption, FormMarlowin::versionText());

    m_form->m_frmSysTray_MenuClick(0, QStringLiteral("Show"));
    EXPECT_EQ(key(QStringLiteral("Show")), QStringLiteral("1"));
    m_form->m_frmSysTray_MenuClick(1, QStringLiteral("Hide"));
    EXPECT_EQ(key(QStringLiteral("Show")), QStringLiteral("0"));
    m_form->m_frmSysTray_SysTrayDoubleClick(1);
    EXPECT_EQ(key(QStringLiteral("Show")), QStringLiteral("1"));

    const int normalWidth = m_form->width();
    m_form->UCtrlQVNButton1_Click();
    EXPECT_EQ(m_form->width(), pixelsFromTwips(13620));
    EXPECT_EQ(m_form->UCtrlQVNButton1->ButtonCaption(), FormMarlowin::DebugCloseCaption);
    m_form->UCtrlQVNButton1_Click();
    EXPECT_EQ(m_form->width(), normalWidth);
    EXPECT_EQ(m_form->height(), pixelsFromTwips(5600));
}

TEST_F(FormMarlowinTest, MibLinkOpensThePathWithoutAShell)
{
    static QString opened;
    FormMarlowin::setUrlOpener([](const QString &path) {
        opened = path;
        return true;
    });
    startAgent("Service=0\r\n");
    m_form->Text2_Click();
    FormMarlowin::setUrlOpener(nullptr);
    EXPECT_EQ(opened, m_agent->settings().MIBPath);
}

} // namespace
