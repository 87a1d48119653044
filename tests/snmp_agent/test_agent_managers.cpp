// The agent core on a loopback port, answering Debian's net-snmp tools from a
// copy of the service database made by the service's own schema code.

#include "database/core/DatabaseError.h"
#include "database/core/SchemaTables.h"
#include "database/uctlADO.h"
#include "platform/Clock.h"
#include "platform/SocketControl.h"
#include "snmp_agent/MarlowinAgent.h"
#include "snmp_agent/mRWINI.h"
#include "tests/snmp_agent/AgentTestFolder.h"
#include "tests/support/DbTestEnv.h"
#include "tests/support/LoggedWarnings.h"
#include "tests/support/NetSnmpTool.h"
#include "tests/support/PsqlFrontEnd.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ServiceDatabase.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace agenttest;
using nettest::ToolRun;

namespace {

// Runs a live agent on a loopback UDP port and questions it with the net-snmp tools and with
// hand-built requests, comparing the answers with rows put into a PostgreSQL database. The suite
// makes that database once and shares it, while each test gets its own folder with control file
// and mapping file and its own agent, which must be listening before the first request. The
// mapping file ties OIDs to table columns, and an OID without a value is answered with error
// status 2, noSuchName. A test that changes a shared row, takes a lock or makes a role also undoes
// it, since later tests read the same rows.
constexpr quint16 AgentPort = 31611;
// The prefix that the OIDs asked for here start with. Mapping keys begin with a dot, so they can
// be appended to it as they are.
const QString E = QStringLiteral(".1.3.6.1.4.1.58217");
// Group 1, PDU level 2: Location is PDU column 4; outlet 3's name is outlet
// column 2 (see the shipped mapping file).
const QString PduLocation = E + QStringLiteral(".2.10.1.1.2.4.0");
const QString OutletName = E + QStringLiteral(".2.10.1.2.2.2.3.0");
const QString SystemName = E + QStringLiteral(".2.1.0");
// PduLocation with level 3 in place of 2. The suite inserts a PDU of level 02 only, so the OID has
// a well-formed key but finds no row.
const QString NoRow = E + QStringLiteral(".2.10.1.1.3.4.0");

// A file that cannot be opened gives an empty array, the same as an empty file. Callers then build
// empty lists, so the test that uses them checks the lists before looping over them.
QByteArray shippedFile(const QString &name)
{
    QFile in(QStringLiteral(MARLOWIN_SHIPPED_DIR "/") + name);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The instance OIDs of the objects that the shipped MIB declares, each
// resolved through the MIB's own definitions.
QStringList shippedMibObjects()
{
    const QString mib = QString::fromLatin1(shippedFile(QStringLiteral("MIB/QVN-MIB2011")));
    // Captures the name, the kind, the parent and the last number of a definition. The multiline
    // option ties ^ to line starts, and the dot has to match line breaks because a definition
    // spans several lines; the lazy .*? stops at the first "::= { parent number }" after the
    // keyword.
    static const QRegularExpression definition(
        QStringLiteral(
            R"(^([\w-]+)[ \t]+(OBJECT-TYPE|OBJECT IDENTIFIER|MODULE-IDENTITY)\b.*?::=\s*\{\s*([\w-]+)\s+(\d+)\s*\})"),
        QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    // Filled in one pass, so a parent has to be defined above its children. With the seed, "{
    // enterprises 58217 }" becomes .1.3.6.1.4.1.58217, and a child numbered 2 under that name
    // becomes .1.3.6.1.4.1.58217.2.
    QHash<QString, QString> oidOf{{QStringLiteral("enterprises"), QStringLiteral(".1.3.6.1.4.1")}};
    QStringList objects;
    for (const QRegularExpressionMatch &m : definition.globalMatch(mib)) {
        // A parent not seen yet yields an OID starting with "?", which stays visible as a bad
        // entry in the list instead of being dropped.
        const QString oid = oidOf.value(m.captured(3), QStringLiteral("?")) + QLatin1Char('.') + m.captured(4);
        oidOf.insert(m.captured(1), oid);
        // The other kinds serve only as parents for later lookups. The .0 makes the instance OID
        // of a scalar object.
        if (m.captured(2) == QLatin1String("OBJECT-TYPE"))
            objects.append(oid + QStringLiteral(".0"));
    }
    return objects;
}

// An OID of every key of the shipped mapping file, for group 1, PDU level 2
// and outlet 3.
QStringList shippedMappingInstances()
{
    QStringList oids;
    for (const QByteArray &line : shippedFile(QStringLiteral("OIDToDBMapper.ini")).split('\n')) {
        // Only lines that start with a dot and hold an equals sign are keys; section headers,
        // comments and blank lines fall out here.
        if (!line.startsWith('.') || !line.contains('='))
            continue;
        QString key = QString::fromLatin1(line.left(line.indexOf('=')));
        // The dots on both sides of .n. keep the replacement to a whole arc. A key of the form
        // .2.10.n.1.pdu.4 would become .2.10.1.1.2.4, and with the prefix and .0 added that is
        // PduLocation.
        key.replace(QStringLiteral(".n."), QStringLiteral(".1."))
            .replace(QStringLiteral(".pdu"), QStringLiteral(".2"))
            .replace(QStringLiteral(".outlet"), QStringLiteral(".3"));
        oids.append(E + key + QStringLiteral(".0"));
    }
    return oids;
}

// Gives each test a running agent over the shared database. SetUp writes the files first, then
// starts the agent and waits for its listener; the tests then use run() for the net-snmp tools or
// ask() for a single request.
class AgentAgainstManagers : public ::testing::Test {
protected:
    // One database for the whole suite, so changes made by one test are seen by the next.
    static inline std::unique_ptr<dbtest::ServiceDatabase> database;
    QTemporaryDir folder;
    QTemporaryDir home;
    // Declared after folder and therefore destroyed before it, so the agent is gone by the time
    // its control and mapping files are removed.
    std::unique_ptr<marlowin::MarlowinAgent> agent;
    // The test's own connection, for changing rows while the agent is running.
    corvantis::uctlADO db;

    // Returns early without a server or when the database could not be made. The object is kept in
    // the second case, so that SetUp can print its error.
    static void SetUpTestSuite()
    {
        if (!dbtest::available())
            return;
        database = std::make_unique<dbtest::ServiceDatabase>(QStringLiteral("snmpagent"));
        if (!database->ok())
            return;
        // The key columns hold two-digit texts, while the OIDs carry plain numbers: arcs 1 and 2
        // have to find PDUGroup 01 and DeviceLevel 02.
        database->insertRow(QStringLiteral("tb_PDU"),
                            {{"PDUGroup", "01"},
                             {"DeviceLevel", "02"},
                             {"Name", "Rack 7 PDU"},
                             {"Location", "Hall B"},
                             {"CircuitALoading", "7.5"}});
        database->insertRow(
            QStringLiteral("tb_Outlet"),
            {{"PDUGroup", "01"}, {"DeviceLevel", "02"}, {"OutletID", "03"}, {"OutletName", "Core switch"}});
    }
    // Releases the database while the test program is still running; left to the static member,
    // that would happen only at program exit.
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        ASSERT_TRUE(database && database->ok()) << (database ? database->error().toStdString() : "");
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("snmpget")).isEmpty())
            << "net-snmp's snmpget is missing: run scripts/setup";
        ASSERT_TRUE(copyShippedFile(QStringLiteral("OIDToDBMapper.ini"), folder.path()));
        // Has to come before the agent is made and started, as the port, the database login and
        // the request switches come from this file. The second character switches Get on and the
        // third GetNext, as the walk test shows by clearing the third.
        writeControl("011000");
        db.toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), database->name());
        agent = std::make_unique<marlowin::MarlowinAgent>(folder.path(), platform::systemClock());
        ASSERT_TRUE(agent->start());
        // A successful start() does not yet mean an open listener. As run() sends without retries,
        // a request sent too early would simply be lost.
        ASSERT_TRUE(waitFor([&] { return agent->listenerState() == platform::SocketOpen; }));
    }

    // Replaces the whole control file, with Service=1 in it. An agent that is already running
    // picks up changed request flags only when its service is stopped and started again.
    void writeControl(const QByteArray &requestFlags)
    {
        ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("SNMPSetting.ini")),
                              controlFile(AgentPort, "Service=1\r\n",
                                          "DatabaseName=" + database->name().toLatin1()
                                              + "\r\nUserName=postgres\r\nUserPassword="
                                              + dbtest::superuserPassword().toLatin1() + "\r\n",
                                          requestFlags)));
    }

    // A manager's retry would queue a second request, so there is none; the
    // agent answers at its next tick.
    ToolRun run(const char *tool, const char *version, const QString &oid,
                const QString &community = QStringLiteral("public"))
    {
        // -On prints OIDs as numbers with a leading dot, the form in which the tests hold them, so
        // output can be compared as text. With -t 3 and -r 0 a request without an answer fails
        // after three seconds.
        return nettest::runNetSnmpTool(QString::fromLatin1(tool),
                                       {QStringLiteral("-v"), QString::fromLatin1(version), QStringLiteral("-c"),
                                        community, QStringLiteral("-t"), QStringLiteral("3"), QStringLiteral("-r"),
                                        QStringLiteral("0"), QStringLiteral("-On"),
                                        QStringLiteral("127.0.0.1:%1").arg(AgentPort), oid},
                                       home.path());
    }
};

} // namespace

