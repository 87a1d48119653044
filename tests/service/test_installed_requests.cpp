// The device, group link and dongle requests carried out by the installed
// service: psql writes the requests as the web front end does, simulated
// dongles on loopback stand for the devices, and the test looks at what the
// devices hold and what the database shows.

#include "tests/support/DbTestEnv.h"
#include "tests/support/InstalledService.h"
#include "tests/support/WaitFor.h"
#include "tools/DongleSimulator.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using namespace corvantis;
using dbtest::InstalledService;

namespace {

const QChar FS(28);
// A database condition is looked at every 100 ms; a condition on a simulated
// device costs nothing and is looked at as the events come.
constexpr int DbCheckMs = 100;
constexpr int WaitMs = 60000;

bool waitForDb(const std::function<bool()> &condition, int ms = WaitMs)
{
    return testsupport::waitFor(condition, ms, DbCheckMs);
}

bool waitForDevice(const std::function<bool()> &condition, int ms = WaitMs)
{
    return testsupport::waitFor(condition, ms, 5);
}

int framesWithCommand(const DongleSimulator &dongle, int commandByte)
{
    int n = 0;
    for (const auto &frame : dongle.receivedFrames())
        n += DongleSimulator::frameCommandByte(frame.bytes) == commandByte ? 1 : 0;
    return n;
}

constexpr int StatusRead = 0x16;
constexpr int SwitchOutlet = 0x02;

} // namespace

