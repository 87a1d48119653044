// A link polling 16 PDUs of a simulated dongle on loopback, the tick cut to
// 1 ms, driven as the main form drives it: each tick is released when the
// last one reported, and each reply re-arms its PDU's poll. The dongle runs
// on a thread of its own, so the main thread's CPU time is the link's: the
// tick, the frame, the send, the reply check and the report.
//
// Counters: link_cpu_us_per_reply (main thread), process_cpu_us_per_reply
// (both threads), wall_us_per_reply.

#include "tools/DongleSimulator.h"
#include "device_link/mGlobalVariablePDU.h"
#include "device_link/mPasswordEncryption.h"
#include "device_link/uctlIPDongle.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>


using namespace corvantis;

namespace {

constexpr int PDUs = 16;
constexpr int RepliesPerIteration = 10 * PDUs;
const QString Password = QStringLiteral("bench");

class PollingRig {
public:
    PollingRig()
    {
        ConnectingCount = 0;
        ServiceStarted = true;
        IPDongleTable = {};
        QList<int> levels;
        for (int p = 0; p < PDUs; ++p) {
            IPDongleTable[0].PDUs[p].DeviceLevel = QStringLiteral("%1").arg(p + 1, 2, 10, QLatin1Char('0'));
            levels << p + 1;
        }

        m_sim = new DongleSimulator(testLoopbackAddress(1));
        m_sim->settings().password = Password;
        m_sim->setPDULevels(levels);
        m_sim->moveToThread(&m_simThread);
        m_simThread.start();
        bool started = false;
        QMetaObject::invokeMethod(
            m_sim, [&] { started = m_sim->start(); }, Qt::BlockingQueuedConnection);
        m_ok = started;

        m_link.setTickInterval(1);
        m_link.setConnectionIndex(QStringLiteral("0"));
        QObject::connect(&m_link, &uctlIPDongle::EventProcessCompleted, &m_link,
                         [this] { m_link.setMainController(true); });
        QObject::connect(&m_link, &uctlIPDongle::EventReturnPDUData, &m_link, [this] {
            if (!m_link.PDUData().isEmpty())
                ++m_replies;
            m_link.toAddLoop(QStringLiteral("-") + QChar(30) + m_link.DeviceIdx());
            if (m_replies >= m_target && (!m_drainFirst || m_link.requestQueue().isEmpty()))
                m_loop.quit();
        });
        if (m_ok) {
            m_link.toStartIPDongle(m_sim->address().toString(), IPDongleCommandPort, toEncryptPassword(Password));
            // Through set-up and the start-up reads (16 status reads and
            // three reads of each PDU, polls in between), after which only
            // polls are left.
            m_drainFirst = true;
            m_ok = runUntil(4 * PDUs) && m_link.requestQueue().isEmpty();
            m_drainFirst = false;
        }
    }

    ~PollingRig()
    {
        m_link.toStopIPDongle();
        QMetaObject::invokeMethod(
            m_sim, [this] { delete m_sim; }, Qt::BlockingQueuedConnection);
        m_simThread.quit();
        m_simThread.wait();
        ServiceStarted = false;
    }

    bool ok() const { return m_ok; }
    int replies() const { return m_replies; }

    bool runUntil(int replies)
    {
        m_target = replies;
        if (m_replies >= m_target && (!m_drainFirst || m_link.requestQueue().isEmpty()))
            return true;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        deadline.start(30000);
        m_loop.exec();
        return m_replies >= m_target;
    }

private:
    QThread m_simThread;
    DongleSimulator *m_sim = nullptr;
    uctlIPDongle m_link;
    QEventLoop m_loop;
    int m_replies = 0;
    int m_target = 0;
    bool m_ok = false;
    bool m_drainFirst = false;
};

void PollSixteenPDUs(benchmark::State &state)
{
    PollingRig rig;
    if (!rig.ok()) {
        state.SkipWithError("the link did not reach polling with the simulated dongle");
        return;
    }
    double linkCpu = 0, processCpu = 0, wall = 0;
    int handled = 0;
    for (auto _ : state) {
        const int before = rig.replies();
        const double t0 = bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double p0 = bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double w0 = bench::cpuSeconds(CLOCK_MONOTONIC);
        if (!rig.runUntil(before + RepliesPerIteration)) {
            state.SkipWithError("polling stalled");
            return;
        }
        linkCpu += bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
        processCpu += bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0;
        wall += bench::cpuSeconds(CLOCK_MONOTONIC) - w0;
        handled += rig.replies() - before;
    }
    state.SetItemsProcessed(handled);
    state.counters["link_cpu_us_per_reply"] = 1e6 * linkCpu / handled;
    state.counters["process_cpu_us_per_reply"] = 1e6 * processCpu / handled;
    state.counters["wall_us_per_reply"] = 1e6 * wall / handled;
}
BENCHMARK(PollSixteenPDUs)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}
