// The time from a switch request row inserted by psql, as the web front end
// does, to the outlet's new state on the simulated PDU, through the installed
// service with its default ticks. Prints the median and the worst of N
// switches (default 100), alternately on and off.
//   bench_service_switch_latency [N]
// Starts a private cluster of its own; run it inside a network namespace of
// its own (unshare -n), as it binds fixed loopback ports.

#include "tests/support/InstalledService.h"
#include "tests/support/WaitFor.h"
#include "tools/DongleSimulator.h"

#include <QApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvantis;
using dbtest::InstalledService;

namespace {

constexpr int SwitchOutlet = 0x02;

int switchFrames(const DongleSimulator &dongle)
{
    const QList<DongleSimulator::ReceivedFrame> frames = dongle.receivedFrames();
    return int(std::count_if(frames.cbegin(), frames.cend(),
                             [](const auto &f) { return DongleSimulator::frameCommandByte(f.bytes) == SwitchOutlet; }));
}

// Runs the event loop for ms, so the simulated dongle answers meanwhile.
void pause(int ms)
{
    testsupport::waitFor([] { return false; }, ms, 50);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int switches = argc > 1 ? std::max(1, atoi(argv[1])) : 100;

    InstalledService rig;
    if (!rig.error().isEmpty()) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(rig.error()));
        return 1;
    }
    rig.resetRunState();
    rig.writeConfig();
    rig.installStandIns();
    DongleSimulator dongle(testLoopbackAddress(201));
    dongle.setPDULevels({1});
    dongle.followPDUSettings();
    if (!dongle.start()) {
        std::fprintf(stderr, "the simulated dongle could not bind its ports\n");
        return 1;
    }
    rig.enableGroup(QStringLiteral("01"), dongle.address().toString());
    QProcess service;
    if (!rig.startAndWaitUntilRunning(service)) {
        std::fprintf(stderr, "the service did not start:\n%s\n", qPrintable(rig.output(service)));
        return 1;
    }
    // The front end finds the group's PDUs by reading every level.
    const QString scan = rig.insertRequest(QStringLiteral("R-scan"),
                                           InstalledService::command(QStringLiteral("0x001"), {QStringLiteral("1")}));
    if (!scan.isEmpty()) {
        std::fprintf(stderr, "psql: %s\n", qPrintable(scan));
        return 1;
    }
    const bool known = testsupport::waitFor(
        [&] {
            return rig.db.value(QStringLiteral("SELECT count(*) FROM \"tb_Outlet\" WHERE \"PDUGroup\" = '01'"))
                != QLatin1String("0");
        },
        60000, 100);
    if (!known) {
        std::fprintf(stderr, "the service never knew the PDU:\n%s\n", qPrintable(rig.output(service)));
        return 1;
    }
    // The scan's reads of the fifteen empty levels take a while to be given
    // up; the switches are timed on a link with nothing else to do.
    const auto idle = [&] {
        return testsupport::waitFor(
            [&] { return rig.db.value(QStringLiteral("SELECT count(*) FROM \"tb_Process\"")) == QLatin1String("0"); },
            120000, 50);
    };
    idle();

    std::vector<qint64> latencies;
    const dbtest::PsqlFrontEnd frontEnd = rig.frontEnd();
    for (int i = 0; i < switches; ++i) {
        const bool on = i % 2 == 0;
        const int framesBefore = switchFrames(dongle);
        const QString input = InstalledService::command(QStringLiteral("0x008"),
                                                        {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("3"),
                                                         on ? QStringLiteral("1") : QStringLiteral("0")});
        // The server's clock when the row was committed (every statement
        // commits by itself), in the same wall time as the frame stamps.
        const QString sql = QStringLiteral("\\pset tuples_only on\n\\pset format unaligned\n")
            + dbtest::PsqlFrontEnd::insertRequest(QStringLiteral("R-bench-%1").arg(i), QStringLiteral("admin"), input,
                                                  QStringLiteral("2026/01/01 00:00:00"))
            + QStringLiteral("SELECT (extract(epoch FROM clock_timestamp()) * 1000)::bigint;\n");
        const auto psql = frontEnd.start(sql);
        testsupport::waitFor([&] { return psql->state() == QProcess::NotRunning; }, 60000, 1);
        const QString failure = dbtest::PsqlFrontEnd::outcome(*psql);
        const qint64 inserted = QString::fromUtf8(psql->readAllStandardOutput()).trimmed().toLongLong();
        if (!failure.isEmpty() || inserted == 0) {
            std::fprintf(stderr, "psql: %s\n", qPrintable(failure));
            return 1;
        }
        const bool changed =
            testsupport::waitFor([&] { return bool(dongle.pduReadings(1).outletStates & 0x04) == on; }, 60000, 1);
        if (!changed || switchFrames(dongle) != framesBefore + 1) {
            std::fprintf(stderr, "switch %d: the outlet did not follow\n", i);
            return 1;
        }
        const QList<DongleSimulator::ReceivedFrame> frames = dongle.receivedFrames();
        const auto frame = std::find_if(frames.crbegin(), frames.crend(), [](const auto &f) {
            return DongleSimulator::frameCommandByte(f.bytes) == SwitchOutlet;
        });
        latencies.push_back(frame->msecsSinceEpoch - inserted);
        // Let the answer and the link's pause after switching on pass, then
        // spread the next insert over the phase of the one-second request tick.
        idle();
        pause(1600 + (i * 337) % 1000);
    }
    InstalledService::stop(service);
    // What the service logged, for a slow switch to be explained.
    std::fprintf(stderr, "%s\n", qPrintable(rig.output(service)));

    std::vector<qint64> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 ? double(sorted[n / 2]) : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    std::printf("switches: %zu\nrequest row inserted -> outlet switched on the PDU: median %.1f ms, worst %lld ms, "
                "best %lld ms, 90th percentile %lld ms\nin order:",
                n, median, static_cast<long long>(sorted.back()), static_cast<long long>(sorted.front()),
                static_cast<long long>(sorted[n * 9 / 10]));
    for (const qint64 ms : latencies)
        std::printf(" %lld", static_cast<long long>(ms));
    std::printf("\n");
    return 0;
}