TEST_F(AgentAgainstManagers, GetAnswersDatabaseValuesAndConstantsInBothVersions)
{
    // Every value is expected as a string, numbers included: a loading of 7.5 comes back as
    // STRING: "7.5". The third OID has no trailing .0 and names the PDU itself, which answers with
    // its name.
    const struct {
        QString oid;
        const char *value;
    } cases[] = {
        {PduLocation, "Hall B"},
        {OutletName, "Core switch"},
        {E + QStringLiteral(".2.10.1.1.2"), "Rack 7 PDU"},
        {E + QStringLiteral(".2.10.1.1.2.9.0"), "7.5"},
        {E + QStringLiteral(".2.10.1.1.0"), "0"}, // tb_Connection.Mode of the default rows
        {SystemName, "Corvantis PDU monitoring"},
    };
    for (const char *version : {"1", "2c"}) {
        for (const auto &c : cases) {
            const ToolRun r = run("snmpget", version, c.oid);
            EXPECT_EQ(r.exitCode, 0) << version << " " << c.oid.toStdString() << ": " << r.all().toStdString();
            // Compares the whole standard output, so the answer must name the same OID that was
            // asked for and carry nothing else.
            EXPECT_EQ(r.out, c.oid + QStringLiteral(" = STRING: \"") + QString::fromLatin1(c.value) + QLatin1Char('"'))
                << version << ": " << r.err.toStdString();
        }
    }
}