// One service for the whole suite, started with groups 01 (a PDU whose
// settings follow what it is sent), 03 (a dongle that is away at first), 04
// and 05 enabled; group 02's dongle waits to be enabled by a request.
class InstalledRequests : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!dbtest::available())
            return;
        s_rig = std::make_unique<InstalledService>();
        if (!s_rig->error().isEmpty())
            return;
        s_rig->resetRunState();
        s_rig->writeConfig("[IPDongle]\r\nFactoryPassword=90817263\r\n");
        s_rig->installStandIns();
        for (int n = 1; n <= 5; ++n) {
            s_dongles[n] = std::make_unique<DongleSimulator>(testLoopbackAddress(100 + n));
            s_dongles[n]->setPDULevels({1});
            s_dongles[n]->followPDUSettings();
            // Group 03's dongle is away until its test.
            if (n != 3 && !s_dongles[n]->start()) {
                s_setupError = QStringLiteral("dongle %1 could not bind its ports").arg(n);
                return;
            }
        }
        for (int n : {1, 3, 4, 5})
            s_rig->enableGroup(QStringLiteral("0%1").arg(n), s_dongles[n]->address().toString());
        s_service = std::make_unique<QProcess>();
        if (!s_rig->startAndWaitUntilRunning(*s_service)) {
            s_setupError = QStringLiteral("the service did not start: ") + s_rig->output(*s_service);
            return;
        }
        // The front end finds the PDUs of a group by reading every level.
        for (const char *group : {"1", "4", "5"})
            s_setupError += s_rig->insertRequest(QStringLiteral("R-scan-") + QLatin1String(group),
                                                 InstalledService::command(QStringLiteral("0x001"), {group}));
    }
    static void TearDownTestSuite()
    {
        if (s_service) {
            InstalledService::stop(*s_service);
            EXPECT_EQ(s_service->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(s_service->exitCode(), 0) << s_rig->output(*s_service).toStdString();
        }
        s_service.reset();
        for (auto &dongle : s_dongles)
            dongle.reset();
        s_rig.reset();
    }

    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        ASSERT_TRUE(s_rig->error().isEmpty()) << s_rig->error().toStdString();
        ASSERT_TRUE(s_setupError.isEmpty()) << s_setupError.toStdString();
        ASSERT_EQ(s_service->state(), QProcess::Running) << s_rig->output(*s_service).toStdString();
    }
    void TearDown() override
    {
        if (!s_rig || !s_service)
            return;
        EXPECT_EQ(s_rig->db.takeErrors(), QString());
        if (!HasFailure())
            return;
        std::cerr << "service output so far:\n" << s_rig->output(*s_service).toStdString() << std::endl;
        for (int n = 1; n <= 5; ++n)
            std::cerr << "dongle " << n << ": " << s_dongles[n]->queryCount() << " queries, "
                      << s_dongles[n]->connectionCount() << " connections, " << s_dongles[n]->receivedFrames().size()
                      << " frames" << std::endl;
        for (const QStringList &row : s_rig->db.rows("SELECT \"PDUGroup\", \"Mode\", \"ConnStatus\" FROM "
                                                     "\"tb_Connection\" WHERE \"Mode\" = '1'"))
            std::cerr << "tb_Connection " << row.join(' ').toStdString() << std::endl;
        for (const QStringList &row :
             s_rig->db.rows("SELECT \"PDUGroup\", \"DeviceLevel\", \"ModelNumber\", \"isAlive\" FROM \"tb_PDU\""))
            std::cerr << "tb_PDU " << row.join(' ').toStdString() << std::endl;
    }

    static DongleSimulator &dongle(int n) { return *s_dongles[n]; }
    static SimulatedPDUReadings &pdu(int group) { return s_dongles[group]->pduReadings(1); }

    void request(const QString &code, const QStringList &fields)
    {
        static int serial = 0;
        const QString id = QStringLiteral("R-e2e-%1").arg(++serial);
        ASSERT_EQ(s_rig->insertRequest(id, InstalledService::command(code, fields)), QString());
    }
    QString value(const QString &sql, const QStringList &values = {}) { return s_rig->db.value(sql, values); }

    // The PDU at level 1 of the group, once the service knows it.
    bool pduKnown(const QString &group)
    {
        return waitForDb([&] {
            return value("SELECT \"ModelNumber\" FROM \"tb_PDU\" WHERE \"PDUGroup\" = ? AND \"DeviceLevel\" = '01'",
                         {group})
                == QLatin1String(SimulatedPDUReadings{}.model);
        });
    }
    QString pduColumn(const QString &group, const QString &column)
    {
        return value("SELECT \"" + column + "\" FROM \"tb_PDU\" WHERE \"PDUGroup\" = ? AND \"DeviceLevel\" = '01'",
                     {group});
    }
    QString outletColumn(const QString &outlet, const QString &column)
    {
        return value("SELECT \"" + column
                         + "\" FROM \"tb_Outlet\" WHERE \"PDUGroup\" = '01' AND \"DeviceLevel\" = '01' "
                           "AND \"OutletID\" = ?",
                     {outlet});
    }
    // How many rows of group 01's event log carry this description of the
    // front end's user.
    int eventRows(const QString &description)
    {
        return value("SELECT count(*) FROM \"tb_PDUGroup01SYSLog\" WHERE \"Description\" = ?",
                     {UserPrefix + description})
            .toInt();
    }
    int systemLogRows(const QString &description)
    {
        return value("SELECT count(*) FROM \"tb_SYSLog\" WHERE \"Description\" = ?", {UserPrefix + description})
            .toInt();
    }
    static inline const QString UserPrefix = QStringLiteral("[ admin ] : ");
    int processRows(const QString &group)
    {
        return value("SELECT count(*) FROM \"tb_Process\" WHERE \"Value\" = ?", {group}).toInt();
    }
    QString connectionColumn(const QString &group, const QString &column)
    {
        return value("SELECT \"" + column + "\" FROM \"tb_Connection\" WHERE \"PDUGroup\" = ?", {group});
    }
    // Every write of the tables fails from refuse until accept.
    static void refuse(const QStringList &tables)
    {
        for (const QString &table : tables)
            for (const QString &statement : dbtest::refuseWritesStatements(table))
                s_rig->db.exec(statement);
    }
    static void accept(const QStringList &tables)
    {
        for (const QString &table : tables)
            s_rig->db.exec(dbtest::acceptWritesStatement(table));
    }

    static inline std::unique_ptr<InstalledService> s_rig;
    static inline std::unique_ptr<QProcess> s_service;
    static inline std::unique_ptr<DongleSimulator> s_dongles[6];
    static inline QString s_setupError;
};

