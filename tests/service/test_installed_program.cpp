#include "database/core/SchemaTables.h"
#include "device_link/mGSini.h"
#include "tests/support/DbTestEnv.h"
#include "tests/support/InstalledService.h"
#include "tests/support/NetSnmpTool.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitFor.h"
#include "tools/DongleSimulator.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace corvantis;

namespace {

// The service's status is a database query, the other conditions read files:
// looked at every 50 ms.
constexpr int CheckEveryMs = 50;

QByteArray readFile(const QString &path) { return dbtest::InstalledService::readFile(path); }

// The UDP sockets of the machine bound to the port.
int udpSocketsOn(quint16 port)
{
    const QString local = QStringLiteral(":%1 ").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    int count = 0;
    for (const char *table : {"/proc/net/udp", "/proc/net/udp6"}) {
        for (const QByteArray &line : dbtest::InstalledService::readFile(table).split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // sl, local address, remote address, ...
            if (fields.size() > 2 && QString::fromLatin1(fields[1] + ' ').endsWith(local))
                ++count;
        }
    }
    return count;
}

// A UDP port that nothing on loopback holds now.
quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

} // namespace

// The program folder installed once, with a private cluster that holds the
// service database under its fixed name.
class InstalledProgram : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (dbtest::available())
            s_rig = std::make_unique<dbtest::InstalledService>();
    }
    static void TearDownTestSuite() { s_rig.reset(); }

    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        ASSERT_TRUE(s_rig->error().isEmpty()) << s_rig->error().toStdString();
        s_rig->resetRunState();
    }
    void TearDown() override
    {
        for (QProcess *p : {&service, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
        if (s_rig) {
            EXPECT_EQ(db.takeErrors(), QString());
        }
    }

    static QString programFolder() { return s_rig->programFolder(); }
    static QString program(const QString &name) { return s_rig->program(name); }
    static QString rootFile(const QString &name) { return s_rig->rootFolder() + "/" + name; }

    void writeConfig(const QByteArray &extra = {}) { s_rig->writeConfig(extra); }
    void enableGroup(const QString &key, const QString &address) { s_rig->enableGroup(key, address); }
    void insertRequest(const QString &id)
    {
        db.exec("INSERT INTO \"tb_Request\" VALUES (?, '', '', '1', '0', 'admin', '2026/01/01 00:00:00')", {id});
    }
    void start(QProcess &process) { ASSERT_TRUE(s_rig->start(process)); }
    QString serviceStatus() { return s_rig->serviceStatus(); }
    // Everything the program wrote so far.
    QString output(QProcess &process) { return s_rig->output(process); }

    static inline std::unique_ptr<dbtest::InstalledService> s_rig;
    dbtest::ServiceDbQueries &db = s_rig->db;
    QProcess service;
    QProcess second;

    // Whatever agent a test leaves running is ended by its id.
    struct AgentReaper {
        ~AgentReaper()
        {
            for (qint64 pid : s_rig->agentProcesses())
                ::kill(pid_t(pid), SIGKILL);
        }
    };
};

TEST_F(InstalledProgram, LayoutOfTheProgramFolder)
{
    EXPECT_TRUE(QFileInfo(program("Corvantis")).isExecutable());
    EXPECT_TRUE(QFileInfo(program("EmailServ/Cache")).isDir());
    EXPECT_TRUE(QFileInfo(program("SNMP")).isDir());
    // The model file knows the model that the simulated PDUs report.
    EXPECT_NE(toGetINI(QString::fromLatin1(SimulatedPDUReadings{}.model), "RowDataV2", program("ModelMapper.ini")),
              "0");
    // The installer's step scripts, with what they share and the templates.
    for (const char *script :
         {"install-apache", "install-php", "restart-apache", "install-postgresql", "install-odbc-driver"})
        EXPECT_TRUE(QFileInfo(program(QString("ServerParts/") + script)).isExecutable()) << script;
    for (const char *file : {"common.sh", "apache2/corvantis.conf", "php/corvantis.ini"})
        EXPECT_TRUE(QFileInfo::exists(program(QString("ServerParts/") + file))) << file;
    EXPECT_FALSE(QFile::exists(program("Config.ini")));
    EXPECT_FALSE(QFile::exists(program("temp.ini")));
}

TEST_F(InstalledProgram, StartsResetsStartsLinksRefusesASecondInstanceAndStopsOnSigterm)
{
    DongleSimulator dongle1(testLoopbackAddress(1));
    DongleSimulator dongle3(testLoopbackAddress(3));
    ASSERT_TRUE(dongle1.start());
    ASSERT_TRUE(dongle3.start());
    enableGroup("01", dongle1.address().toString());
    enableGroup("03", dongle3.address().toString());
    // Nothing answers there, in a test's own network or beyond.
    enableGroup("05", "10.255.255.1");
    insertRequest("R-before-start");
    db.exec("INSERT INTO \"tb_Process\" VALUES ('P-before-start', '01')");
    db.exec("INSERT INTO \"tb_SystemUserLoggedin\" VALUES ('passport', '00', '1', '2026/01/01 00:00:00')");
    // The PDU row lies in a group whose dongle never answers, so that no
    // poll of the running service touches it after the reset.
    QStringList pdu(schemaTable("tb_PDU").columns.size(), "1");
    pdu[0] = "05";
    pdu[1] = "01";
    db.exec("DELETE FROM \"tb_PDU\"");
    db.exec("INSERT INTO \"tb_PDU\" VALUES (" + QStringList(pdu.size(), "?").join(", ") + ")", pdu);
    writeConfig();
    s_rig->installStandIns();

    start(service);
    ASSERT_TRUE(testsupport::waitFor([&] { return serviceStatus() == "1" || service.state() == QProcess::NotRunning; },
                                     120000, CheckEveryMs))
        << output(service).toStdString();
    ASSERT_EQ(serviceStatus(), "1") << output(service).toStdString();

    // The start-up resets.
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Request\""), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Process\""), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_SystemUserLoggedin\""), "0");
    // Groups 01 and 03 may be connected again by the time we look.
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Connection\" WHERE \"ConnStatus\" <> '0' "
                       "AND \"PDUGroup\" NOT IN ('01', '03')"),
              "0");
    EXPECT_EQ(db.rows("SELECT \"PDUStatus\", \"CircuitAStatus\", \"TempStatus\", \"isAlive\", \"ControlTime\" "
                      "FROM \"tb_PDU\""),
              (QList<QStringList>{{"0", "0", "-", "-", ""}}));
    EXPECT_NE(db.value("SELECT \"IPAddress\" FROM \"tb_SNMPConfiguration\""), "0.0.0.0");
    EXPECT_EQ(readFile(program("temp.ini")),
              "[temp]\r\ndata=" + QDate::currentDate().toString("yyyy/MM/dd").toLatin1() + "\r\n");

    // The browser at the front end, the agent without arguments in its folder.
    ASSERT_TRUE(testsupport::waitFor([&] { return QFile::exists(rootFile("browser.args")); }, 30000, CheckEveryMs));
    EXPECT_EQ(readFile(rootFile("browser.args")), programFolder().toUtf8() + "\nhttp://127.0.0.1:8080\n");
    ASSERT_TRUE(
        testsupport::waitFor([&] { return QFile::exists(program("SNMP/Marlowin.args")); }, 30000, CheckEveryMs));
    EXPECT_EQ(readFile(program("SNMP/Marlowin.args")), program("SNMP").toUtf8() + "\n");

    // Every enabled group's link, in group order, after its pings.
    EXPECT_TRUE(testsupport::waitFor([&] { return output(service).contains("service started"); }, 30000, CheckEveryMs));
    const QString log = output(service);
    const qsizetype g1 =
        log.indexOf("group 01 served by link control 0 at \"" + dongle1.address().toString() + "\" (answered a ping)");
    const qsizetype g3 =
        log.indexOf("group 03 served by link control 1 at \"" + dongle3.address().toString() + "\" (answered a ping)");
    const qsizetype g5 = log.indexOf("group 05 served by link control 2 at \"10.255.255.1\" (answered no ping");
    EXPECT_TRUE(g1 >= 0 && g3 > g1 && g5 > g3) << log.toStdString();

    // A second instance says so and changes nothing.
    insertRequest("R-while-running");
    const QByteArray tempIni = readFile(program("temp.ini"));
    start(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(output(second).contains("Voltmere manager is already opened.")) << output(second).toStdString();
    EXPECT_EQ(serviceStatus(), "1");
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Request\""), "1");
    EXPECT_EQ(readFile(program("temp.ini")), tempIni);

    // SIGTERM takes the shutdown.
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(60000)) << output(service).toStdString();
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0) << output(service).toStdString();
    EXPECT_EQ(serviceStatus(), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Request\""), "0");
    // The installed control file holds other keys before Close.
    EXPECT_TRUE(readFile(program("SNMP/SNMPSetting.ini")).contains("\r\nClose=1\r\n"));
}