// What the shipped MIB declares and every OID form the shipped mapping names
// is answered, for a PDU and an outlet that are there.
TEST_F(AgentAgainstManagers, EveryOidOfTheShippedMibAndMappingAnswers)
{
    const QStringList declared = shippedMibObjects();
    // Guards the loop below: a MIB that was not found or not parsed would give a list without this
    // OID, and an empty list would let the test pass without asking anything.
    ASSERT_TRUE(declared.contains(E + QStringLiteral(".2.2.0"))) << declared.join(' ').toStdString();
    const QStringList mapped = shippedMappingInstances();
    // The same guard for the mapping file, whose keys number more than fifty.
    ASSERT_GT(mapped.size(), 50);
    for (const QString &oid : declared + mapped) {
        const std::optional<Answer> answer = ask(AgentPort, oid);
        ASSERT_TRUE(answer) << oid.toStdString();
        // Only the status counts here. Values are compared for a few OIDs in the test above.
        EXPECT_EQ(answer->errorStatus, 0) << oid.toStdString();
    }
}

// Lookups are synchronous: one that waited for a table locked by another
// session would hold the whole agent, its ticks and the control file
// included, for as long as the lock is held. Each waits a few seconds at
// most, is then answered as one without a value and said once per stall.
TEST_F(AgentAgainstManagers, LookupOnALockedTableRunsOutAndTheAgentGoesOn)
{
    // Set as application_name in the locking session, so that the statement below can find its
    // backend in pg_stat_activity and end it before the sleep is over.
    const QString holderName = QStringLiteral("snmp lock holder");
    const QString endHolder =
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '%1'")
            .arg(holderName);
    // Held far longer than any lookup may wait.
    const std::unique_ptr<QProcess> holder =
        dbtest::PsqlFrontEnd(database->name())
            .start(QStringLiteral("SET application_name = '%1';\nBEGIN;\n"
                                  "LOCK TABLE \"tb_PDU\" IN ACCESS EXCLUSIVE MODE;\n"
                                  "SELECT pg_sleep(40);\nCOMMIT;\n")
                       .arg(holderName));
    // A second session that reads only the system catalogs, so the lock on tb_PDU does not block
    // it. The lock must be granted before the first lookup; pg_locks also lists requests still
    // waiting, hence the check of l.granted.
    const dbtest::PsqlFrontEnd watcher(database->name());
    ASSERT_TRUE(waitFor(
        [&] {
            return watcher
                       .select(QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                                              "WHERE c.relname = 'tb_PDU' AND l.mode = 'AccessExclusiveLock' "
                                              "AND l.granted;"))
                       .trimmed()
                == QLatin1String("1");
        },
        10000));

    // Collects warnings from here on, so only the two lookups below and what follows them are
    // counted.
    LoggedWarnings log;
    for (const QString &oid : {PduLocation, E + QStringLiteral(".2.10.1.1.2.9.0")}) {
        // Twenty seconds is longer than a lookup may wait and shorter than the forty seconds of
        // the lock, so an answer in that time cannot come from the lock running out.
        const std::optional<Answer> answer = ask(AgentPort, oid, QStringLiteral("public"), 20000);
        ASSERT_TRUE(answer) << oid.toStdString();
        EXPECT_EQ(answer->errorStatus, 2) << oid.toStdString() << " answered " << answer->value.toStdString();
    }
    // The agent goes on meanwhile: other tables answer, and the stall ends.
    const std::optional<Answer> outlet = ask(AgentPort, OutletName);
    ASSERT_TRUE(outlet);
    EXPECT_EQ(outlet->value, QStringLiteral("Core switch"));
    // Two lookups ran out but belong to one stall, so one line is expected, not two.
    EXPECT_EQ(log.lines.filter(QStringLiteral("ran out")).size(), 1) << log.lines.join('\n').toStdString();

    // Ending the backend rolls its transaction back and frees the lock. An empty result means that
    // the statement raised no error.
    EXPECT_EQ(dbtest::superuserExec(endHolder), QString());
    holder->waitForFinished(10000);
    // The same OID that ran out before now gives its value, so an earlier timeout does not stay
    // with the table or the agent's connection.
    const std::optional<Answer> released = ask(AgentPort, PduLocation);
    ASSERT_TRUE(released);
    EXPECT_EQ(released->value, QStringLiteral("Hall B"));
}

