// The agent window over a real agent core: it shows what the control file
// holds and writes back what the user does.

#include "tests/snmp_agent/AgentTestFolder.h"
#include "platform/Clock.h"
#include "service/tray/frm_SystemTray.h"
#include "snmp_codec/mSckfunctions.h"
#include "snmp_agent/AgentControlFile.h"
#include "snmp_agent/MarlowinAgent.h"
#include "snmp_agent/forms/FormMarlowin.h"
#include "snmp_agent/forms/FormSNMPManager.h"
#include "snmp_agent/skin/ConfirmTexts.h"
#include "snmp_agent/skin/FormConfirmYESNO.h"
#include "snmp_agent/skin/SkinPictures.h"
#include "snmp_agent/skin/UCTitleBar.h"
#include "snmp_agent/skin/UCtrlQVNButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace marlowin;

constexpr quint16 AgentPort = 16271;

class FormMarlowinTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The skin folder is set through a free function and so outlives the fixture object.
        // TearDown clears it again, so a later test does not inherit it.
        setSkinProgramFolder(QStringLiteral(MARLOWIN_SKIN_DIR));
        ASSERT_TRUE(m_folder.isValid());
    }
    void TearDown() override { setSkinProgramFolder({}); }

    // The agent and its window over a control file; the supervisor timer is
    // slow so that the test drives the ticks.
    // `tail` holds the sections DEBUG and after.
    void startAgent(const QByteArray &application,
                    const QByteArray &settings = "Version=101000\r\nRequest=011000\r\n"
                                                 "SWVersion=100000\r\nSWRequest=010000\r\n",
                    const QByteArray &mode = "0", const QByteArray &tail = "[DEBUG]\r\nLogDebugFlag=0\r\n")
    {
        // The pieces are joined as they stand, so application, settings and tail must end their
        // lines with CRLF, or the next key or section header would run into the last value. Keys
        // in application land in the same section as ResTimeout, and keys in settings share a
        // section with Community and Port.
        const QByteArray file = "[Application]\r\nResTimeout=30000\r\n" + application
            + "[Settings]\r\nCommunity=secret\r\nPort=" + QByteArray::number(AgentPort) + "\r\nSWPort=1\r\n" + settings
            + "MIB=TEST-MIB\r\n[Mode]\r\nMode=" + mode + "\r\n" + tail;
        ASSERT_TRUE(agenttest::writeFile(m_folder.path() + QStringLiteral("/SNMPSetting.ini"), file));
        // Assigning here destroys an agent left from an earlier round while its window still
        // exists. A test that calls startAgent more than once therefore resets m_form and then
        // m_agent first.
        m_agent = std::make_unique<MarlowinAgent>(m_folder.path(), platform::systemClock());
        ASSERT_TRUE(m_agent->start());
        m_form = std::make_unique<FormMarlowin>(*m_agent);
    }

    // The debug log's lines (their values), in file order.
    QStringList debugLines() const
    {
        QFile log(m_folder.path() + QStringLiteral("/Debug.ini"));
        QStringList lines;
        if (!log.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : log.readAll().split('\n')) {
            // The value starts after the first equals sign, so later ones stay part of it. Section
            // headers and blank lines have none and are dropped, as is a line that begins with
            // one. simplified() also strips the carriage return left by splitting at the line
            // feed: "1=2.1) Load X\r" gives "2.1) Load X".
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                lines.append(QString::fromLatin1(line.mid(equals + 1)).simplified());
        }
        return lines;
    }

    QString key(const QString &name)
    {
        return readControlKey(m_agent->settings(), control::Application::Section, name);
    }
    void setKey(const QString &name, const QString &value) { writeApplicationKey(m_agent->settings(), name, value); }

    // Answers the closing question that the window is about to ask.
    static void answerNextQuestion(const char *slot)
    {
        // Call this before the click that opens the question. The zero timer cannot fire until an
        // event loop runs, which is the one turning while the question is open; there it waits up
        // to ten seconds for the dialog and invokes the slot by name. Only the pointer to the name
        // is captured, so pass a string literal.
        QTimer::singleShot(0, [slot] {
            agenttest::waitFor([] { return FormConfirmYESNO::loaded() != nullptr; }, 10000);
            if (FormConfirmYESNO *dialog = FormConfirmYESNO::loaded())
                QMetaObject::invokeMethod(dialog, slot);
        });
    }

    // Members are destroyed in reverse order: the window, then the agent it was built on, then the
    // folder holding the agent's files.
    QTemporaryDir m_folder;
    std::unique_ptr<MarlowinAgent> m_agent;
    std::unique_ptr<FormMarlowin> m_form;
};