// SIGTERM while a CSV export of many days runs: the export ends at its next
// day, names no files, and the program takes its normal shutdown.
TEST_F(InstalledProgram, SigtermDuringALongCsvExportEndsTheProgramNormally)
{
    const QString www = rootFile("www");
    const QString backup = rootFile("backup/");
    QDir(www).removeRecursively();
    QDir(backup).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(www));
    ASSERT_TRUE(dbtest::InstalledService::writeFile(
        program("Config.ini"),
        "[KVR]\r\nSetup=1\r\n[WebBrowser]\r\nPath=0\r\n[Apache]\r\nPath=0\r\nPort=8080\r\n"
        "WWWPath="
            + www.toUtf8() + "\r\n[PHP]\r\nPath=0\r\n"));
    s_rig->installStandIns();
    const QString logPath = db.value("SELECT \"LogPath\" FROM \"tb_BackupSetting\"");
    db.exec("UPDATE \"tb_BackupSetting\" SET \"LogPath\" = ?", {backup});

    // Every level of group 01 has a full file's worth of readings over the
    // period: one day's file of 6,000 readings, linked into 17 days.
    const QString sep(QChar(28));
    QByteArray day;
    for (int n = 0; n < 6000; ++n) {
        day += QStringList({"2011/01/01", "12:00:00", "M", "N", "1", "100", "010", "050", "100", "020", "050"})
                   .join(sep)
                   .toLatin1()
            + "\r\n";
    }
    const QString dayFile = rootFile("day.txt");
    ASSERT_TRUE(dbtest::InstalledService::writeFile(dayFile, day));
    for (int d = 1; d <= 17; ++d) {
        const QString folder = QStringLiteral("%1VoltmereDataBackup/PDU_Group_01/PDULog/Year_2011/Month_01/Date_%2/")
                                   .arg(backup)
                                   .arg(d, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int level = 1; level <= 16; ++level)
            ASSERT_TRUE(
                QFile::link(dayFile, folder + QStringLiteral("Level_%1.txt").arg(level, 2, 10, QLatin1Char('0'))));
    }

    ASSERT_TRUE(s_rig->startAndWaitUntilRunning(service)) << output(service).toStdString();
    ASSERT_EQ(s_rig->insertRequest(
                  "R-csv",
                  dbtest::InstalledService::command("0x044", {"1", "0", "01", "2011", "01", "01", "2011", "01", "17"})),
              QString());
    const QString folder = www + "/Temp_" + QDate::currentDate().toString("yyyyMMdd") + "/";
    const QString first = folder + "IPDongleGroup01_Level01_20110101_20110117.csv";
    const QString last = folder + "IPDongleGroup01_Level16_20110101_20110117.csv";
    ASSERT_TRUE(testsupport::waitFor([&] { return QFile::exists(first); }, 120000, CheckEveryMs))
        << output(service).toStdString();

    service.terminate();
    ASSERT_TRUE(service.waitForFinished(60000)) << output(service).toStdString();
    const QString log = output(service);
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains("the CSV export of tb_PDUGroup01TempLog stopped, as the program is closing"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("service stopped")) << log.toStdString();
    EXPECT_FALSE(QFile::exists(last));
    EXPECT_EQ(serviceStatus(), "0");
    db.exec("UPDATE \"tb_BackupSetting\" SET \"LogPath\" = ?", {logPath});
}