TEST_F(InstalledRequests, AnOutletSwitchedOffAndOnFollowsOnThePDUInTheTablesAndTheEventLog)
{
    ASSERT_TRUE(pduKnown("01"));
    ASSERT_TRUE(waitForDb([&] { return outletColumn("03", "OutletStatus") == "0"; }));
    // The process row of a switch is there while the PDU takes the command.
    QList<int> rowsWhileSwitching;
    const auto connection = QObject::connect(&dongle(1), &DongleSimulator::frameReceived, [&](const QByteArray &f) {
        if (DongleSimulator::frameCommandByte(f) == SwitchOutlet)
            rowsWhileSwitching << processRows("01");
    });

    for (const auto &[state, word] : {std::pair{"1", "on"}, std::pair{"0", "off"}}) {
        const QString description = QStringLiteral("Switch outlet %1 - PDU Level 01 - Outlet 03").arg(word);
        const int eventsBefore = eventRows(description);
        request("0x008", {"1", "1", "3", state});
        const bool on = QLatin1String(state) == "1";
        ASSERT_TRUE(waitForDevice([&] { return bool(pdu(1).outletStates & 0x04) == on; })) << state;
        EXPECT_EQ(pdu(1).outletStates & ~0x04u, 0u);
        EXPECT_TRUE(waitForDb([&] { return outletColumn("03", "OutletStatus") == QLatin1String(state); }));
        EXPECT_TRUE(waitForDb([&] { return eventRows(description) == eventsBefore + 1; })) << description.toStdString();
        EXPECT_TRUE(waitForDb([&] { return processRows("01") == 0; }));
    }
    QObject::disconnect(connection);
    ASSERT_EQ(rowsWhileSwitching.size(), 2);
    EXPECT_GE(rowsWhileSwitching[0], 1);
    EXPECT_GE(rowsWhileSwitching[1], 1);
}

TEST_F(InstalledRequests, APDUAndAnOutletRenamedAndAnAlarmCurrentSet)
{
    ASSERT_TRUE(pduKnown("01"));
    request("0x004", {"1", "1", "Rack PDU 1"});
    request("0x006", {"1", "1", "5", "Web server"});
    request("0x002", {"1", "1", "0", "120"});

    EXPECT_TRUE(waitForDevice([&] { return pdu(1).name == "Rack PDU 1"; }));
    EXPECT_TRUE(waitForDevice([&] { return pdu(1).outletNames[4] == "Web server"; }));
    EXPECT_TRUE(waitForDevice([&] { return pdu(1).circuitAThreshold == "120"; }));
    EXPECT_TRUE(waitForDb([&] { return pduColumn("01", "Name") == "Rack PDU 1"; }));
    EXPECT_TRUE(waitForDb([&] { return outletColumn("05", "OutletName") == "Web server"; }));
    EXPECT_TRUE(waitForDb([&] { return pduColumn("01", "CircuitAThreshold") == "120"; }));
    EXPECT_TRUE(waitForDb([&] {
        return eventRows("Change PDU name - PDU Level 01") == 1
            && eventRows("Change outlet name - PDU Level 01 - Outlet 05") == 1
            && eventRows("Change alarm amp. - PDU Level 01 - Circuit A") == 1;
    }));
    EXPECT_TRUE(waitForDb([&] { return processRows("01") == 0; }));
}

TEST_F(InstalledRequests, APDUResetToItsDefaultsWithoutEventRows)
{
    ASSERT_TRUE(pduKnown("01"));
    const QString eventsBefore = value("SELECT count(*) FROM \"tb_PDUGroup01SYSLog\"");
    request("0x007", {"1", "1"});

    EXPECT_TRUE(waitForDevice([&] {
        return pdu(1).name == "PDU_name" && pdu(1).location == "New_location"
            && pdu(1).outletNames[7] == "DeviceName_08";
    }));
    for (int o = 0; o < 8; ++o)
        EXPECT_EQ(pdu(1).outletNames[std::size_t(o)], QStringLiteral("DeviceName_0%1").arg(o + 1).toLatin1());
    // Circuit A is rated 10 A; circuit B's 9 A has no default and stays.
    EXPECT_TRUE(waitForDevice([&] { return pdu(1).circuitAThreshold == "080"; }));
    EXPECT_EQ(pdu(1).circuitBThreshold, SimulatedPDUReadings{}.circuitBThreshold);
    EXPECT_TRUE(waitForDb([&] {
        return pduColumn("01", "Name") == "PDU_name" && pduColumn("01", "Location") == "New_location"
            && pduColumn("01", "CircuitAThreshold") == "080" && outletColumn("08", "OutletName") == "DeviceName_08";
    }));
    EXPECT_TRUE(waitForDb([&] { return processRows("01") == 0; }));
    EXPECT_EQ(value("SELECT count(*) FROM \"tb_PDUGroup01SYSLog\""), eventsBefore);
}

