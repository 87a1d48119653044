// The agent's work per answer (the tick taking a queued request to its answer
// sent), for a value read from the service database and for a constant, side
// by side with Debian's snmpd on another loopback port (pass_persist with a
// small script, and override), whose latency with one request outstanding is
// the anchor. Also the agent's requests per second at ResTimeout 1 and its
// end-to-end latency at the default ResTimeout.
//
// Needs the test database (CORVANTIS_DB_*) and snmpd; run it alone in a
// network namespace: scripts/bench-snmp-agent does both.

#include "database/core/SchemaTables.h"
#include "database/uctlADO.h"
#include "platform/Clock.h"
#include "snmp_agent/MarlowinAgent.h"
#include "snmp_codec/MessageDecoder.h"
#include "snmp_codec/mGeneralConvertion.h"
#include "tests/support/DbTestEnv.h"
#include "tests/support/ServiceDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

// Both ports lie above 1023, so neither server needs root to bind its own, and they differ so that
// both can listen on loopback at once.
constexpr quint16 AgentPort = 31698;
constexpr quint16 SnmpdPort = 31699;
// These strings are built in the order they stand, so E must stay above the four that append to
// it.
const QString E = QStringLiteral(".1.3.6.1.4.1.58217");
const QString DatabaseOid = E + QStringLiteral(".2.10.1.1.2.4");
const QString ConstantOid = E + QStringLiteral(".2.1.0");
const QString PassPersistOid = E + QStringLiteral(".9.1.0");
const QString OverrideOid = E + QStringLiteral(".8.1.0");

// The requests for the agent and for snmpd come from this one builder, so the two are asked in the
// same form and only the OID differs.
QByteArray request(const QString &oid)
{
    return *marlowin::ByteNotationToBytes(
        *marlowin::BuildSNMPRequest(QStringLiteral("1 - SNMPv2c"), QStringLiteral("public"),
                                    QStringLiteral("0xA0 - GET"), QStringLiteral("9"), oid, QString()));
}

// Truncating lets writeControl replace an earlier file. The destructor of f closes and flushes it,
// so the content is complete before a process that reads it is started.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
}

// Everything the figures share: the database, the agent's folder, the agent
// core and snmpd.
struct Rig {
    // The database and the folder are declared ahead of the agent that works from them, so they
    // are destroyed after it.
    std::unique_ptr<dbtest::ServiceDatabase> database;
    QTemporaryDir folder;
    std::unique_ptr<marlowin::MarlowinAgent> agent;
    QProcess snmpd;
    // Empty while the rig can be used. Each benchmark looks here first and skips with this text
    // otherwise.
    QString error;

