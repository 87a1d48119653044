/*
 * Runs the main form's start-up and shutdown on an environment that logs outside calls as text, so
 * that a test can compare what happened, and in what order, with a list of strings. A test first
 * shapes the folder, the config and the environment's canned answers, then builds the form with
 * load() and runs Form_Load. The connection tables and start flags are globals shared with the
 * form, so the fixture resets them before and after each test. Tests of the shutdown or the tray
 * empty the log after start-up, so that it holds just the later calls.
 */
#include "device_link/ConnectionTable.h"
#include "device_link/IPDongleTable.h"
#include "device_link/mGlobalVariablePDU.h"
#include "device_link/uctlIPDongle.h"
#include "platform/Clock.h"
#include "service/ServiceEnvironment.h"
#include "service/ServiceContext.h"
#include "service/PeriodicJobs.h"
#include "service/frm_Corvantis.h"
#include "tests/support/LoggedWarnings.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolderTest.h"
#include "platform/TextFormats.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace corvantis;

namespace {

// Every call the main form makes outside itself, in order. Nothing reaches a
// database, the network or another program; INI files are read and written
// for real, in the test's folder.
class RecordingEnvironment : public ServiceEnvironment {
public:
    RecordingEnvironment(const ProgramPaths &paths, platform::Clock &clock)
        : ServiceEnvironment(paths, clock)
    { }

    // The one log that the environment and its tray write to, so calls of both kinds keep their
    // relative order. Tests clear it to look at a later phase alone.
    QStringList calls;
    // The answer of openDatabase; false makes Form_Load end with DatabaseUnreachable.
    bool databaseOpens = true;
    // Ping answers by address, one per try ("0" answered); an address
    // without any gets "11010" (timed out).
    QHash<QString, QStringList> pingAnswers;
    // Called at every ping, to act in the middle of start-up.
    std::function<void(const QString &)> onPing;
    // What toGETConnection and toGETPDU load.
    ConnectionTableArray connections;
    // Zero-based group indexes whose first PDU toGETPDU marks as present. The whole-sequence test
    // puts 2 here and gets one outlet load, "toGETOutlet 2 0".
    QSet<int> groupsWithPDU1;

    void record(const QString &call) { calls.append(call); }