// A server that takes the connection and never answers (its process stopped,
// say) holds the lookup's connect no longer than a slow statement.
TEST_F(AgentAgainstManagers, LookupOnAServerThatNeverAnswersRunsOut)
{
    // Listening without ever accepting: the system takes the connection and
    // nothing answers it. Closed at the latest long after any lookup may
    // wait, which resets what it took.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    // Zeroed, so the port is 0 and bind() lets the system choose a free one. getsockname() then
    // writes the chosen port into the same structure, in network byte order, and it goes into the
    // control file through ntohs().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length), 0);
    // Guards finished and closedFirst, which the test and the closer thread share.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool closedFirst = false;
    std::thread closer([&] {
        std::unique_lock lock(mutex);
        // wait_for() returns the predicate's value: false after forty seconds without finished,
        // which sets closedFirst. With the predicate, a notification sent before the wait begins
        // is not lost.
        closedFirst = !done.wait_for(lock, std::chrono::seconds(40), [&] { return finished; });
        ::close(silent);
    });

    QTemporaryDir program;
    ASSERT_TRUE(copyShippedFile(QStringLiteral("OIDToDBMapper.ini"), program.path()));
    // The fixture's agent keeps AgentPort for the whole test, so this second agent needs a port of
    // its own, 31632.
    constexpr quint16 OwnPort = AgentPort + 21;
    ASSERT_TRUE(writeFile(program.filePath(QStringLiteral("SNMPSetting.ini")),
                          controlFile(OwnPort, "Service=1\r\n",
                                      "DatabaseName=" + database->name().toLatin1()
                                          + "\r\nUserName=postgres\r\nUserPassword=x\r\nHost=127.0.0.1\r\nPort="
                                          + QByteArray::number(ntohs(address.sin_port)) + "\r\n")));
    marlowin::MarlowinAgent own(program.path(), platform::systemClock());
    ASSERT_TRUE(own.start());
    ASSERT_TRUE(waitFor([&] { return own.listenerState() == platform::SocketOpen; }));
    // Waits longer than the closer's forty seconds. If only the closing of the socket released the
    // lookup, the answer would still arrive here, and closedFirst would tell that case apart.
    const std::optional<Answer> answer = ask(OwnPort, PduLocation, QStringLiteral("public"), 60000);
    {
        const std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_one();
    // After the join closedFirst can be read without the lock. The checks on the answer come later
    // because an assertion that returned with the thread unjoined would end the whole test
    // program.
    closer.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->errorStatus, 2);
    EXPECT_FALSE(closedFirst) << "the lookup waited until the server went away";
}