TEST_F(InstalledRequests, AGroupEnabledAtADongleIsPolledAndItsLinkStopsWhenDisabled)
{
    const QString address = dongle(2).address().toString();
    EXPECT_EQ(dongle(2).connectionCount(), 0);
    request("0x009", {"2", "1", address, "dongle"});
    EXPECT_TRUE(waitForDb([&] { return connectionColumn("02", "ConnStatus") == "1"; }));
    request("0x001", {"2"});

    ASSERT_TRUE(pduKnown("02"));
    EXPECT_EQ(connectionColumn("02", "Mode"), "1");
    EXPECT_EQ(connectionColumn("02", "Par"), address);
    const int polls = framesWithCommand(dongle(2), StatusRead);
    EXPECT_TRUE(waitForDevice([&] { return framesWithCommand(dongle(2), StatusRead) > polls; }));
    EXPECT_EQ(systemLogRows("Activate IP dongle group 02"), 1);

    // Reads and a switch still wait on the group's link when the group is
    // disabled: the disable ends them, their rows go and one line names them
    // with the group; nothing more reaches the dongle.
    QString input;
    for (int i = 0; i < 20; ++i)
        input += InstalledService::command("0x001", {"2"});
    input += InstalledService::command("0x008", {"2", "1", "3", "1"});
    input += InstalledService::command("0x009", {"2", "0", "", ""});
    ASSERT_EQ(s_rig->insertRequest(QStringLiteral("R-e2e-off"), input), QString());
    EXPECT_TRUE(waitForDb([&] { return connectionColumn("02", "Mode") == "0"; }));
    EXPECT_EQ(connectionColumn("02", "Par"), "");
    EXPECT_EQ(connectionColumn("02", "ConnStatus"), "0");
    EXPECT_EQ(systemLogRows("Deactivate IP dongle group 02"), 1);
    EXPECT_TRUE(waitForDb([&] {
        return processRows("02") == 0
            && s_rig->output(*s_service).contains(QLatin1String("of group 02 dropped unsent: \"R-e2e-off"));
    })) << processRows("02");
    const int framesAtDisable = int(dongle(2).receivedFrames().size());
    QTest::qWait(3000);
    EXPECT_EQ(int(dongle(2).receivedFrames().size()), framesAtDisable);
    EXPECT_EQ(framesWithCommand(dongle(2), SwitchOutlet), 0);
    EXPECT_EQ(dongle(2).openConnectionCount(), 0);
}

TEST_F(InstalledRequests, AGivenUpLinkConnectsAgainOnlyWhenRestarted)
{
    // Group 03's dongle was away from the start: its link tried a few times
    // and gave up, reporting the group lost.
    static const QRegularExpression tcpError(QStringLiteral("link \"?2\"? TCP error"));
    ASSERT_TRUE(waitForDb([&] {
        return s_rig->output(*s_service).contains(tcpError) && connectionColumn("03", "ConnStatus") == "0";
    })) << connectionColumn("03", "ConnStatus").toStdString();
    // What the front end asks of a given-up link ends at its next tick,
    // unsent, and the log names it.
    request("0x001", {"3"});
    request("0x008", {"3", "1", "2", "1"});
    EXPECT_TRUE(waitForDb([&] {
        return processRows("03") == 0
            && s_rig->output(*s_service).contains(QLatin1String("of group 03 dropped unsent: "))
            && s_rig->output(*s_service).contains(QLatin1String("\" 0x08P"));
    })) << processRows("03");
    ASSERT_TRUE(dongle(3).start());
    // A given-up link stays away from a dongle that is back ...
    QTest::qWait(4000);
    EXPECT_EQ(dongle(3).connectionCount(), 0);
    EXPECT_EQ(dongle(3).queryCount(), 0);

    // ... until the front end restarts it.
    request("0x003", {"3"});
    EXPECT_TRUE(waitForDevice([&] { return dongle(3).connectionCount() > 0; }));
    EXPECT_TRUE(waitForDb([&] { return connectionColumn("03", "ConnStatus") == "1"; }));
    request("0x001", {"3"});
    EXPECT_TRUE(pduKnown("03"));
    EXPECT_GT(framesWithCommand(dongle(3), StatusRead), 0);
    EXPECT_EQ(framesWithCommand(dongle(3), SwitchOutlet), 0);
}