    // The attempt is logged before the answer is given, so a refused opening still shows as the
    // last call.
    bool openDatabase(const QString &password, const QString &user, const QString &database) override
    {
        record("openDatabase " + password + " " + user + " " + database);
        return databaseOpens;
    }
    void openMailConnection(const QString &password, const QString &user, const QString &database) override
    {
        record("openMailConnection " + password + " " + user + " " + database);
    }
    void closeDatabase() override { record("closeDatabase"); }
    void closeMailConnection() override { record("closeMailConnection"); }
    void toStartedService(const QString &status) override
    {
        // The suffix shows the global flag at the moment of the call. Start-up thus logs
        // "toStartedService 2" while the flag is down and "toStartedService 1 (started)" once it
        // is up, which pins when the flag changes.
        record("toStartedService " + status + (ServiceStarted ? " (started)" : ""));
    }
    void toStartupDatabase(bool logClearedRequests) override
    {
        record(logClearedRequests ? "toStartupDatabase" : "toStartupDatabase (shutdown)");
    }
    void toChangeSNMPServer(const QString &address) override { record("toChangeSNMPServer " + address); }
    // No loader is run; its name stands for it in the log. The connection loader alone has an
    // effect: it copies the prepared table into the global one, so the form sees enabled groups no
    // earlier than that loader's turn.
    void runLoader(const StartupLoader &loader) override
    {
        record(QString::fromLatin1(loader.name));
        if (QLatin1String(loader.name) == QLatin1String("toGETConnection"))
            ConnectionTable = connections;
    }
    void toGETPDU(qint16 group) override
    {
        record(QStringLiteral("toGETPDU %1").arg(group));
        // A level in the first PDU is what makes the form go on to that PDU's outlets; the other
        // groups keep the empty value of a cleared table.
        if (groupsWithPDU1.contains(group))
            IPDongleTable[group].PDUs[0].DeviceLevel = "01";
    }
    void toGETOutlet(qint16 group, qint16 pdu) override
    {
        record(QStringLiteral("toGETOutlet %1 %2").arg(group).arg(pdu));
    }
    void startLink(uctlIPDongle &link, const QString &address, qint32 port, const QString &password, bool lost) override
    {
        // The three arg calls fill %1 to %3, then %4, then %5 to %7, giving for example "startLink
        // uc_IPDongle(2) group 9", the address with port 4000, and "DIGEST9 lost". A link started
        // after the service flag went up would end in " (started)" and fail the comparison.
        record(QStringLiteral("startLink %1 group %2 %3:%4 %5%6%7")
                   .arg(link.objectName(), link.ConnectionIndex(), address)
                   .arg(port)
                   .arg(password, lost ? " lost" : "", ServiceStarted ? " (started)" : ""));
    }
    void stopLink(uctlIPDongle &link) override
    {
        // Logged before the hook runs, so the order of the stops holds even if the hook lets
        // events add calls of their own.
        record("stopLink " + link.objectName());
        if (onStopLink)
            onStopLink(link);
    }
    // Called at every stop, which may let events run.
    std::function<void(uctlIPDongle &)> onStopLink;
    QString ping(const QString &address) override
    {
        record("ping " + address);
        // The hook runs before the answer is looked up, so a close it asks for is already pending
        // when the form gets the ping result. It also precedes the reference below, which an
        // insertion into the hash could invalidate.
        if (onPing)
            onPing(address);
        // Looking up an unknown address inserts an empty list, which then reads as timed out. Each
        // answer is used up, so {"11010", "0"} fails the first try, answers the second and times
        // out from the third on.
        QStringList &answers = pingAnswers[address];
        return answers.isEmpty() ? QStringLiteral("11010") : answers.takeFirst();
    }
    // Nothing waits, so the pauses between ping tries cost the tests no time.
    void delayMs(int ms) override { record(QStringLiteral("delay %1").arg(ms)); }
    void yieldOnce() override { record("yield"); }
    void copyFolder(const QString &source, const QString &destination) override
    {
        record("copyFolder " + source + " " + destination);
    }
    QString getIni(const QString &section, const QString &key, const QString &file) override
    {
        record("getIni " + section + " " + key + " " + file);
        // The real read follows the logging, as the form's next step depends on the value: a
        // stored backup date is kept, and a leftover Close=1 is cleared.
        return ServiceEnvironment::getIni(section, key, file);
    }
    void setIni(const QString &section, const QString &key, const QString &value, const QString &file) override
    {
        record("setIni " + section + " " + key + " " + value + " " + file);
        ServiceEnvironment::setIni(section, key, value, file);
    }
    // Reports success without starting anything, so the tests cover whether and how a program is
    // started, not a start that fails.
    bool startProgram(const QString &program, const QStringList &arguments, const QString &folder) override
    {
        record("startProgram " + program + " [" + arguments.join(", ") + "] in " + folder);
        return true;
    }
    // A fixed answer keeps the logged toChangeSNMPServer call the same on every machine.
    QString localAddress() override { return "192.0.2.7"; }
    void switchTimer(QTimer &timer, bool enabled) override
    {
        record((enabled ? "enable " : "disable ") + timer.objectName());
        // The timer is really switched as well as logged, so tests can check isActive() and
        // interval() on the form's own timers.
        ServiceEnvironment::switchTimer(timer, enabled);
    }

    // A tray that shows nothing and logs into the environment that made it. It keeps a reference
    // to that environment and so must not outlive it.
    class Tray : public TrayForm {
    public:
        explicit Tray(RecordingEnvironment &env)
            : m_env(env)
        { }
        int AddMenuItem(const QString &caption, const QString &key, bool isDefault) override
        {
            m_env.record("tray AddMenuItem " + caption + " " + key + (isDefault ? " default" : ""));
            // Indexes count from 0 and the separator takes one too: Open is 0, "-" is 1 and Exit
            // is 2, the numbers the tray test passes to MenuClick.
            return m_items++;
        }
        void setToolTip(const QString &tip) override { m_env.record("tray ToolTip " + tip); }
        void setIconHandle(const QString &icon) override { m_env.record("tray IconHandle " + icon); }
        void ShowMenu() override { m_env.record("tray ShowMenu"); }
        void unload() override { m_env.record("tray unload"); }

