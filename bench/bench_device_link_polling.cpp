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
#include "platform/TextFormats.h"

#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <optional>
#include <iterator>
#include <memory>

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

// What a stretch of replies cost: the main thread's CPU time (and of it
// user and system time, and its voluntary context switches, each a sleep in
// poll and a wake-up), the whole process's CPU time and the wall time.
class ReplyCost {
public:
    void start() { m_start = now(); }
    void stop(int replies)
    {
        const Sample end = now();
        for (std::size_t i = 0; i < m_sum.size(); ++i)
            m_sum[i] += end[i] - m_start[i];
        m_replies += replies;
    }
    int replies() const { return m_replies; }
    void report(benchmark::State &state) const
    {
        state.SetItemsProcessed(m_replies);
        const char *names[] = {"link_cpu_us_per_reply", "process_cpu_us_per_reply", "wall_us_per_reply",
                               "link_user_us_per_reply", "link_sys_us_per_reply"};
        for (std::size_t i = 0; i < std::size(names); ++i)
            state.counters[names[i]] = 1e6 * m_sum[i] / m_replies;
        state.counters["link_sleeps_per_reply"] = m_sum[5] / m_replies;
    }

private:
    using Sample = std::array<double, 6>;
    static Sample now()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return {bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID),
                bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID),
                bench::cpuSeconds(CLOCK_MONOTONIC),
                double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6,
                double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6,
                double(usage.ru_nvcsw)};
    }
    Sample m_start{};
    Sample m_sum{};
    int m_replies = 0;
};

// A simulated dongle on a thread of its own, so that the main thread's CPU
// time is only the side that talks to it.
class SimulatorThread {
public:
    SimulatorThread(int address, const QList<int> &levels, const QString &password = {})
        : m_sim(new DongleSimulator(testLoopbackAddress(address)))
    {
        if (!password.isEmpty())
            m_sim->settings().password = password;
        m_sim->setPDULevels(levels);
        m_sim->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_sim, [this] { m_started = m_sim->start(); }, Qt::BlockingQueuedConnection);
    }
    ~SimulatorThread()
    {
        QMetaObject::invokeMethod(
            m_sim, [this] { delete m_sim; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    SimulatorThread(const SimulatorThread &) = delete;
    SimulatorThread &operator=(const SimulatorThread &) = delete;

    bool started() const { return m_started; }
    QHostAddress address() const { return m_sim->address(); }

private:
    QThread m_thread;
    DongleSimulator *m_sim;
    bool m_started = false;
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
            IPDongleTable[0].PDUs[p].DeviceLevel = platform::twoDigits(p + 1);
            levels << p + 1;
        }

        m_sim = std::make_unique<SimulatorThread>(1, levels, Password);
        m_ok = m_sim->started();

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
    std::unique_ptr<SimulatorThread> m_sim;
    uctlIPDongle m_link;
    QEventLoop m_loop;
    int m_replies = 0;
    int m_target = 0;
    bool m_ok = false;
    bool m_drainFirst = false;
};

// Times one stretch of replies an iteration: `stretch` handles them and
// returns how many, or nothing after naming its failure.
void timeStretches(benchmark::State &state, const std::function<std::optional<int>(const char *&failure)> &stretch)
{
    ReplyCost cost;
    for (auto _ : state) {
        const char *failure = "";
        cost.start();
        const std::optional<int> replies = stretch(failure);
        if (!replies) {
            state.SkipWithError(failure);
            return;
        }
        cost.stop(*replies);
    }
    cost.report(state);
}

void PollSixteenPDUs(benchmark::State &state)
{
    PollingRig rig;
    if (!rig.ok()) {
        state.SkipWithError("the link did not reach polling with the simulated dongle");
        return;
    }
    timeStretches(state, [&](const char *&failure) -> std::optional<int> {
        const int before = rig.replies();
        if (!rig.runUntil(before + RepliesPerIteration)) {
            failure = "polling stalled";
            return std::nullopt;
        }
        return rig.replies() - before;
    });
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
            const QString index = platform::twoDigits(p);
            m_frames << toNotationToText(toBuildPDUCmd(QStringLiteral("0x22P"), index, QString(), QString(), 0).mid(4))
                            .toLatin1();
        }
        m_sim = std::make_unique<SimulatorThread>(2, levels);
        if (!m_sim->started())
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
    std::unique_ptr<SimulatorThread> m_sim;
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
    timeStretches(state, [&](const char *&failure) -> std::optional<int> {
        for (int i = 0; i < RepliesPerIteration; ++i) {
            const double sent = bench::cpuSeconds(CLOCK_MONOTONIC);
            if (!client.exchange(i % PDUs)) {
                failure = "the simulated dongle did not answer";
                return std::nullopt;
            }
            // Paced like the link: the next command one tick after this one.
            for (int left = int(tickMs - 1e3 * (bench::cpuSeconds(CLOCK_MONOTONIC) - sent) + 0.999); left > 0;
                 left = int(tickMs - 1e3 * (bench::cpuSeconds(CLOCK_MONOTONIC) - sent) + 0.999))
                ::poll(nullptr, 0, left);
        }
        return RepliesPerIteration;
    });
}

// 0: back to back; 1: paced by the link's tick in PollSixteenPDUs, so that
// it waits as often as the link does.
BENCHMARK(PlainExchangeAnchor)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return bench::runBenchmarks(argc, argv); }