TEST_F(InstalledProgram, WrongRolePasswordEndsWithAClearMessageAndChangesNothing)
{
    writeConfig("[PostgreSQL]\r\nRolePassword=Wr0ng-Secret\r\n");
    insertRequest("R-kept");
    start(service);
    ASSERT_TRUE(service.waitForFinished(120000));
    const QString log = output(service);
    EXPECT_EQ(service.exitCode(), 3) << log.toStdString();
    EXPECT_TRUE(log.contains("Cannot connect to the database \"db_KVR-01\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("port " + dbtest::port())) << log.toStdString();
    EXPECT_FALSE(log.contains("Wr0ng-Secret"));
    EXPECT_EQ(serviceStatus(), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Request\""), "1");
    EXPECT_FALSE(QFile::exists(program("temp.ini")));
    EXPECT_FALSE(QFile::exists(program("SNMP/SNMPSetting.ini")));
}

TEST_F(InstalledProgram, WithoutSetupItSaysSoAndEnds)
{
    insertRequest("R-kept");
    start(service);
    ASSERT_TRUE(service.waitForFinished(120000));
    EXPECT_EQ(service.exitCode(), 2);
    EXPECT_TRUE(output(service).contains("The set-up has not been run")) << output(service).toStdString();
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Request\""), "1");
    EXPECT_FALSE(QFile::exists(program("temp.ini")));
}