    private:
        RecordingEnvironment &m_env;
        int m_items = 0;
    };
    bool hasTray = true;
    // A null result stands for a desktop without a tray; the form must then start without one and
    // leave GL_frm_SystemTray() null.
    std::unique_ptr<TrayForm> createTray() override
    {
        if (!hasTray)
            return nullptr;
        return std::make_unique<Tray>(*this);
    }
};

// A table with every group disabled, which enable() then changes group by group.
ConnectionTableArray defaultConnections()
{
    ConnectionTableArray table;
    for (int g = 0; g < GroupCount; ++g) {
        // Group names count from 1 while the table counts from 0, so index 2 becomes "03".
        table[g].PDUGroup = platform::twoDigits(g + 1);
        table[g].Mode = "0";
        table[g].LiveState = "-";
    }
    return table;
}

// The tables and flags are globals that outlive a form, so what one test leaves would otherwise
// reach the next.
void clearDeviceTables()
{
    ConnectionTable = ConnectionTableArray{};
    IPDongleTable = IPDongleTableArray{};
    // These two start out wrong on purpose: start-up must bring the count from 3 to 0, and must
    // lower the flag before its first status call, or that call would be logged with " (started)".
    ConnectingCount = 3;
    ServiceStarted = true;
}

// Holds the folder, clock, config and environment of one test. A test must finish its changes to
// config before load(), and its enable() calls before Form_Load, which is when the connection
// table is read.
class StartupSequence : public TempFolderTest {
protected:
    void SetUp() override
    {
        clearDeviceTables();
        paths = ProgramPaths::under(dir.path());
        config.Setup = "1";
        config.WebBrowserPath = "0";
        config.ApachePort = "80";
        config.WWWPath = "0";
        config.RolePassword = "tqz-47";
        env = std::make_unique<RecordingEnvironment>(paths, clock);
        env->connections = defaultConnections();
    }
    void TearDown() override
    {
        // The form goes first because it was built on a reference to the environment and its tray
        // logs there.
        form.reset();
        env.reset();
        clearDeviceTables();
    }

    // Builds the form without starting it, so a test can look at it or attach signal spies before
    // calling Form_Load. A second call replaces the earlier form.
    frm_Corvantis &load()
    {
        form = std::make_unique<frm_Corvantis>(*env, paths, config);
        return *form;
    }
    void enable(int group, const QString &address)
    {
        // Writes to the environment's prepared table, not the global one, so it has no effect once
        // the connection loader has had its turn. The group is the zero-based index, and its
        // password carries the same number: group 2 gets "DIGEST2", by which a logged startLink
        // can be matched to its group.
        env->connections[group].Mode = "1";
        env->connections[group].Par = address;
        env->connections[group].IPDonglePw = QStringLiteral("DIGEST%1").arg(group);
    }
    // The calls from the first one that starts with `from` up to, not
    // including, the first one after it that starts with `to`.
    QStringList callsBetween(const QString &from, const QString &to) const
    {
        QStringList out;
        bool in = false;
        for (const QString &c : env->calls) {
            // A call matching `to` before the range opens is ignored: from "ping" to
            // "toStartedService", the earlier "toStartedService 2" does not end it. The opening
            // call is not tested against `to` either. If `to` never follows, the range runs to the
            // end of the log; if `from` is not found, it is empty.
            if (!in && c.startsWith(from))
                in = true;
            else if (in && c.startsWith(to))
                break;
            if (in)
                out.append(c);
        }
        return out;
    }

