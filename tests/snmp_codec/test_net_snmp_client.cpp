// The request processor against a real manager: Debian's net-snmp tools send
// their requests to a loopback socket served by this test's event loop, and
// what the tools print shows that they understood the answers.

#include "snmp_codec/RequestProcessor.h"
#include "tests/support/NetSnmpTool.h"

#include <QEventLoop>
#include <QNetworkDatagram>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace marlowin;
using nettest::runNetSnmpTool;
using nettest::ToolRun;

namespace {

// The community used by both sides unless a test changes one of them.
const QString Community = QStringLiteral("public");
const QString ShortOid = QStringLiteral(".1.3.6.1.4.1.58217.2.10.1.3.0");
const QString LongOid = QStringLiteral(".1.3.6.1.4.1.58217.2.5.0");
// The lookup does not know this OID, so it stands for a name without a value.
const QString NoValueOid = QStringLiteral(".1.3.6.1.4.1.58217.3.1");
// 203 characters, so the length takes the form 81 CB. The different ending reveals a value that
// was cut short.
const QString LongValue = QString(200, QLatin1Char('L')) + QStringLiteral("end");

} // namespace

namespace {

// An agent on a loopback port that answers through the processor, with a
// lookup that knows two OIDs.
class NetSnmpClient : public ::testing::Test {
protected:
    QUdpSocket agent;
    // Handed to the tool as its home, so that settings of the user running the test cannot change
    // the output.
    QTemporaryDir home;
    // One entry per lookup, as type and OID. An empty list proves that a request was refused
    // before the lookup.
    QStringList asked;
    // The agent's side of the comparison, read anew for each datagram, so a test may change it
    // before it runs a tool.
    QString agentCommunity = Community;
    // Counts what arrives, including refused requests, to tell a refusal from a datagram that
    // never came.
    int datagrams = 0;

    // Port 0 lets the system pick a free port, so parallel runs do not collide; run() reads the
    // chosen port back. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("snmpget")).isEmpty())
            << "net-snmp's snmpget is missing: run scripts/setup";
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(agent.bind(QHostAddress(QHostAddress::LocalHost), 0));
        QObject::connect(&agent, &QUdpSocket::readyRead, [this] { serve(); });
    }

    // Answers everything that is waiting. The loop matters because one readyRead may stand for
    // several datagrams, and the signal is not repeated for those left unread.
    void serve()
    {
        while (agent.hasPendingDatagrams()) {
            const QNetworkDatagram request = agent.receiveDatagram();
            ++datagrams;
            RequestTypeFlags flags;
            flags.fill(false);
            // GET and GETNEXT are all the tools used here send; the other request types stay off.
            flags[FlagGet] = flags[FlagGetNext] = true;
            const QByteArray answer = ProcessSNMPRequest(request.data(), agentCommunity, flags,
                                                         [this](const QString &oid, const QString &type) {
                                                             asked << type + QLatin1Char(' ') + oid;
                                                             if (oid == ShortOid)
                                                                 return QStringLiteral("230");
                                                             if (oid == LongOid)
                                                                 return LongValue;
                                                             return NoOIDValue;
                                                         });
            // An empty answer means refused. Nothing is sent then, and the tool runs into its
            // time-out.
            if (!answer.isEmpty())
                agent.writeDatagram(answer, request.senderAddress(), request.senderPort());
        }
    }

    // Runs one tool with a short time-out and no retry, numeric OIDs and no
    // MIB or configuration of the machine, while this loop serves the agent.
    ToolRun run(const QString &tool, const QString &version, const QString &community, const QString &oid)
    {
        const QString target = QStringLiteral("127.0.0.1:%1").arg(agent.localPort());
        // The agent lives in the calling thread, so the helper has to keep the event loop running
        // while it waits; a blocking wait would end in a time-out. Having no retry also makes one
        // run equal one datagram, which the wrong-community test counts on.
        return runNetSnmpTool(tool,
                              {QStringLiteral("-v"), version, QStringLiteral("-c"), community, QStringLiteral("-t"),
                               QStringLiteral("0.5"), QStringLiteral("-r"), QStringLiteral("0"), QStringLiteral("-On"),
                               target, oid},
                              home.path());
    }
};

} // namespace