TEST_F(FormMarlowinTest, StatusPageShowsTheLoadedSettings)
{
    startAgent("Service=0\r\n");
    EXPECT_EQ(m_form->Text6->text(), QString::number(AgentPort));
    // SWPort=1 in the control file makes the port editable. startAgent writes no such switch for
    // the community, and that field stays disabled.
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
        // Checked and enabled come from different strings. Box 2 shows the split: the third
        // character of Version is 1, so it is checked, but the third of SWVersion is 0, so it
        // cannot be switched.
        EXPECT_EQ(m_form->chkSNMPVersion[i]->isEnabled(), i == 0);
        EXPECT_EQ(m_form->chkRequest[i]->isChecked(), requestOn[i]);
        EXPECT_EQ(m_form->chkRequest[i]->isEnabled(), i == 1);
    }
    EXPECT_EQ(m_form->chkSNMPVersion[5]->text(), QStringLiteral("Version 3 (SNMPv3)"));
    EXPECT_EQ(m_form->chkRequest[2]->text(), QStringLiteral("GetNext"));

    // A click changes the flag for the next datagram only.
    m_form->chkSNMPVersion[0]->click();
    EXPECT_FALSE(m_agent->settings().VersionFlags[0]);
    // QAbstractButton::click() does nothing on a disabled button, so the clicks go to the one
    // switchable box in each group.
    m_form->chkRequest[1]->click();
    EXPECT_FALSE(m_agent->settings().RequestFlags[1]);
}

TEST_F(FormMarlowinTest, FlagsOfFiveCharactersKeepTheDesignState)
{
    startAgent("Service=0\r\n", "Version=10100\r\nRequest=011000\r\nSWVersion=101000\r\nSWRequest=011000\r\n");
    // The version boxes alone could not show that the file was ignored, because their design state
    // matches what 101000 would give. The request group tells the two apart: 011000 in both
    // Request and SWRequest would check and enable box 2 as well, yet only box 1 is on. One short
    // string thus keeps both groups at their design state, while the community is still loaded.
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
    // Service=1 alone opens nothing at start. The listener comes up in the first tick, so until
    // then the window shows the stopped state.
    EXPECT_EQ(m_form->Label7->text(), QStringLiteral("Stopped"));
    EXPECT_EQ(m_form->image1Tag(), QStringLiteral("0"));

    m_agent->supervisorTick();
    ASSERT_EQ(m_agent->listenerState(), 1);
    EXPECT_EQ(m_form->Label7->text(), GetServiceStatusText(QStringLiteral("1")));
    EXPECT_EQ(m_form->image1Tag(), QStringLiteral("1"));
    EXPECT_EQ(m_form->Command6->ButtonCaption(), FormMarlowin::StopCaption);
    EXPECT_EQ(m_form->Text1->text(), m_agent->localAddress());

    // The key is written behind the window's back, so the change of text, picture and caption can
    // only come from the tick.
    setKey(QStringLiteral("Service"), QStringLiteral("0"));
    m_agent->supervisorTick();
    EXPECT_EQ(m_form->Label7->text(), GetServiceStatusText(QStringLiteral("0")));
    EXPECT_EQ(m_form->image1Tag(), QStringLiteral("0"));
    EXPECT_EQ(m_form->Command6->ButtonCaption(), FormMarlowin::StartCaption);
}

TEST_F(FormMarlowinTest, StartAndStopWriteServiceAndStatus)
{
    startAgent("Service=0\r\n");
    // No tick runs between the click and the checks: the button itself must bring both keys and
    // its caption up to date. The same button starts and stops, depending on the current state.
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
        // isHidden() is used because the window is not shown here. isVisible() would be false for
        // a child of an unshown window, whatever the button's own state.
        EXPECT_TRUE(m_form->Command9->isHidden());
        m_form->Command6_Click();
        EXPECT_EQ(!m_form->Command9->isHidden(), QByteArray(enable) == "1");
        m_form->Command6_Click();
        EXPECT_TRUE(m_form->Command9->isHidden());
        // The window goes before the agent it uses, and the old agent is gone before the next
        // round starts one on the same fixed port.
        m_form.reset();
        m_agent.reset();
    }
}