    Rig()
    {
        database = std::make_unique<dbtest::ServiceDatabase>(QStringLiteral("snmpbench"));
        if (!database->ok()) {
            error = QStringLiteral("no database: ") + database->error();
            return;
        }
        // Location is the text the database_value benchmark expects back, so the two have to
        // change together.
        database->insertRow(QStringLiteral("tb_PDU"),
                            {{"PDUGroup", "01"}, {"DeviceLevel", "02"}, {"Location", "Hall B"}});

        QFile::copy(QStringLiteral(MARLOWIN_SHIPPED_DIR "/OIDToDBMapper.ini"),
                    folder.filePath(QStringLiteral("OIDToDBMapper.ini")));
        writeControl(1000);

        // pass_persist keeps one script process running and talks to it over standard input and
        // output: PING must bring PONG, and a get is answered by three lines, the OID, the type
        // and the value. The value equals the Location above, so both servers return the same
        // text.
        writeFile(folder.filePath(QStringLiteral("pp.sh")),
                  "#!/bin/sh\nwhile read -r cmd; do\n  case \"$cmd\" in\n    PING) echo PONG ;;\n"
                  "    get) read -r oid; echo \"$oid\"; echo string; echo \"Hall B\" ;;\n"
                  "    getnext) read -r oid; echo NONE ;;\n    set) read -r oid; read -r v; echo not-writable ;;\n"
                  "    *) exit 0 ;;\n  esac\ndone\n");
        // snmpd executes the script itself, and writeFile leaves it without the execute
        // permission.
        QFile::setPermissions(folder.filePath(QStringLiteral("pp.sh")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The override line gives snmpd a constant with the text the agent's constant benchmark
        // expects, so that pair also compares equal values.
        writeFile(folder.filePath(QStringLiteral("snmpd.conf")),
                  QStringLiteral("agentaddress udp:127.0.0.1:%1\nrocommunity public 127.0.0.1\n"
                                 "override %2 octet_str \"Corvantis PDU monitoring\"\npass_persist %3 %4\n")
                      .arg(SnmpdPort)
                      .arg(OverrideOid, E + QStringLiteral(".9"), folder.filePath(QStringLiteral("pp.sh")))
                      .toLatin1());
        // With -f snmpd stays in the foreground, so it remains the process that the destructor
        // terminates. -C with -c reads only the configuration written above, and the empty -m
        // loads no MIB files.
        snmpd.start(QStringLiteral("/usr/sbin/snmpd"),
                    {QStringLiteral("-f"), QStringLiteral("-Lf"), QStringLiteral("/dev/null"), QStringLiteral("-C"),
                     QStringLiteral("-c"), folder.filePath(QStringLiteral("snmpd.conf")), QStringLiteral("-M"),
                     folder.path(), QStringLiteral("-m"), QString()});
        // This only tells that the process was launched, not that its port is open. The unmeasured
        // requests in snmpdLatency cover that gap.
        if (!snmpd.waitForStarted(10000))
            error = QStringLiteral("snmpd did not start");
    }

    // The database name and the password go in through one arg call, which replaces both marks in
    // a single pass. With two calls a name containing "%4" would have the password put into it.
    void writeControl(int resTimeout)
    {
        writeFile(folder.filePath(QStringLiteral("SNMPSetting.ini")),
                  QStringLiteral("[Application]\r\nService=1\r\nResTimeout=%1\r\n[Settings]\r\nCommunity=public\r\n"
                                 "Port=%2\r\nVersion=101000\r\nRequest=010000\r\nSWVersion=101000\r\n"
                                 "SWRequest=010000\r\n[Mode]\r\nMode=Voltmere\r\n[Voltmere_DBConnect]\r\n"
                                 "DatabaseName=%3\r\nUserName=postgres\r\nUserPassword=%4\r\n")
                      .arg(resTimeout)
                      .arg(AgentPort)
                      .arg(database->name(), dbtest::superuserPassword())
                      .toLatin1());
    }

    // A fresh agent core with the given supervisor interval, listening.
    void startAgent(int resTimeout)
    {
        // The old agent is destroyed first, so that two never compete for AgentPort, and the file
        // is written before the new one is constructed on the folder.
        agent.reset();
        writeControl(resTimeout);
        agent = std::make_unique<marlowin::MarlowinAgent>(folder.path(), platform::systemClock());
        agent->start();
        QElapsedTimer t;
        t.start();
        // The agent lives in this thread, so events have to run here while it gets its listener
        // up. The wait ends after ten seconds in either case.
        while (agent->settings().ListenerRunning == 0 && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // snmpd is given five seconds to end before the members go. Its QProcess is destroyed ahead of
    // the folder, so the configuration and the script are removed last.
    ~Rig()
    {
        agent.reset();
        snmpd.terminate();
        snmpd.waitForFinished(5000);
    }
};

// The benchmarks are registered before main runs and cannot be handed the rig, so they reach it
// here. It cannot be a static object itself, because its process and agent need the
// QCoreApplication. Null outside the run.
Rig *rig = nullptr;

// Sorts the caller's samples in place. With 5000 samples p50 is the one at index 2500 and p99 the
// one at 4950; with five they are at 2 and 4, so p99 is then the slowest.
void reportPercentiles(benchmark::State &state, std::vector<double> &us)
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// From the tick taking the queued request to its answer handed to the
// system; the answer is read back outside the measured time.
void agentWorkPerAnswer(benchmark::State &state, const QString &oid, const QString &expected)
{
    if (!rig->error.isEmpty()) {
        state.SkipWithError(rig->error.toStdString().c_str());
        return;
    }
    // Nothing in the loop below runs this thread's event loop, since waitForReadyRead only waits
    // on its own socket. So no timer of this thread can take the queued request before the
    // measured call does.
    rig->startAgent(1000);
    QUdpSocket client;
    // Port 0 lets the system pick a free one; localPort then tells the agent where to send the
    // answer.
    client.bind(QHostAddress::LocalHost, 0);
    const QByteArray bytes = request(oid);
    marlowin::VersionTypeFlags all;
    all.fill(true);
    std::vector<double> us;
    for (auto _ : state) {
        // The request is put in by a direct call, which keeps its way through a socket out of the
        // measured time.
        rig->agent->DatagramArrival(bytes, QHostAddress::LocalHost, client.localPort());
        const auto begin = std::chrono::steady_clock::now();
        rig->agent->answerNextQueued();
        const auto end = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(end - begin).count();
        // Under UseManualTime only the seconds given here count. The percentiles use microseconds:
        // 0.00005 becomes 50.
        state.SetIterationTime(elapsed);
        us.push_back(elapsed * 1e6);
        // Reading each answer also leaves the socket empty, so the next round cannot take an old
        // answer for its own.
        if (!client.waitForReadyRead(2000)
            || marlowin::DecodeSNMPMessage(client.receiveDatagram().data(), true, all) != expected) {
            state.SkipWithError("wrong or missing answer");
            break;
        }
    }
    reportPercentiles(state, us);
}

// One request outstanding at a time, from send to answer read.
void snmpdLatency(benchmark::State &state, const QString &oid)
{
    if (!rig->error.isEmpty()) {
        state.SkipWithError(rig->error.toStdString().c_str());
        return;
    }
    QUdpSocket client;
    client.bind(QHostAddress::LocalHost, 0);
    const QByteArray bytes = request(oid);
    // snmpd starts its pass_persist script at the first request.
    for (int i = 0; i < 50; ++i) {
        // A request without an answer is no error here and costs three seconds at most, so these
        // rounds also bridge the time until snmpd listens.
        client.writeDatagram(bytes, QHostAddress::LocalHost, SnmpdPort);
        if (client.waitForReadyRead(3000))
            client.receiveDatagram();
    }
    std::vector<double> us;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        client.writeDatagram(bytes, QHostAddress::LocalHost, SnmpdPort);
        // A timeout ends the run, because an answer coming late would be counted for the next
        // request.
        if (!client.waitForReadyRead(3000)) {
            state.SkipWithError("snmpd did not answer");
            break;
        }
        client.receiveDatagram();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(elapsed);
        us.push_back(elapsed * 1e6);
    }
    reportPercentiles(state, us);
}

// Requests one after another against the running agent with its timers:
// each waits for its answer before the next goes out.
void agentEndToEnd(benchmark::State &state, int resTimeout)
{
    if (!rig->error.isEmpty()) {
        state.SkipWithError(rig->error.toStdString().c_str());
        return;
    }
    rig->startAgent(resTimeout);
    QUdpSocket client;
    client.bind(QHostAddress::LocalHost, 0);
    const QByteArray bytes = request(DatabaseOid);
    std::vector<double> us;
    for (auto _ : state) {
        // Both connections have this round's loop as receiver or context and vanish with it, so a
        // timeout left over from one round cannot quit the loop of a later one.
        QEventLoop loop;
        QObject::connect(&client, &QUdpSocket::readyRead, &loop, &QEventLoop::quit);
        // The limit grows with the interval: 1 gives 5010 ms and 1000 gives 15000 ms.
        QTimer::singleShot(10 * resTimeout + 5000, &loop, &QEventLoop::quit);
        const auto begin = std::chrono::steady_clock::now();
        client.writeDatagram(bytes, QHostAddress::LocalHost, AgentPort);
        // Client and agent share this thread, so this loop both drives the agent and waits for its
        // answer.
        loop.exec();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // The answer and the timeout end the loop alike; only a pending datagram tells them apart.
        if (!client.hasPendingDatagrams()) {
            state.SkipWithError("no answer");
            break;
        }
        client.receiveDatagram();
        state.SetIterationTime(elapsed);
        us.push_back(elapsed * 1e6);
    }
    // The rate divides by the summed manual times: 2000 answers in 4 seconds give 500.
    state.counters["requests_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    reportPercentiles(state, us);
}

} // namespace

// The functions report their own times, so each registration needs UseManualTime. Benchmarks run
// in the order registered, which puts each agent figure next to its snmpd anchor.
BENCHMARK_CAPTURE(agentWorkPerAnswer, database_value, DatabaseOid, QStringLiteral("Hall B"))
    ->UseManualTime()
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(snmpdLatency, pass_persist, PassPersistOid)
    ->UseManualTime()
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(agentWorkPerAnswer, constant, ConstantOid, QStringLiteral("Corvantis PDU monitoring"))
    ->UseManualTime()
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(snmpdLatency, override, OverrideOid)
    ->UseManualTime()
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(agentEndToEnd, res_timeout_1, 1)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(agentEndToEnd, res_timeout_default, 1000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must exist before the rig, which uses processes, sockets and timers, and as the earlier
    // local it also outlives it.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Built after Initialize has handled the command line, so that asking for help starts no
    // database or snmpd.
    Rig r;
    rig = &r;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rig = nullptr;
    return 0;
}
