// scripts/pgcluster: free ports lie outside the kernel's range for outgoing
// connections, a start on a port it chose that cannot bind moves to another,
// and a port the caller gave is never changed.

#include "tests/support/DbTestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ScriptRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ScriptRun pgcluster(const QStringList &arguments,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PGCLUSTER_SCRIPT), arguments);
    ScriptRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("pgcluster did not finish");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

std::pair<int, int> outgoingPortRange()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!file.open(QIODevice::ReadOnly))
        return {32768, 60999};
    const QStringList bounds = QString::fromLatin1(file.readAll()).simplified().split(QLatin1Char(' '));
    return {bounds.value(0).toInt(), bounds.value(1).toInt()};
}

int freePort()
{
    const ScriptRun run = pgcluster({QStringLiteral("free-port")});
    return run.exitCode == 0 ? run.out.trimmed().toInt() : 0;
}

// Holds a loopback port the way a client socket does: bound, not listening,
// without address sharing, so that a connection attempt finds nobody there
// but a server's bind fails.
class HeldPort {
public:
    explicit HeldPort(int port)
    {
        m_bound = m_socket.bind(QHostAddress::LocalHost, quint16(port), QAbstractSocket::DontShareAddress);
    }
    bool bound() const { return m_bound; }

private:
    QTcpSocket m_socket;
    bool m_bound = false;
};

TEST(PgclusterPorts, FreePortsLieOutsideTheKernelsRangeForOutgoingConnections)
{
    const auto [low, high] = outgoingPortRange();
    if (low <= 10000 && high >= 65535)
        GTEST_SKIP() << "the kernel hands out every port to outgoing connections";
    for (int i = 0; i < 20; ++i) {
        const int port = freePort();
        ASSERT_GE(port, 10000);
        ASSERT_LE(port, 65535);
        EXPECT_TRUE(port < low || port > high) << port << " lies in " << low << "-" << high;
    }
}

class PgclusterStart : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        ASSERT_TRUE(m_root.isValid());
        // The cluster belongs to the user "postgres" when the tests run as root.
        QFile::setPermissions(m_root.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    void TearDown() override
    {
        if (m_root.isValid())
            pgcluster({QStringLiteral("stop"), cluster()});
    }

    QString cluster() const { return m_root.filePath(QStringLiteral("pg")); }

    // The environment with a stand-in shuf first on PATH that offers the
    // given ports in this order, each call one fewer (a port once offered is
    // not offered again), so that the test knows which port the script tries
    // at each start.
    QProcessEnvironment offering(const QList<int> &ports)
    {
        const QString bin = m_root.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile list(bin + QStringLiteral("/ports"));
        EXPECT_TRUE(list.open(QIODevice::WriteOnly));
        for (int port : ports)
            list.write(QByteArray::number(port) + "\n");
        list.close();
        QFile shuf(bin + QStringLiteral("/shuf"));
        EXPECT_TRUE(shuf.open(QIODevice::WriteOnly));
        shuf.write(
            "#!/bin/sh\ncat >/dev/null\ncat \"$(dirname \"$0\")/ports\"\nsed -i 1d \"$(dirname \"$0\")/ports\"\n");
        shuf.close();
        shuf.setPermissions(shuf.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        return environment;
    }

    static int exportedPort(const QString &out)
    {
        static const QRegularExpression line(QStringLiteral("^export CORVANTIS_DB_PORT=(\\d+)$"),
                                             QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(out);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }

    QTemporaryDir m_root;
};

TEST_F(PgclusterStart, APortItChoseThatIsTakenGivesWayToAnother)
{
    const int taken = freePort();
    const int other = freePort();
    ASSERT_NE(taken, 0);
    ASSERT_NE(other, 0);
    ASSERT_NE(taken, other);
    HeldPort hold(taken);
    ASSERT_TRUE(hold.bound());

    const ScriptRun run = pgcluster({QStringLiteral("start"), cluster()}, offering({taken, other}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(exportedPort(run.out), other);
    EXPECT_TRUE(run.err.contains(QStringLiteral("port %1 was taken").arg(taken))) << run.err.toStdString();
}

TEST_F(PgclusterStart, APortTheCallerGaveIsNeverChanged)
{
    const int taken = freePort();
    ASSERT_NE(taken, 0);
    HeldPort hold(taken);
    ASSERT_TRUE(hold.bound());

    const ScriptRun run = pgcluster({QStringLiteral("start"), cluster(), QString::number(taken)});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(exportedPort(run.out), 0) << run.out.toStdString();
}

} // namespace
