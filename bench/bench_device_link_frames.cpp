// The per-reply hot path of a device link: every poll builds a status frame,
// turns it into wire bytes, and every reply is checked and kept as notation.

#include "device_link/mConvertion.h"
#include "device_link/mPDUCmd.h"

#include <benchmark/benchmark.h>

using namespace corvantis;

namespace {

QByteArray statusReply()
{
    QByteArray r = "PD\x06"
                   "03\x16";
    while (r.size() < 66)
        r.append('1');
    r.append("\x03\r\n", 3);
    return r; // 69 bytes
}

void BuildStatusPollFrame(benchmark::State &state)
{
    const QString word = QStringLiteral("0x22P"), index = QStringLiteral("03");
    for (auto _ : state)
        benchmark::DoNotOptimize(toBuildPDUCmd(word, index, QString(), QString(), 0));
}
BENCHMARK(BuildStatusPollFrame);

void StatusPollFrameToWireBytes(benchmark::State &state)
{
    const QString frame = toBuildPDUCmd("0x22P", "03", "", "", 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(toNotationToText(frame.mid(4)).toLatin1());
}
BENCHMARK(StatusPollFrameToWireBytes);

void CheckStatusReply(benchmark::State &state)
{
    const QByteArray reply = statusReply();
    for (auto _ : state) {
        benchmark::DoNotOptimize(reply.constData());
        benchmark::DoNotOptimize(toIsValidPDUReply(reply));
    }
}
BENCHMARK(CheckStatusReply);

void AcceptStatusReply(benchmark::State &state)
{
    const QByteArray reply = statusReply();
    for (auto _ : state) {
        if (toIsValidPDUReply(reply))
            benchmark::DoNotOptimize(toBytesToNotation(reply, int(reply.size()) - 1));
    }
}
BENCHMARK(AcceptStatusReply);

} // namespace

BENCHMARK_MAIN();