TEST_F(AgentAgainstManagers, OidWithoutValueIsNoSuchName)
{
    for (const char *version : {"1", "2c"}) {
        // NoRow lacks its row, and the last OID asks for group 101, which has no PDU either and
        // must not be taken for group 1.
        for (const QString &oid : {NoRow, E + QStringLiteral(".2.9.0"), E + QStringLiteral(".3.1.0"),
                                   E + QStringLiteral(".2.10.101.1.2.4.0")}) {
            const ToolRun r = run("snmpget", version, oid);
            EXPECT_NE(r.exitCode, 0) << version;
            // Expected for 2c as well: the agent reports a missing value through the error status,
            // not through a version 2 exception value, so the tool fails in both versions.
            EXPECT_TRUE(r.all().contains(QStringLiteral("(noSuchName)"))) << version << ": " << r.all().toStdString();
            EXPECT_TRUE(r.all().contains(QStringLiteral("Failed object: ") + oid)) << r.all().toStdString();
        }
    }
}

TEST_F(AgentAgainstManagers, WrongCommunityGetsNoAnswer)
{
    for (const char *version : {"1", "2c"}) {
        // Differs from the accepted community only in the case of one letter, so the comparison
        // must be case-sensitive. Each of these runs lasts the full three-second timeout.
        const ToolRun r = run("snmpget", version, PduLocation, QStringLiteral("Public"));
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Timeout: No Response"))) << r.err.toStdString();
    }
    // Silence alone could also mean that the requests still wait in the ring. An empty queue and a
    // closed first responder show that they were taken and dropped.
    EXPECT_TRUE(waitFor([&] { return !agent->ring().hasQueued(); })) << "the refused requests were taken";
    EXPECT_EQ(agent->responderState(0), platform::SocketClosed);
}

// The agent answers a GetNext with the OID it names (keeping a trailing 0,
// which makes it another key), so a walk never gets past its start.
// Without the GetNext switch, GetNext gets no answer at all.
TEST_F(AgentAgainstManagers, GetNextAndWalkAnswerTheNamedOid)
{
    // PduLocation without its .0. Both forms answer a Get-style lookup differently here: the
    // GetNext finds this one and not the instance OID.
    const QString column = E + QStringLiteral(".2.10.1.1.2.4");
    for (const char *version : {"1", "2c"}) {
        ToolRun r = run("snmpgetnext", version, column);
        EXPECT_EQ(r.exitCode, 0) << r.all().toStdString();
        EXPECT_EQ(r.out, column + QStringLiteral(" = STRING: \"Hall B\""));
        r = run("snmpgetnext", version, PduLocation);
        EXPECT_TRUE(r.all().contains(QStringLiteral("(noSuchName)"))) << r.all().toStdString();

        // The walk prints the one answer and stops: it is not behind the
        // start.
        r = run("snmpwalk", version, column);
        EXPECT_TRUE(r.out.startsWith(column + QStringLiteral(" = STRING: \"Hall B\""))) << r.all().toStdString();
        EXPECT_TRUE(r.all().contains(QStringLiteral("OID not increasing"))) << r.all().toStdString();
        // From an instance OID the GetNext finds nothing, and the tool then
        // gets the start OID itself.
        r = run("snmpwalk", version, PduLocation);
        EXPECT_TRUE(r.all().contains(QStringLiteral("End of MIB"))) << r.all().toStdString();
        EXPECT_TRUE(r.out.contains(PduLocation + QStringLiteral(" = STRING: \"Hall B\""))) << r.all().toStdString();
    }

    // Clears the third request flag and leaves Get on. The running agent goes on with its old
    // flags until the restart below.
    writeControl("010000");
    ASSERT_EQ(marlowin::WriteINI(QStringLiteral("Application"), QStringLiteral("Service"), QStringLiteral("0"),
                                 agent->settings().settingPath),
              1);
    // The stop has to be seen before Service goes back to 1. Written back too soon, the agent
    // could miss the 0 between two looks at the file and never reload its flags.
    ASSERT_TRUE(waitFor([&] { return agent->listenerState() == platform::SocketClosed; }));
    marlowin::WriteINI(QStringLiteral("Application"), QStringLiteral("Service"), QStringLiteral("1"),
                       agent->settings().settingPath);
    ASSERT_TRUE(waitFor([&] { return agent->listenerState() == platform::SocketOpen; }));
    const ToolRun r = run("snmpgetnext", "2c", PduLocation);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Timeout: No Response"))) << r.all().toStdString();
    // Get still works after the restart, so the timeout above comes from the switch and not from
    // an agent that is down.
    EXPECT_EQ(run("snmpget", "2c", PduLocation).out, PduLocation + QStringLiteral(" = STRING: \"Hall B\""));
}