TEST_F(InstalledRequests, TheDongleTakesANewNameAndLocationAndIsPolledAfterItsRestart)
{
    ASSERT_TRUE(pduKnown("01"));
    const QString request016 = QStringLiteral("Name") + FS + "Rack one";
    request("0x016",
            {"1", request016, QStringLiteral("Location") + FS + "Hall A", QStringLiteral("Password") + FS + "ignored",
             "-"});
    ASSERT_TRUE(waitForDevice([&] { return dongle(1).appliedCount() == 1; }))
        << dongle(1).refusals().join('\n').toStdString();
    EXPECT_EQ(dongle(1).settings().name, "Rack one");
    EXPECT_EQ(dongle(1).settings().location, "Hall A");
    EXPECT_EQ(dongle(1).settings().password, "dongle");
    // Back after its restart, the dongle reports the new values and the link
    // polls its PDU again.
    const int connections = dongle(1).connectionCount();
    EXPECT_TRUE(waitForDevice([&] { return dongle(1).connectionCount() > connections; }));
    const int polls = framesWithCommand(dongle(1), StatusRead);
    EXPECT_TRUE(waitForDevice([&] { return framesWithCommand(dongle(1), StatusRead) > polls; }));
    EXPECT_TRUE(waitForDb([&] { return connectionColumn("01", "ConnStatus") == "1"; }));
    EXPECT_TRUE(waitForDb([&] {
        return value("SELECT \"Name\" || '|' || \"Location\" FROM \"tb_IPDongle\" WHERE \"PDUGroup\" = '01'")
            == "Rack one|Hall A";
    }));
}

TEST_F(InstalledRequests, FactorySettingsGiveTheDongleTheConfiguredPassword)
{
    ASSERT_TRUE(pduKnown("04"));
    request("0x018", {"4"});
    ASSERT_TRUE(waitForDevice([&] { return dongle(4).appliedCount() == 1; }))
        << dongle(4).refusals().join('\n').toStdString();
    EXPECT_EQ(dongle(4).settings().password, "90817263");
    EXPECT_EQ(dongle(4).settings().name, "PDU_Group 1");
    EXPECT_EQ(dongle(4).settings().location, "First_PDU_Level");
    EXPECT_EQ(dongle(4).settings().ipAddress, "192.168.0.1");
    EXPECT_FALSE(s_rig->output(*s_service).contains("90817263"));
}