TEST_F(FormMarlowinTest, ClosingQuestionYesClosesNoHides)
{
    startAgent("Service=1\r\nShow=1\r\n");
    m_agent->supervisorTick();
    ASSERT_TRUE(m_form->isVisible());

    // The dialog's Command2 is No and its Command1 is Yes. They are not the window's Command1,
    // which asks the question.
    answerNextQuestion("Command2_Click");
    m_form->Command1_Click();
    EXPECT_EQ(ConfirmMessage, FormMarlowin::ClosingQuestion);
    EXPECT_EQ(key(QStringLiteral("Show")), QStringLiteral("0"));
    EXPECT_EQ(key(QStringLiteral("Close")), QStringLiteral("0"));
    // Answering No only writes the keys. The window disappears when the tick reads Show=0, and the
    // listener keeps running.
    m_agent->supervisorTick();
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(m_agent->listenerState(), 1);

    answerNextQuestion("Command1_Click");
    m_form->Command1_Click();
    EXPECT_EQ(key(QStringLiteral("Close")), QStringLiteral("1"));
    bool finished = false;
    // Connected before the tick that handles Close=1, so the signal cannot be missed. The wait
    // that follows allows for a shutdown that completes only after the tick has returned.
    QObject::connect(m_agent.get(), &MarlowinAgent::finished, [&] { finished = true; });
    m_agent->supervisorTick();
    EXPECT_TRUE(agenttest::waitFor([&] { return finished; }, 10000));
    EXPECT_EQ(key(QStringLiteral("Status")), QStringLiteral("0"));
}

