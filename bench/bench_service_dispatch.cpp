// The request tick's cost per request, from a tb_Request row to its
// handler's call, with 1,000 requests queued at once: the first tick takes
// all of them (one read, one marking each), every tick after dispatches one
// (a read of new rows, the handler call, the RequestID's process row). Runs
// against the private cluster named by CORVANTIS_DB_HOST, CORVANTIS_DB_PORT
// and CORVANTIS_DB_SUPERUSER_PASSWORD, in a scratch database that it drops
// again.
//
// Counters: take_us_per_request (the first tick over 1,000), dispatch_us_per_request
// (each tick after it), total_us_per_request.

#include "database/uctlADO.h"
#include "platform/Clock.h"
#include "service/PollCycle.h"
#include "service/RequestDispatcher.h"
#include "service/ServiceContext.h"
#include "tests/support/DbTestEnv.h"
#include "tests/support/ServiceDatabase.h"

#include <QElapsedTimer>

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <array>

using namespace corvantis;

namespace {

constexpr int Queued = 1000;
int handled = 0;

void count(ServiceContext &, const RequestCall &) { ++handled; }

const std::array<RequestCode, 1> Table{{{"0x001", count, NoRequestFlags, "counts"}}};

void DispatchThousandQueued(benchmark::State &state)
{
    if (!dbtest::available()) {
        state.SkipWithError("no database: CORVANTIS_DB_PORT is not set");
        return;
    }
    dbtest::ServiceDatabase db(QStringLiteral("benchreq"));
    if (!db.ok()) {
        state.SkipWithError(db.error().toStdString().c_str());
        return;
    }
    uctlADO ado;
    ado.toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), db.name());
    platform::ManualClock clock;
    PollCycle cycle;
    ServiceContext context{ado, nullptr, clock, cycle, {}};
    RequestDispatcher dispatcher(context, Table);

    const QString input =
        QStringLiteral("REQ_0x001") + QChar(31) + QStringLiteral("x") + QChar(31) + QStringLiteral("01") + QChar(30);
    double takeUs = 0, dispatchUs = 0;
    int batches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ado.runStatement(QStringLiteral("DELETE FROM \"tb_Request\""));
        ado.runStatement(QStringLiteral("INSERT INTO \"tb_Request\" SELECT 'R' || n, ?, '', '1', '0', 'web', "
                                        "to_char(timestamp '2026-03-01 10:00:00' + n * interval '1 second', "
                                        "'YYYY/MM/DD HH24:MI:SS') FROM generate_series(1, %1) AS n")
                             .arg(Queued),
                         {input});
        handled = 0;
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        dispatcher.tick();
        const qint64 afterTake = timer.nsecsElapsed();
        while (handled < Queued)
            dispatcher.tick();
        const qint64 all = timer.nsecsElapsed();
        takeUs += double(afterTake) / 1000.0;
        dispatchUs += double(all - afterTake) / 1000.0;
        ++batches;
    }
    ado.toCloseConn();
    state.SetItemsProcessed(int64_t(batches) * Queued);
    state.counters["take_us_per_request"] = takeUs / (double(batches) * Queued);
    state.counters["dispatch_us_per_request"] = dispatchUs / (double(batches) * (Queued - 1));
    state.counters["total_us_per_request"] = (takeUs + dispatchUs) / (double(batches) * Queued);
}
BENCHMARK(DispatchThousandQueued)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return bench::runBenchmarks(argc, argv); }
