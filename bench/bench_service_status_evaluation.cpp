// Evaluating one status reply (69 bytes) or sensor status reply (87 bytes)
// of a known PDU into its changed columns, without and with the database
// write. Each case alternates between two replies that differ in the named
// readings, so every evaluated reply changes exactly those; "unchanged"
// evaluates the same reply over and over. Reports the statements each reply
// costs on the server (goal: one per changed row, none when nothing changed).
// The database half runs against the private cluster named by
// CORVANTIS_DB_HOST, CORVANTIS_DB_PORT and CORVANTIS_DB_SUPERUSER_PASSWORD,
// in a scratch database that it drops again.

#include "database/SettingsCache.h"
#include "database/uctlADO.h"
#include "device_link/ConnectionTable.h"
#include "device_link/IPDongleTable.h"
#include "device_link/mConvertion.h"
#include "mail/uctlMailEngine.h"
#include "platform/Clock.h"
#include "service/SensorStatusEvaluation.h"
#include "service/StatusEvaluationStore.h"
#include "tests/support/DbTestEnv.h"
#include "tests/support/ServiceDatabase.h"
#include "tools/DongleSimulator.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace corvantis;

namespace {

// Every case evaluates replies for this one slot, so state left in the shared tables by one case
// is still there when the next one starts.
constexpr qint16 G = 0;
constexpr int P = 0;

// Stands in for the store in the in-memory cases: logs, mails and outlet deletions are dropped,
// and only the number of columns handed over is added up, PDU and outlet columns together.
class NullSink : public StatusEvaluationSink {
public:
    void writeGroupLog(GroupEvent, qint16, qint16, qint16, const QString &) override { }
    void queueMail(const QString &) override { }
    void deleteOutlets(qint16, qint16) override { }
    void storePDU(qint16, qint16, const QStringList &columns) override { changed += columns.size(); }
    void storeOutlet(qint16, qint16, qint16, const QStringList &columns) override { changed += columns.size(); }
    qint64 changed = 0;
};

// Each value includes the one before it: LoadingAndOutlet also changes the loading, because
// replies() tests for "not None" first.
enum class Change { None, Loading, LoadingAndOutlet };

struct Case {
    bool sensor;
    Change change;
};

QString replyText(const SimulatedPDUReadings &readings, bool sensor)
{
    const QByteArray bytes = DongleSimulator::statusReply(P, sensor ? 0x34 : 0x16, readings);
    // The second argument is one less than the size, so 68 for a 69-byte reply.
    return toBytesToNotation(bytes, int(bytes.size()) - 1);
}

// Two replies of one PDU with 24 outlets, differing as the case says.
std::array<QString, 2> replies(const Case &c)
{
    SimulatedPDUReadings a;
    a.outletCount = 24;
    // One bit per outlet, with outlet 1 in the lowest bit; 12 of the 24 are on. The XOR below
    // turns 0x00A5A5A5 into 0x00A5A5A4, which switches outlet 1 off and leaves the rest alone.
    a.outletStates = 0x00A5A5A5;
    SimulatedPDUReadings b = a;
    if (c.change != Change::None)
        b.circuitALoading = "051";
    if (c.change == Change::LoadingAndOutlet)
        b.outletStates ^= 1;
    return {replyText(a, c.sensor), replyText(b, c.sensor)};
}

// Sets only the fields named here and clears nothing else, so readings from earlier cases can
// survive it. The warm-up evaluations in the callers deal with those.
void setUpTables()
{
    ConnectionTable[G].PDUGroup = QStringLiteral("01");
    PDURecord &pdu = IPDongleTable[G].PDUs[P];
    pdu.HumidityStatus = QStringLiteral("1");
    pdu.TempEnable = QStringLiteral("1");
    SettingsCache.SMTPConfiguration.Enable = QStringLiteral("1");
    SettingsCache.SMTPConfiguration.Interval = QStringLiteral("15");
}

bool evaluate(const QString &reply, bool sensor, const platform::Clock &clock, StatusEvaluationSink &sink)
{
    return sensor ? EvaluatePDUSensorStatus(reply, G, clock, sink) : EvaluatePDUStatus(reply, G, clock, sink);
}

void inMemory(benchmark::State &state, Case c)
{
    setUpTables();
    const auto texts = replies(c);
    platform::ManualClock clock;
    NullSink sink;
    // Two untimed evaluations absorb the differences from whatever was evaluated before. They end
    // on texts[1], so the loop's first reply, texts[0], already differs from its predecessor in
    // exactly the case's readings.
    evaluate(texts[0], c.sensor, clock, sink);
    evaluate(texts[1], c.sensor, clock, sink);
    // Without this reset the warm-up's columns would be averaged into the counter.
    sink.changed = 0;
    qint64 n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluate(texts[std::size_t(n++ & 1)], c.sensor, clock, sink));
    // n has counted every timed reply, so 2,000 columns over 1,000 replies reads as 2.0.
    state.counters["columns/reply"] = double(sink.changed) / double(n);
}

