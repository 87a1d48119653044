// The database server stopped and started again under a running agent: the
// lookup's connection is opened again and answers resume without a restart
// of the agent. The test stops its own private cluster, never a shared one.

#include "database/uctlADO.h"
#include "platform/Clock.h"
#include "platform/SocketControl.h"
#include "snmp_agent/MarlowinAgent.h"
#include "tests/snmp_agent/AgentTestFolder.h"
#include "tests/support/DbTestEnv.h"
#include "tests/support/ServiceDatabase.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace agenttest;

namespace {

constexpr quint16 AgentPort = 31614;
const QString Oid = QStringLiteral(".1.3.6.1.4.1.58217.2.10.1.5");

// Runs a command, as the cluster's owner when this is root (initdb and the
// server refuse to run as root).
int runAsClusterOwner(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    // The "--" ends runuser's own options, so that switches such as -D reach the program. The
    // result is the exit code, or -1 when the program does not start or runs beyond 120 seconds.
    QProcess p;
    if (::getuid() == 0)
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program}
                    + arguments);
    else
        p.start(program, arguments);
    if (!p.waitForFinished(120000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode();
}

// Gives each test its own server, started by a script that prints the connection settings as shell
// exports, and the means to stop and start that server in mid-test.
class AgentDatabaseRestart : public ::testing::Test {
protected:
    QTemporaryDir cluster;
    QTemporaryDir folder;
    QString port;

    void SetUp() override
    {
        ASSERT_TRUE(cluster.isValid());
        // A QTemporaryDir is open to its owner only. When root runs the test, the server runs as
        // another user, who needs these rights to reach the data folder inside.
        QFile::setPermissions(cluster.path(), QFile::permissions(cluster.path()) | QFile::ExeOther | QFile::ReadOther);
        QProcess start;
        start.start(QStringLiteral(PGCLUSTER_SCRIPT), {QStringLiteral("start"), cluster.filePath("pg")});
        ASSERT_TRUE(start.waitForFinished(120000));
        ASSERT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
        // The private cluster takes the place of any shared one for this
        // process.
        for (const QByteArray &line : start.readAllStandardOutput().split('\n')) {
            if (!line.startsWith("export "))
                continue;
            // Skips the 7 characters of "export " and splits at the first equals sign, so "export
            // A=b=c" sets A to "b=c". The value is taken as printed, without any shell unquoting.
            const QByteArray assignment = line.mid(7);
            const qsizetype eq = assignment.indexOf('=');
            qputenv(assignment.left(eq).constData(), assignment.mid(eq + 1));
        }
        // Kept so that the server can be started again on the same port, the one the agent goes on
        // using.
        port = qEnvironmentVariable("CORVANTIS_DB_PORT");
    }

    void TearDown() override
    {
        // GoogleTest calls this even when SetUp failed, and before the members are destroyed, so
        // the server is stopped before its folder is removed.
        QProcess::execute(QStringLiteral(PGCLUSTER_SCRIPT), {QStringLiteral("stop"), cluster.filePath("pg")});
    }

    int pgctl(const QStringList &arguments)
    {
        // With -w, pg_ctl returns only once the server is up or down, waiting at most 60 seconds.
        // That is less than the 120 seconds allowed above, so pg_ctl can report its own timeout.
        return runAsClusterOwner(qEnvironmentVariable("CORVANTIS_PG_BINDIR") + QStringLiteral("/pg_ctl"),
                                 QStringList{QStringLiteral("-D"), qEnvironmentVariable("CORVANTIS_PG_DATA"),
                                             QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60")}
                                     + arguments);
    }
};

} // namespace

TEST_F(AgentDatabaseRestart, AnswersResumeWhenTheServerIsBack)
{
    auto database = std::make_unique<dbtest::ServiceDatabase>(QStringLiteral("snmprestart"));
    ASSERT_TRUE(database->ok()) << database->error().toStdString();
    {
        // Puts a known value into the row that the requests will read. The block ends this
        // connection before the agent opens its own.
        corvantis::uctlADO db;
        db.toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), database->name());
        db.runStatement(QStringLiteral("UPDATE \"tb_IPDongle\" SET \"DeviceIPAddress\" = ? WHERE \"PDUGroup\" = '01'"),
                        {QStringLiteral("192.0.2.40")});
    }
    ASSERT_TRUE(copyShippedFile(QStringLiteral("OIDToDBMapper.ini"), folder.path()));
    ASSERT_TRUE(
        writeFile(folder.filePath(QStringLiteral("SNMPSetting.ini")),
                  controlFile(AgentPort, "Service=1\r\n",
                              "DatabaseName=" + database->name().toLatin1() + "\r\nUserName=postgres\r\nUserPassword="
                                  + dbtest::superuserPassword().toLatin1() + "\r\n")));
    marlowin::MarlowinAgent agent(folder.path(), platform::systemClock());
    ASSERT_TRUE(agent.start());
    // The listener may open some time after start returns, so a request sent at once could be
    // lost.
    ASSERT_TRUE(waitFor([&] { return agent.listenerState() == platform::SocketOpen; }));

    // A good answer before the stop proves that the lookup had a working connection to lose.
    auto answer = ask(AgentPort, Oid);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, QStringLiteral("192.0.2.40"));

    // The fast mode cuts off connected clients; a smart stop would wait for the agent's open
    // connection to end.
    ASSERT_EQ(pgctl({QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("stop")}), 0);
    // Without the server the request is still answered, with noSuchName.
    answer = ask(AgentPort, Oid, QStringLiteral("public"), 20000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->errorStatus, 2);

    // The folder above the data folder holds both the server's log and its Unix socket.
    const QString socketFolder = QFileInfo(qEnvironmentVariable("CORVANTIS_PG_DATA")).absolutePath();
    // Everything after -o is one string that pg_ctl hands to the server. The port must be the old
    // one, or the agent would never find the server again.
    ASSERT_EQ(pgctl({QStringLiteral("-l"), socketFolder + QStringLiteral("/server.log"), QStringLiteral("-o"),
                     QStringLiteral("-p %1 -h 127.0.0.1 -k %2 -c fsync=off").arg(port, socketFolder),
                     QStringLiteral("start")}),
              0);
    // Asked repeatedly, since the first requests after the restart may still meet the broken
    // connection; what counts is that the old value returns with the same agent running.
    EXPECT_TRUE(waitFor([&] {
        const auto again = ask(AgentPort, Oid);
        return again && again->value == QStringLiteral("192.0.2.40");
    }));
    database.reset();
}