TEST_F(NetSnmpClient, GetAndGetNextInBothVersions)
{
    // The agent does not walk, so GETNEXT must return the requested OID with its own value, just
    // as GET does.
    const struct {
        const char *tool;
        const char *version;
        const char *type;
    } cases[] = {
        {"snmpget", "1", "GET"},
        {"snmpget", "2c", "GET"},
        {"snmpgetnext", "1", "GETNEXT"},
        {"snmpgetnext", "2c", "GETNEXT"},
    };
    for (const auto &c : cases) {
        // The rows share one fixture, so lookups of the previous row have to go before the exact
        // comparison below.
        asked.clear();
        const ToolRun r = run(QString::fromLatin1(c.tool), QString::fromLatin1(c.version), Community, ShortOid);
        EXPECT_EQ(r.exitCode, 0) << c.tool << " -v" << c.version << ": " << r.out.toStdString();
        // The quotes and the STRING type show that the number travels as text in an OCTET STRING,
        // not as an integer.
        EXPECT_EQ(r.out, ShortOid + QStringLiteral(" = STRING: \"230\"")) << c.tool << " -v" << c.version;
        EXPECT_EQ(asked, QStringList{QString::fromLatin1(c.type) + QLatin1Char(' ') + ShortOid});
    }
}

// The value's 203 bytes push the binding, list, PDU and message lengths past 127 as well, so a
// wrong length at one level would keep the tool from printing the value.
TEST_F(NetSnmpClient, ValueLongerThan127Bytes)
{
    for (const char *version : {"1", "2c"}) {
        const ToolRun r = run(QStringLiteral("snmpget"), QString::fromLatin1(version), Community, LongOid);
        EXPECT_EQ(r.exitCode, 0) << version << ": " << r.out.toStdString();
        EXPECT_EQ(r.out, LongOid + QStringLiteral(" = STRING: \"") + LongValue + QLatin1Char('"')) << version;
    }
}

TEST_F(NetSnmpClient, LongCommunity)
{
    // 150 characters need the length form 81 96, both when the request is read and when the
    // community is repeated in the answer.
    agentCommunity = QString(150, QLatin1Char('k'));
    const ToolRun r = run(QStringLiteral("snmpget"), QStringLiteral("2c"), agentCommunity, ShortOid);
    EXPECT_EQ(r.out, ShortOid + QStringLiteral(" = STRING: \"230\""));
}

TEST_F(NetSnmpClient, WrongCommunityIsNotAnswered)
{
    for (const char *version : {"1", "2c"}) {
        // The counter runs on across both versions, so the check needs the value before this run.
        const int before = datagrams;
        const ToolRun r =
            run(QStringLiteral("snmpget"), QString::fromLatin1(version), QStringLiteral("private"), ShortOid);
        EXPECT_NE(r.exitCode, 0) << version;
        EXPECT_TRUE(r.out.isEmpty()) << version;
        EXPECT_TRUE(r.err.contains(QStringLiteral("Timeout: No Response from 127.0.0.1:%1.").arg(agent.localPort())))
            << version << ": " << r.err.toStdString();
        // Without this, a lost datagram would produce the same time-out and pass as a refusal.
        EXPECT_EQ(datagrams, before + 1) << "the request reached the agent";
    }
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(NetSnmpClient, OidWithoutValueIsNoSuchName)
{
    // Version 2c gets the same error-status as version 1, not a special value inside the binding.
    for (const char *version : {"1", "2c"}) {
        const ToolRun r = run(QStringLiteral("snmpget"), QString::fromLatin1(version), Community, NoValueOid);
        EXPECT_NE(r.exitCode, 0) << version;
        // Both streams are searched together, so it does not matter which one the tool writes its
        // error to.
        const QString all = r.out + QLatin1Char('\n') + r.err;
        EXPECT_TRUE(all.contains(QStringLiteral("(noSuchName)"))) << version << ": " << all.toStdString();
        // The error-index points at the one binding, so the tool names it.
        EXPECT_TRUE(all.contains(QStringLiteral("Failed object: ") + NoValueOid))
            << version << ": " << all.toStdString();
    }
}