// The database refuses the store of a disable until the service stops: the
// shutdown tries it once more and names the group, which the table still
// holds enabled.
TEST_F(InstalledProgram, ADisableStillWaitingAtShutdownIsTriedOnceMoreThenNamed)
{
    DongleSimulator dongle1(testLoopbackAddress(11));
    ASSERT_TRUE(dongle1.start());
    enableGroup("01", dongle1.address().toString());
    writeConfig();
    s_rig->installStandIns();
    ASSERT_TRUE(s_rig->startAndWaitUntilRunning(service)) << output(service).toStdString();

    for (const QString &statement : dbtest::refuseWritesStatements(QStringLiteral("tb_Connection")))
        db.exec(statement);
    struct AcceptWrites {
        ~AcceptWrites() { s_rig->db.exec(dbtest::acceptWritesStatement(QStringLiteral("tb_Connection"))); }
    } acceptWrites;
    ASSERT_EQ(s_rig->insertRequest(QStringLiteral("R-disable"),
                                   dbtest::InstalledService::command(QStringLiteral("0x009"), {"1", "0", "", ""})),
              QString());
    ASSERT_TRUE(testsupport::waitFor([&] { return output(service).contains("stored disable of group \"01\" failed"); },
                                     60000, CheckEveryMs))
        << output(service).toStdString();

    dbtest::InstalledService::stop(service);
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    const QString log = output(service);
    const qsizetype stopping = log.indexOf("service stopping");
    const qsizetype named = log.indexOf("group \"01\" disabled but not stored: tb_Connection keeps Mode, Par, "
                                        "ConnStatus, IPDonglePw from before the disable");
    EXPECT_TRUE(stopping >= 0 && named > stopping) << log.toStdString();
    EXPECT_EQ(db.value("SELECT \"Mode\" FROM \"tb_Connection\" WHERE \"PDUGroup\" = '01'"), "1");
}

