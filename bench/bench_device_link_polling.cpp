// A link polling 16 PDUs of a simulated dongle on loopback, the tick cut to
// 1 ms, driven as the main form drives it: each tick is released when the
// last one reported, and each reply re-arms its PDU's poll. The dongle runs
// on a thread of its own, so the main thread's CPU time is the link's: the
// tick, the frame, the send, the reply check and the report.
//
// Counters: link_cpu_us_per_reply (main thread), process_cpu_us_per_reply
// (both threads), wall_us_per_reply. PlainExchangeAnchor is the anchor: the
// same bytes with the same simulated dongle through a plain socket.

#include "tools/DongleSimulator.h"
#include "device_link/mGlobalVariablePDU.h"
#include "device_link/mPasswordEncryption.h"
#include "device_link/mConvertion.h"
#include "device_link/mPDUCmd.h"
#include "device_link/uctlIPDongle.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>


using namespace corvantis;

namespace {

constexpr int PDUs = 16;
constexpr int RepliesPerIteration = 10 * PDUs;
const QString Password = QStringLiteral("bench");

// The main thread's user and system time and its voluntary context
// switches (each a sleep in poll and a wake-up), from the kernel.
struct ThreadUsage {
    double user = 0, system = 0, switches = 0;
    static ThreadUsage now()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return {double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6,
                double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6, double(usage.ru_nvcsw)};
    }
    void addSince(const ThreadUsage &start)
    {
        const ThreadUsage end = now();
        user += end.user - start.user;
        system += end.system - start.system;
        switches += end.switches - start.switches;
    }
    void report(benchmark::State &state, int replies) const
    {
        state.counters["link_user_us_per_reply"] = 1e6 * user / replies;
        state.counters["link_sys_us_per_reply"] = 1e6 * system / replies;
        state.counters["link_sleeps_per_reply"] = switches / replies;
    }
};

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
    ThreadUsage usage;
    for (auto _ : state) {
        const int before = rig.replies();
        const ThreadUsage u0 = ThreadUsage::now();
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
        usage.addSince(u0);
        handled += rig.replies() - before;
    }
    usage.report(state, handled);
    state.SetItemsProcessed(handled);
    state.counters["link_cpu_us_per_reply"] = 1e6 * linkCpu / handled;
    state.counters["process_cpu_us_per_reply"] = 1e6 * processCpu / handled;
    state.counters["wall_us_per_reply"] = 1e6 * wall / handled;
}
BENCHMARK(PollSixteenPDUs)->Iterations(10)->Unit(benchmark::kMillisecond);

// The anchor: the same status polls and replies exchanged with the same
// simulated dongle by a plain socket client on the main thread, which sends
// a command, waits in poll() for the reply and reads it, as an event loop
// would; no link, no queue, no checks. Same counters. Run back to back, and
// paced by the link's tick: the link waits for its tick between commands,
// and on a virtual machine each wait costs the waiting thread CPU time.
class PlainClient {
public:
    PlainClient()
    {
        QList<int> levels;
        for (int p = 0; p < PDUs; ++p) {
            levels << p + 1;
            const QString index = QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'));
            m_frames << toNotationToText(toBuildPDUCmd(QStringLiteral("0x22P"), index, QString(), QString(), 0).mid(4))
                            .toLatin1();
        }
        m_sim = new DongleSimulator(testLoopbackAddress(2));
        m_sim->setPDULevels(levels);
        m_sim->moveToThread(&m_simThread);
        m_simThread.start();
        bool started = false;
        QMetaObject::invokeMethod(
            m_sim, [&] { started = m_sim->start(); }, Qt::BlockingQueuedConnection);
        if (!started)
            return;
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(IPDongleCommandPort));
        to.sin_addr.s_addr = htonl(m_sim->address().toIPv4Address());
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    ~PlainClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        QMetaObject::invokeMethod(
            m_sim, [this] { delete m_sim; }, Qt::BlockingQueuedConnection);
        m_simThread.quit();
        m_simThread.wait();
    }

    bool ok() const { return m_fd >= 0; }

    // One command out and its whole reply in; false when the reply did not
    // come within 10 s or was not a status reply.
    bool exchange(int pdu)
    {
        const QByteArray &frame = m_frames.at(pdu);
        if (::send(m_fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) != frame.size())
            return false;
        char reply[StatusReplySize];
        qsizetype got = 0;
        while (got < StatusReplySize) {
            pollfd wait{m_fd, POLLIN, 0};
            if (::poll(&wait, 1, 10000) != 1)
                return false;
            const ssize_t n = ::recv(m_fd, reply + got, size_t(StatusReplySize - got), 0);
            if (n <= 0)
                return false;
            got += n;
        }
        return reply[0] == 'P' && reply[1] == 'D';
    }

private:
    static constexpr qsizetype StatusReplySize = 69;
    QThread m_simThread;
    DongleSimulator *m_sim = nullptr;
    QList<QByteArray> m_frames;
    int m_fd = -1;
};

void PlainExchangeAnchor(benchmark::State &state)
{
    const int tickMs = int(state.range(0));
    PlainClient client;
    if (!client.ok()) {
        state.SkipWithError("no connection to the simulated dongle");
        return;
    }
    double linkCpu = 0, processCpu = 0, wall = 0;
    int handled = 0;
    ThreadUsage usage;
    for (auto _ : state) {
        const ThreadUsage u0 = ThreadUsage::now();
        const double t0 = bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double p0 = bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double w0 = bench::cpuSeconds(CLOCK_MONOTONIC);
        for (int i = 0; i < RepliesPerIteration; ++i) {
            const double sent = bench::cpuSeconds(CLOCK_MONOTONIC);
            if (!client.exchange(i % PDUs)) {
                state.SkipWithError("the simulated dongle did not answer");
                return;
            }
            // Paced like the link: the next command one tick after this one.
            for (int left = int(tickMs - 1e3 * (bench::cpuSeconds(CLOCK_MONOTONIC) - sent) + 0.999); left > 0;
                 left = int(tickMs - 1e3 * (bench::cpuSeconds(CLOCK_MONOTONIC) - sent) + 0.999))
                ::poll(nullptr, 0, left);
        }
        linkCpu += bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
        processCpu += bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0;
        wall += bench::cpuSeconds(CLOCK_MONOTONIC) - w0;
        usage.addSince(u0);
        handled += RepliesPerIteration;
    }
    usage.report(state, handled);
    state.SetItemsProcessed(handled);
    state.counters["link_cpu_us_per_reply"] = 1e6 * linkCpu / handled;
    state.counters["process_cpu_us_per_reply"] = 1e6 * processCpu / handled;
    state.counters["wall_us_per_reply"] = 1e6 * wall / handled;
}
// 0: back to back; 1: paced by the link's tick in PollSixteenPDUs, so that
// it waits as often as the link does.
BENCHMARK(PlainExchangeAnchor)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}
