// The agent's cost of one GET: reading the request, one lookup, building the
// GetResponse. The lookup is a constant here, so only the codec is measured.
// Beside it, net-snmp's library reading the same datagram and building the
// same answer, as the anchor that a general SNMP stack sets on this machine.

#include "snmp_codec/RequestProcessor.h"

#include <benchmark/benchmark.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// net-snmp parsing the datagram into a PDU, turning it into a response with
// the value as an OCTET STRING and encoding it, as its agent does per GET.
// Gives the answer bytes, so that the two answers can be compared.
QByteArray netSnmpGet(netsnmp_session &session, const QByteArray &value)
{
    QByteArray out;
    auto *pdu = static_cast<netsnmp_pdu *>(calloc(1, sizeof(netsnmp_pdu)));
    std::vector<u_char> data(GetRequest.begin(), GetRequest.end());
    if (snmp_parse(nullptr, &session, pdu, data.data(), data.size()) == SNMPERR_SUCCESS && pdu->variables) {
        pdu->command = SNMP_MSG_RESPONSE;
        snmp_set_var_typed_value(pdu->variables, ASN_OCTET_STR, value.constData(), value.size());
        size_t size = 256;
        auto *packet = static_cast<u_char *>(malloc(size));
        size_t offset = 0;
        if (snmp_build(&packet, &size, &offset, &session, pdu) == SNMPERR_SUCCESS) {
#ifdef NETSNMP_USE_REVERSE_ASNENCODING
            out = QByteArray(reinterpret_cast<const char *>(packet + size - offset), offset);
#else
            out = QByteArray(reinterpret_cast<const char *>(packet), offset);
#endif
        }
        free(packet);
    }
    snmp_free_pdu(pdu);
    return out;
}

void netSnmpSession(netsnmp_session &session)
{
    snmp_sess_init(&session);
    session.version = SNMP_VERSION_2c;
    static char community[] = "public";
    session.community = reinterpret_cast<u_char *>(community);
    session.community_len = std::strlen(community);
}

void anchorGet(benchmark::State &state, const QByteArray &value)
{
    netsnmp_session session;
    netSnmpSession(session);
    for (auto _ : state) {
        QByteArray answer = netSnmpGet(session, value);
        benchmark::DoNotOptimize(answer);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NetSnmpGetRequest(benchmark::State &state) { anchorGet(state, QByteArrayLiteral("230")); }
BENCHMARK(BM_NetSnmpGetRequest);

void BM_NetSnmpGetRequestLongValue(benchmark::State &state) { anchorGet(state, QByteArray(300, 'v')); }
BENCHMARK(BM_NetSnmpGetRequestLongValue);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The anchor only counts when it does the same work: both answers must be
    // the same bytes.
    netsnmp_session session;
    netSnmpSession(session);
    RequestTypeFlags flags;
    flags.fill(true);
    const QByteArray ours = ProcessSNMPRequest(GetRequest, QStringLiteral("public"), flags,
                                               [](const QString &, const QString &) { return QStringLiteral("230"); });
    const QByteArray theirs = netSnmpGet(session, QByteArrayLiteral("230"));
    if (ours != theirs) {
        std::fprintf(stderr, "bench_snmp_codec: answers differ:\n  ours   %s\n  net-snmp %s\n",
                     ours.toHex().constData(), theirs.toHex().constData());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