    // Stands still, so a backup date taken from it is exactly "2026/03/04".
    platform::ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(10, 0))};
    ProgramPaths paths;
    ConfigValues config;
    std::unique_ptr<RecordingEnvironment> env;
    // Declared after the environment, so that even plain member destruction would end the form
    // first.
    std::unique_ptr<frm_Corvantis> form;
};

// Built from the loader table itself, so a loader added there is expected without a change here;
// what is tested is that the form runs them in the table's order.
QStringList loaderCalls()
{
    QStringList out;
    for (const StartupLoader &l : StartupLoaders)
        out.append(QString::fromLatin1(l.name));
    return out;
}

// The six timers in the order in which both start-up and shutdown switch them; the verb is
// "enable" or "disable".
QStringList timerCalls(const QString &verb)
{
    QStringList out;
    for (const char *name :
         {"tmr_TimeLog", "tmr_SMTPSer", "tmr_SNMPSer", "tmr_Backup", "tmr_RequestHandle", "tmr_RequestTimeout"})
        out.append(verb + " " + name);
    return out;
}

} // namespace

// Groups 01 and 02 disabled, 03 enabled: control 0 serves group index 2.
TEST_F(StartupSequence, WholeSequenceInOrderWithOnlyGroup03Enabled)
{
    put("WebPages/index.php");
    // The file is there just to make the www folder exist, since a copy to a missing folder is
    // skipped.
    put("www/.keep");
    put("browser");
    // The owner's execute bit lets the empty file pass for a program; it is never run, as
    // startProgram only logs.
    QFile::setPermissions(path("browser"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    put("SNMP/Marlowin");
    QFile::setPermissions(path("SNMP/Marlowin"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    config.WWWPath = path("www");
    config.WebBrowserPath = path("browser");
    config.ApachePort = "8080";
    enable(2, "127.9.9.3");
    env->pingAnswers["127.9.9.3"] = {"0"};
    env->groupsWithPDU1 = {2};

    frm_Corvantis &f = load();
    ASSERT_EQ(f.Form_Load(), frm_Corvantis::StartupResult::Started);

    const QString temp = paths.TempIniFile;
    QStringList expected = {
        "copyFolder " + paths.WebPagesFolder + " " + path("www"),
        "yield",
        "tray AddMenuItem Open Open",
        "tray AddMenuItem - ",
        "tray AddMenuItem Exit Exit",
        "tray ToolTip Voltmere Manager (KVR-01-Q112V1)",
        "tray IconHandle Corvantis",
        "openDatabase tqz-47 elw-40 db_KVR-01",
        "openMailConnection tqz-47 elw-40 db_KVR-01",
        "toStartedService 2",
        "toStartupDatabase",
        "toChangeSNMPServer 192.0.2.7",
    };
    expected += loaderCalls();
    expected += {
        "getIni temp data " + temp,
        "setIni temp data 2026/03/04 " + temp,
        "startProgram " + path("browser") + " [http://127.0.0.1:8080] in " + dir.path(),
    };
    // PDUs are asked for in every group, enabled or not, while outlets follow at once for the one
    // group that has a PDU.
    for (int g = 0; g < GroupCount; ++g) {
        expected.append(QStringLiteral("toGETPDU %1").arg(g));
        if (g == 2)
            expected.append("toGETOutlet 2 0");
    }
    // The first ping is answered, so no delay is logged. The link starts while the service flag is
    // still down, status "1" comes after it, and the timers are last, so no periodic job can run
    // before start-up is done.
    expected += {
        "ping 127.9.9.3",
        "startLink uc_IPDongle(0) group 2 127.9.9.3:4000 DIGEST2",
        "toStartedService 1 (started)",
        "getIni Application Close " + paths.SNMPSettingFile,
        "startProgram " + paths.AgentProgram + " [] in " + dir.path() + "/SNMP",
    };
    expected += timerCalls("enable");
    EXPECT_EQ(env->calls, expected);

    EXPECT_EQ(ConnectionTable[2].LinkControl, 0);
    EXPECT_EQ(f.uc_IPDongle(0)->ConnectionIndex(), "2");
    EXPECT_EQ(f.cycle().lst_IPDongleProcess(), QStringList{"0"});
    QStringList rest;
    // Control 0 is in use, which leaves 1 to 14 of the fifteen controls on the dead list, in
    // order.
    for (int c = 1; c < 15; ++c)
        rest.append(QString::number(c));
    EXPECT_EQ(f.cycle().lst_IPDongleDead(), rest);
    EXPECT_EQ(ConnectingCount, 0);
    EXPECT_TRUE(ServiceStarted);
    EXPECT_EQ(f.jobs().BackupDate, "2026/03/04");
    EXPECT_EQ(contentOf("temp.ini"), "[temp]\r\ndata=2026/03/04\r\n");
    EXPECT_TRUE(f.tmr_RequestHandle().isActive());
    EXPECT_EQ(f.tmr_RequestHandle().interval(), 1000);
    EXPECT_EQ(f.tmr_RequestTimeout().interval(), 60000);
    EXPECT_EQ(f.tmr_TimeLog().interval(), 60000);
    EXPECT_EQ(f.tmr_Backup().interval(), 60000);
    EXPECT_EQ(f.tmr_SNMPSer().interval(), 1000);
    EXPECT_EQ(f.tmr_SMTPSer().interval(), 60000);
}

TEST_F(StartupSequence, NoGroupEnabledStartsNoLinkAndStillFinishes)
{
    env->hasTray = false;
    frm_Corvantis &f = load();
    EXPECT_EQ(f.uc_IPDongle(1), nullptr) << "only control 0 exists before start-up";
    EXPECT_EQ(f.context().SNMPSettingFile, paths.SNMPSettingFile) << "SNMP settings go to the agent";
    ASSERT_EQ(f.Form_Load(), frm_Corvantis::StartupResult::Started);

    // Neither browser nor agent file is put in the folder, so no program start at all may be
    // logged, the agent's included.
    for (const QString &c : env->calls) {
        EXPECT_FALSE(c.startsWith("ping") || c.startsWith("startLink") || c.startsWith("startProgram")
                     || c.startsWith("copyFolder") || c.startsWith("tray"))
            << c.toStdString();
    }
    EXPECT_EQ(env->calls.filter("toStartedService 1").size(), 1);
    EXPECT_EQ(env->calls.mid(env->calls.size() - 6), timerCalls("enable"));
    EXPECT_EQ(f.cycle().lst_IPDongleDead().size(), 15);
    EXPECT_EQ(f.cycle().lst_IPDongleDead().first(), "0");
    EXPECT_EQ(f.cycle().lst_IPDongleDead().last(), "14");
    EXPECT_TRUE(f.cycle().lst_IPDongleProcess().isEmpty());
    // Start-up creates the other fourteen controls even when no group needs one.
    for (int c = 0; c < 15; ++c)
        EXPECT_NE(f.uc_IPDongle(c), nullptr);
    EXPECT_EQ(f.GL_frm_SystemTray(), nullptr);
}

// A dongle answering the first, the second or no ping.
TEST_F(StartupSequence, PingsWaitsAndLostStartPerDongle)
{
    enable(0, "127.9.9.1");
    enable(4, "127.9.9.5");
    enable(9, "127.9.9.10");
    env->pingAnswers["127.9.9.1"] = {"0"};
    env->pingAnswers["127.9.9.5"] = {"11010", "0"};
    // The fourth answer must stay unused. A form that tried more than three times would get it and
    // start the link without "lost", so the list catches a wrong limit. The 10 ms pause follows
    // each failed try, also the third.
    env->pingAnswers["127.9.9.10"] = {"11010", "11010", "11010", "0"};

    ASSERT_EQ(load().Form_Load(), frm_Corvantis::StartupResult::Started);
    EXPECT_EQ(callsBetween("ping", "toStartedService"),
              (QStringList{
                  "ping 127.9.9.1",
                  "startLink uc_IPDongle(0) group 0 127.9.9.1:4000 DIGEST0",
                  "ping 127.9.9.5",
                  "delay 10",
                  "ping 127.9.9.5",
                  "startLink uc_IPDongle(1) group 4 127.9.9.5:4000 DIGEST4",
                  "ping 127.9.9.10",
                  "delay 10",
                  "ping 127.9.9.10",
                  "delay 10",
                  "ping 127.9.9.10",
                  "delay 10",
                  "startLink uc_IPDongle(2) group 9 127.9.9.10:4000 DIGEST9 lost",
              }));
    // Controls are handed out in order to enabled groups only, so indexes 0, 4 and 9 get controls
    // 0, 1 and 2.
    EXPECT_EQ(ConnectionTable[4].LinkControl, 1);
    EXPECT_EQ(ConnectionTable[9].LinkControl, 2);
    EXPECT_EQ(form->cycle().lst_IPDongleProcess(), (QStringList{"0", "1", "2"}));
}

// The service leaves Close=1 in the agent's control file at its shutdown. An
// agent slow to close would read it only after the next start, while the
// agent started then ends because one still runs: no agent would be left. So
// the start clears it before it starts the agent, and says so.
TEST_F(StartupSequence, LeftoverAgentCloseIsClearedBeforeTheAgentStarts)
{
    put("SNMP/Marlowin");
    QFile::setPermissions(path("SNMP/Marlowin"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The other keys and the second section are there to show that clearing Close leaves the rest
    // of the file as it was.
    put("SNMP/SNMPSetting.ini", "[Application]\r\nService=1\r\nClose=1\r\n[Settings]\r\nPort=161\r\n");

    LoggedWarnings log;
    ASSERT_EQ(load().Form_Load(), frm_Corvantis::StartupResult::Started);
    const QString file = paths.SNMPSettingFile;
    EXPECT_EQ(callsBetween("getIni Application Close", "enable"),
              (QStringList{
                  "getIni Application Close " + file,
                  "setIni Application Close 0 " + file,
                  "startProgram " + paths.AgentProgram + " [] in " + dir.path() + "/SNMP",
              }));
    EXPECT_EQ(contentOf("SNMP/SNMPSetting.ini"), "[Application]\r\nService=1\r\nClose=0\r\n[Settings]\r\nPort=161\r\n");
    EXPECT_TRUE(log.mention("the SNMP agent's control file still holds Close=1 from an earlier shutdown; "
                            "cleared before the agent starts"))
        << log.lines.join('\n').toStdString();
}

TEST_F(StartupSequence, ShutdownInOrderLinksBeforeConnections)
{
    enable(1, "127.9.9.2");
    frm_Corvantis &f = load();
    ASSERT_EQ(f.Form_Load(), frm_Corvantis::StartupResult::Started);
    QSignalSpy events(&f, &frm_Corvantis::EventUpdateStatus);
    env->calls.clear();

    f.Form_QueryUnload();
    // The status goes to "0" and the database is reset before any link is stopped, and the flag is
    // still up at that point. The agent's Close=1 comes next, then the timers, then the links; the
    // connections close after all of these, as the test's name asks.
    QStringList expected = {
        "toStartedService 0 (started)",
        "toStartupDatabase (shutdown)",
        "setIni Application Close 1 " + paths.SNMPSettingFile,
    };
    expected += timerCalls("disable");
    // All fifteen controls are stopped, although just one of them was started here.
    for (int c = 0; c < 15; ++c)
        expected.append(QStringLiteral("stopLink uc_IPDongle(%1)").arg(c));
    expected += {"closeDatabase", "closeMailConnection", "tray unload"};
    EXPECT_EQ(env->calls, expected);
    EXPECT_FALSE(f.tmr_SNMPSer().isActive());

    // The links' events no longer reach the form.
    emit f.uc_IPDongle(0)->EventUpdateStatus(1);
    EXPECT_EQ(events.size(), 0);

    env->calls.clear();
    f.Form_QueryUnload();
    EXPECT_TRUE(env->calls.isEmpty()) << "the shutdown runs once";
}

TEST_F(StartupSequence, ShutdownSilencesAndHaltsEveryLinkBeforeAnyStopLetsEventsRun)
{
    enable(0, "127.9.9.1");
    enable(1, "127.9.9.2");
    frm_Corvantis &f = load();
    ASSERT_EQ(f.Form_Load(), frm_Corvantis::StartupResult::Started);
    uctlIPDongle *first = f.uc_IPDongle(0);
    uctlIPDongle *second = f.uc_IPDongle(1);
    // Both links tick, as a poll cycle's release leaves them.
    first->setMainController(true);
    second->setMainController(true);
    QSignalSpy status(&f, &frm_Corvantis::EventUpdateStatus);
    QSignalSpy completed(&f, &frm_Corvantis::EventProcessCompleted);
    QSignalSpy replies(&f, &frm_Corvantis::EventReturnPDUData);
    // While the first link stops, the second reports as a link that still
    // runs would, and asks the first to tick again.
    env->onStopLink = [&](uctlIPDongle &link) {
        // Acts during the first stop alone, when the second link has not yet been stopped; its
        // signals would reach the form now if links were silenced one at a time as they stop.
        if (&link != first)
            return;
        emit second->EventUpdateStatus(1);
        emit second->EventProcessCompleted();
        emit second->EventReturnPDUData();
        // Delivers queued signals and due timer events, as a stop that waits in an event loop
        // would.
        QCoreApplication::processEvents();
    };

    f.Form_QueryUnload();
    EXPECT_EQ(status.size(), 0) << "a ConnStatus after the reset";
    EXPECT_EQ(completed.size(), 0) << "a poll cycle release after the reset";
    EXPECT_EQ(replies.size(), 0);
    for (int c = 0; c < frm_Corvantis::LinkCount; ++c)
        EXPECT_FALSE(f.uc_IPDongle(c)->isTicking()) << "link " << c;
    for (QTimer *timer : {&f.tmr_RequestHandle(), &f.tmr_RequestTimeout(), &f.tmr_TimeLog(), &f.tmr_Backup(),
                          &f.tmr_SNMPSer(), &f.tmr_SMTPSer()})
        EXPECT_FALSE(timer->isActive()) << timer->objectName().toStdString();
}

TEST_F(StartupSequence, UnreachableDatabaseEndsStartupBeforeAnyChange)
{
    env->databaseOpens = false;
    config.RolePassword = "secret-pw";
    enable(0, "127.9.9.1");
    frm_Corvantis &f = load();
    EXPECT_EQ(f.Form_Load(), frm_Corvantis::StartupResult::DatabaseUnreachable);
    // The failed opening is the last call, so nothing after it ran: no status, no reset, no
    // loader, no link.
    EXPECT_EQ(env->calls.last(), "openDatabase secret-pw elw-40 db_KVR-01");
    EXPECT_EQ(env->calls.filter("toStartedService").size(), 0);
    EXPECT_FALSE(QFile::exists(paths.TempIniFile));
    // The failure text must name the database and the port to help find the cause, but must not
    // carry the password, which was given a recognisable value above to search for.
    EXPECT_TRUE(f.startupFailure().contains("db_KVR-01"));
    EXPECT_TRUE(f.startupFailure().contains("port"));
    EXPECT_FALSE(f.startupFailure().contains("secret-pw"));
}

// A close asked for while start-up waits between pings ends start-up there:
// no status "1", no timer; the shutdown then runs as usual.
TEST_F(StartupSequence, CloseDuringPingsAbandonsStartup)
{
    enable(0, "127.9.9.1");
    enable(1, "127.9.9.2");
    frm_Corvantis &f = load();
    QSignalSpy asked(&f, &frm_Corvantis::closeAsked);
    // The first address has no answers, so its ping times out and start-up would go on to wait and
    // retry; the close asked for here must stop it before a second dongle is pinged.
    env->onPing = [&](const QString &address) {
        if (address == "127.9.9.1")
            f.requestClose();
    };
    EXPECT_EQ(f.Form_Load(), frm_Corvantis::StartupResult::Abandoned);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(env->calls.filter("startLink").size(), 0);
    EXPECT_EQ(env->calls.filter("ping 127.9.9.2").size(), 0);
    EXPECT_EQ(env->calls.filter("toStartedService 1").size(), 0);
    EXPECT_EQ(env->calls.filter("enable ").size(), 0);

    env->calls.clear();
    f.Form_QueryUnload();
    // No " (started)" here, unlike a shutdown after a full start: start-up was abandoned before it
    // raised the flag.
    EXPECT_EQ(env->calls.first(), "toStartedService 0");
    EXPECT_TRUE(env->calls.contains("closeDatabase"));
}

TEST_F(StartupSequence, TrayRightButtonOpensMenuOpenStartsBrowserExitAsksToClose)
{
    put("browser");
    QFile::setPermissions(path("browser"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    config.WebBrowserPath = path("browser");
    config.ApachePort = "80";
    frm_Corvantis &f = load();
    ASSERT_EQ(f.Form_Load(), frm_Corvantis::StartupResult::Started);
    QSignalSpy asked(&f, &frm_Corvantis::closeAsked);
    env->calls.clear();

    // Button 1 must do nothing and button 2 shows the menu; likewise the separator's click, index
    // 1 with an empty key, leaves no call.
    f.GL_frm_SystemTray_SysTrayMouseDown(1);
    f.GL_frm_SystemTray_SysTrayMouseDown(2);
    f.GL_frm_SystemTray_MenuClick(0, "Open");
    f.GL_frm_SystemTray_MenuClick(1, "");
    EXPECT_EQ(
        env->calls,
        (QStringList{"tray ShowMenu", "startProgram " + path("browser") + " [http://127.0.0.1:80] in " + dir.path()}));
    EXPECT_EQ(asked.size(), 0);
    f.GL_frm_SystemTray_MenuClick(2, "Exit");
    // The second Exit finds the close already asked for and must not emit the signal again.
    f.GL_frm_SystemTray_MenuClick(2, "Exit");
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(f.closeRequested());
}

// Config.ini values that are "0", empty, or name nothing that exists: the
// copy and the browser are skipped, nothing lands in the current folder.
TEST_F(StartupSequence, UnusableCopyAndBrowserSettingsAreSkipped)
{
    put("WebPages/index.php");
    struct Case {
        QString wwwPath;
        QString browser;
    };
    // In turn: the "0" that switches a setting off, empty values, paths that do not exist, and
    // last a file where a folder is needed with a bare program name that no search path holds.
    const QList<Case> cases = {
        {"0", "0"},
        {"", ""},
        {path("no-such-folder"), path("no-such-browser")},
        {path("www-file"), "no-such-browser-on-path-xyz"},
    };
    put("www-file");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wwwPath.toStdString());
        // Each pass needs fresh globals and an empty log, as the form of the pass before has
        // changed both.
        clearDeviceTables();
        env = std::make_unique<RecordingEnvironment>(paths, clock);
        env->connections = defaultConnections();
        config.WWWPath = c.wwwPath;
        config.WebBrowserPath = c.browser;
        ASSERT_EQ(load().Form_Load(), frm_Corvantis::StartupResult::Started);
        EXPECT_TRUE(env->calls.filter("copyFolder").isEmpty());
        EXPECT_TRUE(env->calls.filter("startProgram").isEmpty());
        // The form must be gone before the next pass replaces the environment it refers to.
        form.reset();
    }
}

TEST_F(StartupSequence, ValidBackupDateIsKeptAndNotWritten)
{
    put("temp.ini", "[temp]\r\ndata=2025/12/30\r\n");
    frm_Corvantis &f = load();
    ASSERT_EQ(f.Form_Load(), frm_Corvantis::StartupResult::Started);
    // The stored date wins over the clock's 2026/03/04, and no write follows; without a temp.ini,
    // as in the whole-sequence test, the clock's date is taken and saved.
    EXPECT_EQ(f.jobs().BackupDate, "2025/12/30");
    EXPECT_TRUE(env->calls.filter("setIni temp").isEmpty());
}