// The service killed while it carries out requests: the service started
// again clears them, as it must, and names each in its log (id, user and
// command codes, nothing of their fields); the agent of the killed service
// serves on alone, and the new service's shutdown closes it.
TEST_F(InstalledProgram, AfterAKillTheRestartLogsEveryRequestItClearsAndOneAgentAnswers)
{
    DongleSimulator dongle(testLoopbackAddress(1));
    ASSERT_TRUE(dongle.start());
    enableGroup("01", dongle.address().toString());
    writeConfig();
    const quint16 agentPort = freeUdpPort();
    ASSERT_TRUE(s_rig->installAgent(agentPort));
    const auto agents = [] { return s_rig->agentProcesses(); };
    const AgentReaper reaper;

    // The agent inherits the service's output: a file, as a terminal or the
    // journal would be, and not a pipe that closes with the killed service.
    QTemporaryDir logs;
    const QString firstLog = logs.filePath("first.log");
    service.setStandardOutputFile(firstLog);
    start(service);
    ASSERT_TRUE(testsupport::waitFor([&] { return serviceStatus() == "1" || service.state() == QProcess::NotRunning; },
                                     120000, CheckEveryMs))
        << readFile(firstLog).toStdString();
    ASSERT_TRUE(testsupport::waitFor([&] { return agents().size() == 1; }, 30000, CheckEveryMs))
        << readFile(firstLog).toStdString();

    const QString secret = QStringLiteral("Field-Secret-7");
    struct Request {
        QString id;
        QString user;
        QString input;
        QString codes;
    };
    const QList<Request> requests = {
        {"R-kill-1", "alice", dbtest::InstalledService::command("0x008", {"1", "1", "5", "1"}), "0x008"},
        {"R-kill-2", "bob",
         dbtest::InstalledService::command("0x008", {"1", "1", "6", "0", secret})
             + dbtest::InstalledService::command("0x008", {"1", "1", "7", "1"}),
         "0x008 0x008"},
        {"R-kill-3", "carol", dbtest::InstalledService::command("0x002", {secret}), "0x002"},
    };
    for (const Request &r : requests)
        ASSERT_EQ(s_rig->insertRequest(r.id, r.input, r.user), QString());
    // Killed once it has taken them all.
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return db.value("SELECT count(*) FROM \"tb_Request\" WHERE \"Status\" = '1'") == "0"; }, 30000,
        CheckEveryMs));
    const QList<qint64> agentBefore = agents();
    ::kill(pid_t(service.processId()), SIGKILL);
    ASSERT_TRUE(service.waitForFinished(10000));
    const QList<QStringList> left =
        db.rows("SELECT \"RequestID\", \"UserID\" FROM \"tb_Request\" ORDER BY \"RequestID\"");
    ASSERT_FALSE(left.isEmpty());
    // Whose device commands were still in flight when the service died.
    const QList<QStringList> processRows = db.rows("SELECT \"Idx\" FROM \"tb_Process\"");

    start(second);
    ASSERT_TRUE(testsupport::waitFor([&] { return output(second).contains("service started"); }, 120000, CheckEveryMs))
        << output(second).toStdString();
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Request\""), "0");
    const QString log = output(second);
    for (const QStringList &row : left) {
        const auto r = std::find_if(requests.begin(), requests.end(), [&](const Request &q) { return q.id == row[0]; });
        ASSERT_NE(r, requests.end()) << row[0].toStdString();
        EXPECT_EQ(row[1], r->user);
        const bool inFlight = std::any_of(processRows.begin(), processRows.end(),
                                          [&](const QStringList &p) { return p.value(0).startsWith(r->id); });
        const QString line =
            QStringLiteral("the start-up reset clears request \"%1\" of user \"%2\" with commands \"%3\"; %4")
                .arg(r->id, r->user, r->codes,
                     inFlight ? QStringLiteral("it was in progress (process rows open)")
                              : QStringLiteral("it was taken (finished, or waiting in the request queue)"));
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
    }
    EXPECT_FALSE(log.contains(secret)) << log.toStdString();

    // The new service's agent finds the old one serving and leaves; the old
    // one answers.
    EXPECT_TRUE(testsupport::waitFor([&] { return agents() == agentBefore; }, 15000, CheckEveryMs)) << agents().size();
    QTemporaryDir home;
    // One request at a time, each given a few ticks of the agent: a request
    // sent while another still waits would only queue behind it.
    nettest::ToolRun get;
    bool answered = false;
    for (int attempt = 0; attempt < 5 && !answered; ++attempt) {
        get = nettest::runNetSnmpTool(QStringLiteral("snmpget"),
                                      {"-v2c", "-c", "public", "-t", "3", "-r", "0", "-On",
                                       QStringLiteral("127.0.0.1:%1").arg(agentPort), ".1.3.6.1.4.1.58217.2.10.1.5"},
                                      home.path());
        answered = get.out.startsWith(".1.3.6.1.4.1.58217.2.10.1.5");
    }
    EXPECT_TRUE(answered) << get.all().toStdString();

    dbtest::InstalledService::stop(second);
    EXPECT_TRUE(testsupport::waitFor([&] { return agents().isEmpty(); }, 15000, CheckEveryMs))
        << "the shutdown closes the agent";
}