TEST_F(FormMarlowinTest, ClosingQuestionClosedOtherwiseThanYesKeepsTheAgentRunning)
{
    struct Case {
        const char *how;
        // Runs while the question is open, inside the call that opened it, and must leave the
        // dialog closed so that this call can return.
        std::function<void(FormMarlowin &, FormConfirmYESNO *)> act;
    };
    const Case cases[] = {
        {"Escape key", [](FormMarlowin &, FormConfirmYESNO *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"window manager's close", [](FormMarlowin &, FormConfirmYESNO *d) { d->close(); }},
        // The tray menu stays reachable while the question is open: a second
        // question is not asked, and the open one is still answered.
        {"tray Close, then No",
         [](FormMarlowin &form, FormConfirmYESNO *d) {
             // The QPointer turns null if the dialog is deleted, which would show that the second
             // Close had replaced the open question instead of leaving it alone.
             QPointer<FormConfirmYESNO> open = d;
             form.m_frmSysTray_MenuClick(3, QStringLiteral("Close"));
             ASSERT_FALSE(open.isNull());
             EXPECT_EQ(FormConfirmYESNO::loaded(), d);
             QMetaObject::invokeMethod(d, "Command2_Click");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        startAgent("Service=1\r\nShow=1\r\nShowInSysTray=1\r\n");
        m_agent->supervisorTick();
        ASSERT_EQ(m_agent->listenerState(), 1);
        bool finished = false;
        QObject::connect(m_agent.get(), &MarlowinAgent::finished, [&] { finished = true; });

        bool acted = false;
        // Waiting for the dialog to be visible, not just loaded, makes the key press and the close
        // act on a window that is on screen. Capturing locals by reference works because the menu
        // call below does not return before the question is answered.
        QTimer::singleShot(0, [&] {
            agenttest::waitFor([] { return FormConfirmYESNO::loaded() && FormConfirmYESNO::loaded()->isVisible(); },
                               10000);
            if (FormConfirmYESNO *dialog = FormConfirmYESNO::loaded()) {
                acted = true;
                c.act(*m_form, dialog);
            }
        });
        m_form->m_frmSysTray_MenuClick(3, QStringLiteral("Close"));
        // Without this check a dialog that never appeared could pass for one that was closed
        // without a Yes.
        EXPECT_TRUE(acted);
        EXPECT_EQ(ConfirmAnswer, ConfirmNo);
        EXPECT_EQ(FormConfirmYESNO::loaded(), nullptr);
        EXPECT_EQ(key(QStringLiteral("Close")), QStringLiteral("0"));
        EXPECT_EQ(key(QStringLiteral("Show")), QStringLiteral("0"));
        // The tick and the event pass give a wrongly started shutdown the chance to show itself
        // before the checks that nothing finished.
        m_agent->supervisorTick();
        QCoreApplication::processEvents();
        EXPECT_FALSE(finished);
        EXPECT_FALSE(m_agent->settings().AgentClosing);
        EXPECT_EQ(m_agent->listenerState(), 1);
        EXPECT_EQ(key(QStringLiteral("Status")), QStringLiteral("1"));
        m_form.reset();
        m_agent.reset();
    }
}

TEST_F(FormMarlowinTest, WindowsDrawTheirFrameAndTheTestButtonSitsWhereTheStartPutsIt)
{
    startAgent("Service=0\r\nEnableTest=1\r\n");
    // A fixed dialog frame of 3 pixels all round; the title bar fills the
    // inside from edge to edge.
    const auto expectInset = [](QWidget *form, QWidget *titleBar) {
        EXPECT_EQ(titleBar->geometry(), QRect(3, 3, form->width() - 6, pixelsFromTwips(300)));
        // QRect::right() is x + width - 1, so here 3 + (width - 6) - 1 = width - 4. In a form 200
        // pixels wide the bar covers columns 3 to 196 and leaves 197 to 199 for the frame.
        EXPECT_EQ(titleBar->geometry().right(), form->width() - 4);
    };
    expectInset(m_form.get(), m_form->Command7);
    // mapTo gives the position within the whole form even if the button sits in a nested
    // container. The 3 added on both axes is the frame.
    EXPECT_EQ(m_form->Command9->mapTo(m_form.get(), QPoint(0, 0)),
              QPoint(3 + pixelsFromTwips(1440), 3 + pixelsFromTwips(4680)));
    // Switches to the wider debug layout, where the title bar must stretch with the form.
    m_form->UCtrlQVNButton1_Click();
    expectInset(m_form.get(), m_form->Command7);

    m_form->Command9_Click();
    auto *manager = qobject_cast<FormSNMPManager *>(m_form->testManager());
    ASSERT_NE(manager, nullptr);
    expectInset(manager, manager->Command7);
}

TEST_F(FormMarlowinTest, TestManagerAndTrayFormWriteTheirDebugLinesAndTheManagerDropsTopMost)
{
    startAgent("Service=0\r\nShowInSysTray=1\r\nWindowFormControl=1\r\n",
               "Version=101000\r\nRequest=011000\r\n"
               "SWVersion=100000\r\nSWRequest=010000\r\n",
               "0", "[DEBUG]\r\nLogDebugFlag=1\r\n");
    m_form->Command9_Click();
    QPointer<QWidget> manager = m_form->testManager();
    ASSERT_FALSE(manager.isNull());
    manager->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Changing a window flag hides the widget in Qt, so it has to be shown again before it can be
    // closed as an open window.
    manager->show();
    manager->close();
    EXPECT_FALSE(manager->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Closing only schedules the deletion. No event loop gets to run it here, so the deferred
    // delete is delivered by hand; until then the pointer is still good for the flag check above.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(manager.isNull());

    // The agent's unload unloads the tray form.
    setKey(QStringLiteral("Close"), QStringLiteral("1"));
    m_agent->supervisorTick();
    QCoreApplication::processEvents();
    // The log is read only after the window is gone, so that its unload line can be compared as
    // well.
    m_form.reset();

    const QStringList lines = debugLines();
    // The number before the point stands for the window and the one after it for load (1) or
    // unload (2). The order matters: the tray form must unload before the main window.
    const QStringList expected = {
        QStringLiteral("1.1) Load FormMarlowin"),    QStringLiteral("3.1) Load frmSysTray"),
        QStringLiteral("2.1) Load FormSNMPManager"), QStringLiteral("2.2) Unload FormSNMPManager"),
        QStringLiteral("3.2) Unload frmSysTray"),    QStringLiteral("1.2) Unload FormMarlowin"),
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(FormMarlowinTest, AddressShownFollowsTheMachineAtEveryTick)
{
    QString address = QStringLiteral("192.0.2.10");
    startAgent("Service=0\r\n");
    // The lambda reads the local variable at the time of the call, so assigning a new address
    // later is enough to simulate a machine whose address changes.
    m_agent->setAddressSource([&] { return address; });
    m_agent->supervisorTick();
    EXPECT_EQ(m_form->Text1->text(), address);
    EXPECT_EQ(key(QStringLiteral("ServerIP")), address);

    address = QStringLiteral("198.51.100.7");
    m_agent->supervisorTick();
    EXPECT_EQ(m_form->Text1->text(), address);
    EXPECT_EQ(key(QStringLiteral("ServerIP")), address);
}

TEST_F(FormMarlowinTest, FailedLookupShowsOneErrorBoxOnlyWithIODebugShow)
{
    // A database server that cannot be reached: every lookup fails to
    // connect.
    ASSERT_TRUE(agenttest::copyShippedFile(QStringLiteral("OIDToDBMapper.ini"), m_folder.path()));
    // The semicolon in the password is deliberate: it is also the separator in a connection
    // string, so masking that stopped at the first semicolon would leave the second half readable
    // in the box.
    const QByteArray database = "[Voltmere_DBConnect]\r\nHost=127.0.0.1\r\nPort=1\r\nUserPassword=Top;Secret\r\n";
    for (const char *debug : {"0", "1"}) {
        SCOPED_TRACE(debug);
        startAgent("Service=0\r\n", "Version=101000\r\nRequest=011000\r\nSWVersion=100000\r\nSWRequest=010000\r\n",
                   "Voltmere", QByteArray("[DEBUG]\r\nLogDebugFlag=0\r\nIODebugShow=") + debug + "\r\n" + database);
        m_agent->supervisorTick();
        ASSERT_EQ(m_agent->settings().IODebugShow, QByteArray(debug) == "1" ? 1 : 0);
        const QString oid = QStringLiteral(".1.3.6.1.4.1.58217.2.1.0");

        int boxes = 0;
        QString title, text;
        QTimer user;
        // Plays the user. An open message box blocks the lookup but runs an event loop, in which
        // this timer fires; while no box is open it returns at once. It must be started before the
        // lookup, and accept() is what lets the lookup return.
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Would go above 1 if another box followed the first, which the check after the loop
            // body's lookup rules out.
            ++boxes;
            title = box->windowTitle();
            text = box->text();
            // A second failure while the box is open shows no second box.
            EXPECT_EQ(m_agent->lookup().LookupOIDValue(oid, QStringLiteral("GET")), NoOIDValue);
            EXPECT_EQ(QApplication::activeModalWidget(), box);
            box->accept();
        });
        user.start(5);
        // The result is the same with and without the box; IODebugShow changes only what the user
        // sees.
        EXPECT_EQ(m_agent->lookup().LookupOIDValue(oid, QStringLiteral("GET")), NoOIDValue);
        user.stop();
        if (QByteArray(debug) == "1") {
            EXPECT_EQ(boxes, 1);
            EXPECT_EQ(title, FormMarlowin::LookupErrorTitle);
            EXPECT_TRUE(text.startsWith(QStringLiteral("GetOIDvalueFromDBError=1,"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("\nLine=1\n DB.ConnectionString="))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Pwd=****;"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("Secret")));
            EXPECT_TRUE(text.contains(QStringLiteral("\nSOL="))) << text.toStdString();
        } else {
            EXPECT_EQ(boxes, 0);
        }
        m_form.reset();
        m_agent.reset();
    }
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
    // Menu clicks only write the key here; no tick runs in this test, so the window's visibility
    // is not checked.
    EXPECT_EQ(key(QStringLiteral("Show")), QStringLiteral("1"));
    m_form->m_frmSysTray_MenuClick(1, QStringLiteral("Hide"));
    EXPECT_EQ(key(QStringLiteral("Show")), QStringLiteral("0"));
    // Show was set to 0 just before, so the 1 read afterwards must come from the double click.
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
    // Static, so that the lambda can use it without a capture and still convert to a plain
    // function pointer.
    static QString opened;
    FormMarlowin::setUrlOpener([](const QString &path) {
        opened = path;
        return true;
    });
    startAgent("Service=0\r\n");
    m_form->Text2_Click();
    // The opener is set for the whole class, not for one window, so it is put back before the
    // check and does not reach later tests.
    FormMarlowin::setUrlOpener(nullptr);
    EXPECT_EQ(opened, m_agent->settings().MIBPath);
}

} // namespace
