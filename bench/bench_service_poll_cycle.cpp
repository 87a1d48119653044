// One poll cycle of the service with 15 simulated dongles: 15 links, each
// polling the two PDUs of its dongle, driven by the service's own poll cycle
// and link events (every live link ticks once, the last report releases
// them all), each reply re-arming its PDU's poll as the reply dispatch does.
// The dongles run on a thread of their own, so the main thread's CPU time is
// the service's and the links'. Measured once all 15 links are connected and
// their start-up reads are done; with the links' tick at 25 ms (as the tests
// run them) and at the 200 ms the service uses.
//
// Counters: wall_ms_per_cycle, main_cpu_us_per_cycle, replies_per_cycle.

#include "database/uctlADO.h"
#include "device_link/DongleItems.h"
#include "device_link/mGlobalVariablePDU.h"
#include "device_link/mPasswordEncryption.h"
#include "device_link/uctlIPDongle.h"
#include "platform/Clock.h"
#include "service/LinkEvents.h"
#include "service/PollCycle.h"
#include "service/ServiceContext.h"
#include "tools/DongleSimulator.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include "bench/BenchSupport.h"
#include "platform/TextFormats.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

using namespace corvantis;

namespace {

constexpr int Dongles = 15;
constexpr int CyclesPerIteration = 20;
const QString Password = QStringLiteral("bench");

class CycleRig {
public:
    explicit CycleRig(int tickMs)
    {
        ConnectingCount = 0;
        ServiceStarted = true;
        IPDongleTable = {};
        ConnectionTable = {};
        m_simThread.start();
        for (int g = 0; g < Dongles; ++g) {
            ConnectionRecord &rec = ConnectionTable[g];
            rec.PDUGroup = platform::twoDigits(g + 1);
            rec.Mode = QStringLiteral("1");
            rec.LiveState = QStringLiteral("-");
            // Already stored as it will be, so no status writes the missing database.
            rec.ConnStatus = QStringLiteral("1");
            for (int p = 0; p < 2; ++p)
                IPDongleTable[g].PDUs[p].DeviceLevel = QStringLiteral("0%1").arg(p + 1);

            auto *sim = new DongleSimulator(testLoopbackAddress(g + 1));
            sim->settings().password = Password;
            sim->setPDULevels({1, 2});
            sim->moveToThread(&m_simThread);
            bool started = false;
            QMetaObject::invokeMethod(
                sim, [&] { started = sim->start(); }, Qt::BlockingQueuedConnection);
            m_sims[g] = sim;
            m_ok = m_ok && started;
            rec.Par = sim->address().toString();

            m_links[g] = std::make_unique<uctlIPDongle>();
            m_links[g]->setTickInterval(tickMs);
            m_events.attach(g, *m_links[g]);
            uctlIPDongle *link = m_links[g].get();
            QObject::connect(link, &uctlIPDongle::EventReturnPDUData, link, [this, link] {
                if (!link->PDUData().isEmpty())
                    ++m_replies;
                link->toAddLoop(toDongleLoopItem(link->DeviceIdx().toInt()));
            });
            QObject::connect(link, &uctlIPDongle::EventProcessCompleted, link, [this] {
                // Right after a release the alive list is empty again.
                if (m_cycle.lst_IPDongleAlive().isEmpty()) {
                    ++m_cycles;
                    if (m_cycles >= m_target)
                        m_loop.quit();
                }
            });
        }
        for (int g = 0; g < Dongles; ++g) {
            ConnectionTable[g].IPDonglePw = toEncryptPassword(Password);
            startGroupLink(m_context, g);
        }
        // Every link connected and through its start-up reads.
        m_ok = m_ok && runUntil([this] {
                   for (const auto &link : m_links) {
                       if (!link->requestQueue().isEmpty())
                           return false;
                   }
                   for (int g = 0; g < Dongles; ++g) {
                       if (ConnectionTable[g].LiveState != QLatin1String("1"))
                           return false;
                   }
                   return m_replies > 0;
               });
    }

    ~CycleRig()
    {
        for (auto &link : m_links) {
            QObject::disconnect(link.get(), nullptr, nullptr, nullptr);
            link->toStopIPDongle();
        }
        for (DongleSimulator *sim : m_sims)
            QMetaObject::invokeMethod(
                sim, [sim] { delete sim; }, Qt::BlockingQueuedConnection);
        m_simThread.quit();
        m_simThread.wait();
        ServiceStarted = false;
    }

    bool ok() const { return m_ok; }
    int replies() const { return m_replies; }

    bool cycles(int n)
    {
        m_target = m_cycles + n;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        deadline.start(120000);
        m_loop.exec();
        return m_cycles >= m_target;
    }

private:
    template<typename Pred>
    bool runUntil(Pred done)
    {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &m_loop, [&] {
            if (done())
                m_loop.quit();
        });
        poll.start(10);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        deadline.start(120000);
        m_target = INT_MAX;
        m_loop.exec();
        return done();
    }

    QThread m_simThread;
    std::array<DongleSimulator *, Dongles> m_sims{};
    std::array<std::unique_ptr<uctlIPDongle>, Dongles> m_links;
    uctlADO m_database; // never opened: the steady cycle writes nothing
    platform::ManualClock m_clock;
    PollCycle m_cycle;
    ServiceContext m_context{m_database, nullptr, m_clock, m_cycle,
                             [this](int c) { return c >= 0 && c < Dongles ? m_links[c].get() : nullptr; }};
    LinkEvents m_events{m_context};
    QEventLoop m_loop;
    int m_cycles = 0;
    int m_target = INT_MAX;
    int m_replies = 0;
    bool m_ok = true;
};

void PollCycleFifteenDongles(benchmark::State &state)
{
    CycleRig rig(int(state.range(0)));
    if (!rig.ok()) {
        state.SkipWithError("the links did not all connect to their simulated dongles");
        return;
    }
    double wall = 0, cpu = 0;
    int cycles = 0, replies = 0;
    for (auto _ : state) {
        const int before = rig.replies();
        const double w0 = bench::cpuSeconds(CLOCK_MONOTONIC);
        const double c0 = bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        if (!rig.cycles(CyclesPerIteration)) {
            state.SkipWithError("the poll cycle stalled");
            return;
        }
        wall += bench::cpuSeconds(CLOCK_MONOTONIC) - w0;
        cpu += bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - c0;
        cycles += CyclesPerIteration;
        replies += rig.replies() - before;
    }
    state.SetItemsProcessed(cycles);
    state.counters["wall_ms_per_cycle"] = 1e3 * wall / cycles;
    state.counters["main_cpu_us_per_cycle"] = 1e6 * cpu / cycles;
    state.counters["replies_per_cycle"] = double(replies) / cycles;
}
BENCHMARK(PollCycleFifteenDongles)->Arg(25)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The links' own reports (replies that cross a resend) are not the point here.
    QLoggingCategory::setFilterRules(QStringLiteral("corvantis.*=false"));
    return bench::runBenchmarks(argc, argv);
}