// The real agent started by the service: the front end switches SNMP off and
// on again, and the service stops. Each opening and each closing of the
// listener is logged with its cause, so that no closing goes unseen between
// two openings.
TEST_F(InstalledProgram, TheAgentLogsEachOpeningAndClosingOfItsListenerWithItsCause)
{
    writeConfig();
    const quint16 agentPort = freeUdpPort();
    ASSERT_TRUE(s_rig->installAgent(agentPort));
    const AgentReaper reaper;
    // The agent writes into the service's output, and after the service has
    // ended too: a file, as a terminal or the journal would be.
    QTemporaryDir logs;
    const QString logFile = logs.filePath("service.log");
    service.setStandardOutputFile(logFile);
    const auto agentStatus = [] { return toGetINI("Application", "Status", s_rig->program("SNMP/SNMPSetting.ini")); };
    const auto opened = [&] { return readFile(logFile).count("SNMP listener open on UDP port"); };

    start(service);
    ASSERT_TRUE(testsupport::waitFor([&] { return opened() == 1 || service.state() == QProcess::NotRunning; }, 120000,
                                     CheckEveryMs))
        << readFile(logFile).toStdString();
    ASSERT_EQ(s_rig->insertRequest("R-snmp-off", dbtest::InstalledService::command("0x025", {"0"})), QString());
    ASSERT_TRUE(testsupport::waitFor([&] { return agentStatus() == "0"; }, 30000, CheckEveryMs))
        << readFile(logFile).toStdString();
    ASSERT_EQ(s_rig->insertRequest("R-snmp-on", dbtest::InstalledService::command("0x025", {"1"})), QString());
    ASSERT_TRUE(testsupport::waitFor([&] { return opened() == 2; }, 30000, CheckEveryMs))
        << readFile(logFile).toStdString();
    EXPECT_EQ(udpSocketsOn(agentPort), 1) << "one listener, opened again after its close";
    dbtest::InstalledService::stop(service);
    EXPECT_TRUE(testsupport::waitFor([&] { return s_rig->agentProcesses().isEmpty(); }, 15000, CheckEveryMs))
        << "the shutdown closes the agent";

    QStringList listenerLines;
    for (const QString &line : QString::fromUtf8(readFile(logFile)).split('\n')) {
        const qsizetype at = line.indexOf("SNMP listener");
        if (at >= 0)
            listenerLines << line.mid(at);
    }
    const QString port = QString::number(agentPort);
    EXPECT_EQ(listenerLines,
              QStringList({
                  "SNMP listener open on UDP port " + port + " (Service is 1 in the control file)",
                  "SNMP listener on UDP port " + port + " closed (Service is 0 in the control file)",
                  "SNMP listener open on UDP port " + port + " (Service is 1 in the control file)",
                  "SNMP listener on UDP port " + port + " closed (the agent closes)",
              }))
        << readFile(logFile).toStdString();
}