// Shows that each request reads the database afresh: the second Get, in the other protocol
// version, must see an update made on another connection after the first.
TEST_F(AgentAgainstManagers, ValueChangedBetweenTwoGets)
{
    EXPECT_EQ(run("snmpget", "2c", OutletName).out, OutletName + QStringLiteral(" = STRING: \"Core switch\""));
    db.runStatement(QStringLiteral("UPDATE \"tb_Outlet\" SET \"OutletName\" = ? WHERE \"PDUGroup\" = '01' AND "
                                   "\"DeviceLevel\" = '02' AND \"OutletID\" = '03'"),
                    {QStringLiteral("Edge router")});
    EXPECT_EQ(run("snmpget", "1", OutletName).out, OutletName + QStringLiteral(" = STRING: \"Edge router\""));
    // Puts the name back, since other tests expect "Core switch" from the shared database.
    db.runStatement(QStringLiteral("UPDATE \"tb_Outlet\" SET \"OutletName\" = ? WHERE \"OutletID\" = '03'"),
                    {QStringLiteral("Core switch")});
}

TEST_F(AgentAgainstManagers, QueuedRequestsAreAnsweredOnePerTickToTheirOwnSenders)
{
    // Each socket is bound to a port the system chooses, so an answer sent to the wrong sender
    // would show up as the wrong text in the checks below.
    QUdpSocket a, b;
    ASSERT_TRUE(a.bind(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(b.bind(QHostAddress::LocalHost, 0));
    // BuildSNMPRequest gives the message as text in byte notation, which is turned into the bytes
    // of the datagram. Both results are dereferenced unchecked, so the arguments must be valid.
    const auto request = [](const QString &oid) {
        return *marlowin::ByteNotationToBytes(
            *marlowin::BuildSNMPRequest(QStringLiteral("0 - SNMPv1"), QStringLiteral("public"),
                                        QStringLiteral("0xA0 - GET"), QStringLiteral("5"), oid, QString()));
    };
    a.writeDatagram(request(PduLocation), QHostAddress::LocalHost, AgentPort);
    b.writeDatagram(request(OutletName), QHostAddress::LocalHost, AgentPort);
    // Both requests are sent before any answer is read, so the second can be waiting while the
    // first is handled.
    ASSERT_TRUE(waitFor([&] { return a.hasPendingDatagrams() && b.hasPendingDatagrams(); }));
    marlowin::VersionTypeFlags all;
    all.fill(true);
    const QNetworkDatagram toA = a.receiveDatagram();
    EXPECT_EQ(marlowin::DecodeSNMPMessage(toA.data(), true, all), QStringLiteral("Hall B"));
    EXPECT_NE(toA.senderPort(), AgentPort) << "answers leave from a responder's own port";
    EXPECT_EQ(marlowin::DecodeSNMPMessage(b.receiveDatagram().data(), true, all), QStringLiteral("Core switch"));
    // The bound is the highest index, not a count, hence <=. Every responder must be closed again
    // once the answers are out.
    for (int i = 0; i <= marlowin::MarlowinAgent::ResponderTopIndex; ++i)
        EXPECT_EQ(agent->responderState(i), platform::SocketClosed) << i;
}

// An installation whose role password is not the default keeps it only in the
// service's Config.ini, in the program folder above SNMP/; the agent's own
// file leaves UserPassword empty and logs in with it.
TEST_F(AgentAgainstManagers, EmptyUserPasswordLogsInWithTheRolePasswordOfConfigIni)
{
    // Roles belong to the whole PostgreSQL server, not to one database, so the name is built from
    // the database's own name to keep it apart from others.
    const QString role = database->name() + QStringLiteral("_cfgrole");
    // The semicolon and the blank must come through the INI file and the login unchanged.
    const QString password = QStringLiteral("Cfg-Only;Pw 7");
    ASSERT_EQ(dbtest::superuserExec(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(role, password)),
              QString());
    {
        // Table privileges are granted inside a single database, so this needs a connection to the
        // test database itself.
        QSqlDatabase grant = dbtest::openAsSuperuser(database->name());
        ASSERT_TRUE(grant.isOpen());
        QSqlQuery q(grant);
        EXPECT_TRUE(q.exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO \"%1\"").arg(role)))
            << q.lastError().text().toStdString();
        // Releases the statement before its connection is closed.
        q.finish();
        dbtest::close(grant);
    }

    struct Case {
        const char *what;
        QByteArray config; // Config.ini beside SNMP/; empty for none
        bool answers;
    };
    const Case cases[] = {
        {"role password in Config.ini",
         "[KVR]\r\nSetup=1\r\n[PostgreSQL]\r\nRolePassword=" + password.toLatin1() + "\r\n", true},
        // The default password is not the role's: every lookup fails.
        {"no Config.ini", QByteArray(), false},
    };
    // Port 31631, as the fixture's agent still holds AgentPort. Both cases can use it in turn
    // because each agent is destroyed at the end of its pass.
    constexpr quint16 OwnPort = AgentPort + 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir program;
        // The agent runs in this subfolder, which puts Config.ini one level above its own files. A
        // new program folder per case keeps the first case's Config.ini out of the second.
        const QString snmp = program.filePath(QStringLiteral("SNMP"));
        ASSERT_TRUE(QDir().mkpath(snmp));
        if (!c.config.isEmpty()) {
            ASSERT_TRUE(writeFile(program.filePath(QStringLiteral("Config.ini")), c.config));
        }
        ASSERT_TRUE(copyShippedFile(QStringLiteral("OIDToDBMapper.ini"), snmp));
        ASSERT_TRUE(writeFile(snmp + QStringLiteral("/SNMPSetting.ini"),
                              controlFile(OwnPort, "Service=1\r\n",
                                          "DatabaseName=" + database->name().toLatin1()
                                              + "\r\nUserName=" + role.toLatin1() + "\r\nUserPassword=\r\n")));
        marlowin::MarlowinAgent own(snmp, platform::systemClock());
        ASSERT_TRUE(own.start());
        ASSERT_TRUE(waitFor([&] { return own.listenerState() == platform::SocketOpen; }));
        const std::optional<Answer> answer = ask(OwnPort, PduLocation, QStringLiteral("public"), 5000);
        ASSERT_TRUE(answer);
        if (c.answers) {
            EXPECT_EQ(answer->errorStatus, 0);
            EXPECT_EQ(answer->value, QStringLiteral("Hall B"));
        } else {
            // A failed login looks to the manager like a missing value; the agent still listens
            // and answers.
            EXPECT_EQ(answer->errorStatus, 2);
        }
    }

    {
        // PostgreSQL refuses to drop a role that still holds privileges, so the grants have to go
        // before DROP ROLE.
        QSqlDatabase revoke = dbtest::openAsSuperuser(database->name());
        QSqlQuery q(revoke);
        q.exec(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM \"%1\"").arg(role));
        q.finish();
        dbtest::close(revoke);
    }
    EXPECT_EQ(dbtest::superuserExec(QStringLiteral("DROP ROLE \"%1\"").arg(role)), QString());
}