// The database refuses the service's writes of the connection state and of
// the PDUs while group 05's dongle goes away, and its writes of the
// connection state while the dongle comes back: once the database takes
// them again, the tables say what became of the link each time.
TEST_F(InstalledRequests, ALinkStateTheDatabaseRefusedIsStoredOnceItTakesWritesAgain)
{
    ASSERT_TRUE(pduKnown("05"));
    ASSERT_TRUE(
        waitForDb([&] { return connectionColumn("05", "ConnStatus") == "1" && pduColumn("05", "isAlive") == "1"; }));
    const auto refused = [&] {
        return s_rig->output(*s_service).count(QLatin1String("connection state of group index 4 failed"));
    };
    refuse({QStringLiteral("tb_Connection"), QStringLiteral("tb_PDU")});
    dongle(5).stop();
    const bool lostRefused = waitForDb([&] { return refused() > 0; });
    accept({QStringLiteral("tb_Connection"), QStringLiteral("tb_PDU")});
    ASSERT_TRUE(lostRefused);
    EXPECT_TRUE(waitForDb([&] {
        return connectionColumn("05", "ConnStatus") == "0" && pduColumn("05", "isAlive") == "-"
            && pduColumn("05", "CircuitALoading") == "---";
    })) << connectionColumn("05", "ConnStatus").toStdString()
        << " " << pduColumn("05", "isAlive").toStdString();

    // Back, once the front end has the given-up link try again.
    refuse({QStringLiteral("tb_Connection")});
    const qsizetype before = refused();
    ASSERT_TRUE(dongle(5).start());
    const int reads = framesWithCommand(dongle(5), StatusRead);
    request("0x003", {"5"});
    // The link reads the PDUs once it has verified the dongle and reported
    // it connected.
    const bool backRefused =
        waitForDb([&] { return refused() > before && framesWithCommand(dongle(5), StatusRead) > reads; });
    accept({QStringLiteral("tb_Connection")});
    ASSERT_TRUE(backRefused);
    EXPECT_TRUE(waitForDb([&] { return connectionColumn("05", "ConnStatus") == "1"; }));
}

// The database refuses the store of group 03's disable: the group is
// disabled all the same, and its row is stored once the database takes
// writes again, with no further request.
TEST_F(InstalledRequests, ADisableTheDatabaseRefusedIsStoredOnceItTakesWritesAgain)
{
    ASSERT_EQ(connectionColumn("03", "Mode"), "1");
    const auto output = [&] { return s_rig->output(*s_service); };
    refuse({QStringLiteral("tb_Connection")});
    request("0x009", {"3", "0", "", ""});
    const bool refused = waitForDb([&] { return output().contains("stored disable of group \"03\" failed"); });
    const QString modeWhileRefused = connectionColumn("03", "Mode");
    accept({QStringLiteral("tb_Connection")});
    ASSERT_TRUE(refused);
    EXPECT_EQ(modeWhileRefused, "1");
    const auto row = [&] {
        return s_rig->db.rows("SELECT \"Mode\", \"Par\", \"ConnStatus\", \"IPDonglePw\" FROM \"tb_Connection\" "
                              "WHERE \"PDUGroup\" = '03'");
    };
    EXPECT_TRUE(waitForDb([&] {
        return row() == QList<QStringList>{{"0", "", "0", ""}};
    })) << row().value(0).join(u' ').toStdString();
    EXPECT_TRUE(output().contains("waiting disable of group \"03\" stored")) << output().toStdString();
}

// Group 05's dongle goes away while the database refuses the group's event
// log: once the log takes writes again, the service's timer writes the
// loss's row, with no further change of the link, and only once.
TEST_F(InstalledRequests, ALossRowTheDatabaseRefusedIsWrittenOnceItTakesWritesAgain)
{
    ASSERT_TRUE(waitForDb([&] { return connectionColumn("05", "ConnStatus") == "1"; }));
    const QString log = QStringLiteral("tb_PDUGroup05SYSLog");
    const auto lossRows = [&] {
        return value("SELECT count(*) FROM \"tb_PDUGroup05SYSLog\" WHERE \"Description\" = ?",
                     {QStringLiteral("Disconnection - IP dongle group 05")})
            .toInt();
    };
    const int before = lossRows();
    refuse({log});
    dongle(5).stop();
    const bool refused = waitForDb([&] {
        return s_rig->output(*s_service)
            .contains(QLatin1String("disconnection log row of group index 4 waits until the database takes it"));
    });
    accept({log});
    ASSERT_TRUE(refused);
    EXPECT_TRUE(waitForDb([&] { return lossRows() == before + 1; }));
    testsupport::waitFor([] { return false; }, 3000);
    EXPECT_EQ(lossRows(), before + 1);

    // Back for whatever runs next.
    ASSERT_TRUE(dongle(5).start());
    request("0x003", {"5"});
    EXPECT_TRUE(waitForDb([&] { return connectionColumn("05", "ConnStatus") == "1"; }));
}
