// The agent program as the main program drives it: only through keys of
// SNMPSetting.ini. The tests run the built program from a scratch program
// folder; with no lookup mode every request is answered with noSuchName, so
// an answer shows that the listener is open.

#include "snmp_agent/mRWINI.h"
#include "tests/snmp_agent/AgentTestFolder.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <gtest/gtest.h>

using namespace agenttest;

namespace {

constexpr quint16 FirstPort = 31612;
constexpr quint16 SecondPort = 31613;
const QString Oid = QStringLiteral(".1.3.6.1.4.1.58217.2.1.0");

class AgentProgram : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QProcess agent;

    QString settingPath() const { return folder.filePath(QStringLiteral("SNMPSetting.ini")); }
    QString program() const { return folder.filePath(QStringLiteral("Marlowin")); }

    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(MARLOWIN_PROGRAM), program()));
        QFile::setPermissions(program(), QFile::permissions(QStringLiteral(MARLOWIN_PROGRAM)));
    }

    void TearDown() override
    {
        if (agent.state() != QProcess::NotRunning) {
            agent.kill();
            agent.waitForFinished(5000);
        }
    }

    void control(const QByteArray &application, quint16 port = FirstPort)
    {
        QByteArray file = controlFile(port, application, QByteArray(), "010000");
        file.replace("Mode=Voltmere", "Mode=0");
        ASSERT_TRUE(writeFile(settingPath(), file));
    }
    void set(const char *section, const char *key, const char *value)
    {
        marlowin::WriteINI(QString::fromLatin1(section), QString::fromLatin1(key), QString::fromLatin1(value),
                           settingPath());
    }
    QString get(const char *key) const
    {
        return marlowin::ReadINI(QStringLiteral("Application"), QString::fromLatin1(key), settingPath());
    }
    bool keyBecomes(const char *key, const char *value)
    {
        return waitFor([&] { return get(key) == QString::fromLatin1(value); });
    }

    void startAgent()
    {
        agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        agent.start(program(), {});
        ASSERT_TRUE(agent.waitForStarted(10000));
    }

    // An answer within a generous time shows an open listener; the short
    // wait for none is only a check that none came, never a time-out test.
    bool answers(quint16 port, const QString &community = QStringLiteral("public"))
    {
        return ask(port, Oid, community, 5000).has_value();
    }
    bool silent(quint16 port, const QString &community = QStringLiteral("public"))
    {
        return !ask(port, Oid, community, 400).has_value();
    }
};

} // namespace

TEST_F(AgentProgram, ServiceOpensAndClosesTheListener)
{
    control("Service=0\r\nStatus=5\r\n");
    startAgent();
    EXPECT_TRUE(keyBecomes("Status", "0"));
    EXPECT_TRUE(silent(FirstPort));

    set("Application", "Service", "1");
    EXPECT_TRUE(keyBecomes("Status", "1"));
    const auto answer = ask(FirstPort, Oid, QStringLiteral("public"), 5000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->errorStatus, 2) << "noSuchName without a lookup mode";
    // The PC's own address: its first IPv4 address beside loopback, or
    // loopback where the machine has no other (a private network namespace).
    QStringList own;
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            own << a.toString();
    }
    if (own.isEmpty())
        EXPECT_EQ(get("ServerIP"), QStringLiteral("127.0.0.1"));
    else
        EXPECT_TRUE(own.contains(get("ServerIP")))
            << get("ServerIP").toStdString() << " is not one of " << own.join(' ').toStdString();

    set("Application", "Service", "0");
    EXPECT_TRUE(keyBecomes("Status", "0"));
    EXPECT_TRUE(silent(FirstPort));

    // Any value but 1 stops, and the agent writes its own "0" back.
    set("Application", "Service", "1");
    EXPECT_TRUE(keyBecomes("Status", "1"));
    set("Application", "Service", "5");
    EXPECT_TRUE(keyBecomes("Service", "0"));
    EXPECT_TRUE(keyBecomes("Status", "0"));
}

TEST_F(AgentProgram, AutoServiceStartsTheListenerAfterItsTicks)
{
    control("Service=0\r\nAutoService=2\r\n");
    startAgent();
    EXPECT_TRUE(keyBecomes("Service", "1"));
    EXPECT_TRUE(keyBecomes("Status", "1"));
    EXPECT_TRUE(answers(FirstPort));
}

TEST_F(AgentProgram, PortAndCommunityChangeTakeEffectAtTheNextStart)
{
    control("Service=1\r\n");
    startAgent();
    ASSERT_TRUE(keyBecomes("Status", "1"));
    ASSERT_TRUE(answers(FirstPort));

    // What the main program does when its SNMP port or community changes.
    set("Settings", "Port", QByteArray::number(SecondPort).constData());
    set("Settings", "Community", "s3cret");
    set("Application", "Service", "0");
    EXPECT_TRUE(keyBecomes("Status", "0"));
    set("Application", "Service", "1");
    EXPECT_TRUE(keyBecomes("Status", "1"));

    EXPECT_TRUE(answers(SecondPort, QStringLiteral("s3cret")));
    EXPECT_TRUE(silent(SecondPort, QStringLiteral("public")));
    EXPECT_TRUE(silent(FirstPort, QStringLiteral("s3cret")));
}

TEST_F(AgentProgram, CloseEndsTheProcessAndReportsStatusZero)
{
    control("Service=1\r\nShow=1\r\n");
    startAgent();
    ASSERT_TRUE(keyBecomes("Status", "1"));

    // Close other than 0 or 1 holds the agent as it is.
    set("Application", "Close", "2");
    set("Application", "Service", "0");
    EXPECT_TRUE(answers(FirstPort));
    EXPECT_EQ(agent.state(), QProcess::Running);

    set("Application", "Close", "1");
    ASSERT_TRUE(agent.waitForFinished(20000));
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.exitCode(), 0);
    EXPECT_EQ(get("Status"), QStringLiteral("0"));
    EXPECT_EQ(get("Show"), QStringLiteral("0"));
    EXPECT_TRUE(silent(FirstPort));
}

TEST_F(AgentProgram, SecondInstanceEndsAndLeavesTheFirstRunning)
{
    control("Service=1\r\n");
    startAgent();
    ASSERT_TRUE(keyBecomes("Status", "1"));

    QProcess second;
    second.start(program(), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(agent.state(), QProcess::Running);
    EXPECT_TRUE(answers(FirstPort));
    EXPECT_EQ(get("Status"), QStringLiteral("1"));
}

TEST_F(AgentProgram, TerminationSignalClosesTheAgent)
{
    control("Service=1\r\n");
    startAgent();
    ASSERT_TRUE(keyBecomes("Status", "1"));
    agent.terminate();
    ASSERT_TRUE(agent.waitForFinished(20000));
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(get("Status"), QStringLiteral("0"));
}