// Borrowed pointers to main's objects, copied into each registered benchmark; both objects must
// live until the benchmarks have run.
struct Database {
    uctlADO *ado;
    uctlMailEngine *mail;
};

void withDatabase(benchmark::State &state, Case c, Database db)
{
    setUpTables();
    const auto texts = replies(c);
    platform::ManualClock clock;
    StatusEvaluationStore store(*db.ado, *db.mail, clock);
    evaluate(texts[0], c.sensor, clock, store);
    evaluate(texts[1], c.sensor, clock, store);
    // Read after the warm-up and subtracted at the end, so statements from set-up and earlier
    // cases do not count. Only ado's counter is read, not anything the mail engine sends itself.
    const quint64 before = db.ado->statementCount();
    qint64 n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluate(texts[std::size_t(n++ & 1)], c.sensor, clock, store));
    state.counters["statements/reply"] = double(db.ado->statementCount() - before) / double(n);
}

const std::pair<const char *, Case> kCases[] = {
    {"status69/unchanged", {false, Change::None}},
    {"status69/one_pdu_column", {false, Change::Loading}},
    {"status69/pdu_and_outlet", {false, Change::LoadingAndOutlet}},
    {"sensor87/unchanged", {true, Change::None}},
    {"sensor87/one_pdu_column", {true, Change::Loading}},
    {"sensor87/pdu_and_outlet", {true, Change::LoadingAndOutlet}},
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (const auto &[name, c] : kCases)
        benchmark::RegisterBenchmark((std::string("Evaluate/") + name).c_str(), inMemory, c);

    // Declared before ado and mail, so it is destroyed after them.
    std::unique_ptr<dbtest::ServiceDatabase> db;
    uctlADO ado;
    QTemporaryDir cache;
    uctlMailEngine mail(cache.path() + QStringLiteral("/EmailServ/Cache/"));
    if (dbtest::available()) {
        db = std::make_unique<dbtest::ServiceDatabase>(QStringLiteral("bench_status"));
        if (!db->ok()) {
            std::fprintf(stderr, "bench_service_status_evaluation: %s\n", qPrintable(db->error()));
            return 1;
        }
        ado.toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), db->name());
        mail.toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), db->name());
        // Called before any benchmark runs, so the fields setUpTables assigns at the start of each
        // case have the last word.
        ado.toGETConnection();
        ado.toGETIPDongle();
        // Real time is used because waiting for the server costs this process hardly any CPU time.
        for (const auto &[name, c] : kCases)
            benchmark::RegisterBenchmark((std::string("EvaluateAndStore/") + name).c_str(), withDatabase, c,
                                         Database{&ado, &mail})
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
    } else {
        // A missing cluster is not a failure: the in-memory cases still run and the exit code
        // stays 0, whereas a scratch database that cannot be set up ends the program with 1.
        std::printf("bench_service_status_evaluation: database cases skipped, no database cluster "
                    "(set CORVANTIS_DB_HOST, CORVANTIS_DB_PORT, CORVANTIS_DB_SUPERUSER_PASSWORD)\n");
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both connections close before db goes out of scope, as PostgreSQL refuses a plain drop of a
    // database that still has sessions.
    mail.toCloseConn();
    ado.toCloseConn();
    return 0;
}
