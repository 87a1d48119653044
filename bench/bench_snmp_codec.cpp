// The agent's cost of one GET: reading the request, one lookup, building the
// GetResponse. The lookup is a constant here, so only the codec is measured.

#include "snmp_codec/RequestProcessor.h"

#include <benchmark/benchmark.h>

using namespace marlowin;

namespace {

// snmpget -v2c -c public 127.0.0.1 .1.3.6.1.4.1.58217.2.10.1.3.0, as sent.
const QByteArray GetRequest = QByteArray::fromHex(
    "302e02010104067075626c6963a02102042add4de202010002010030133011060d2b0601040183c669020a0103000500");

void processGet(benchmark::State &state, const QString &value)
{
    RequestTypeFlags flags;
    flags.fill(true);
    const QString community = QStringLiteral("public");
    const LookupOIDValueFn lookup = [&value](const QString &, const QString &) { return value; };
    for (auto _ : state) {
        QByteArray answer = ProcessSNMPRequest(GetRequest, community, flags, lookup);
        benchmark::DoNotOptimize(answer);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ProcessGetRequest(benchmark::State &state) { processGet(state, QStringLiteral("230")); }
BENCHMARK(BM_ProcessGetRequest);

void BM_ProcessGetRequestLongValue(benchmark::State &state) { processGet(state, QString(300, QLatin1Char('v'))); }
BENCHMARK(BM_ProcessGetRequestLongValue);

} // namespace

BENCHMARK_MAIN();
