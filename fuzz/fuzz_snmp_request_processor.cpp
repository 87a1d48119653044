// Any datagram through the request processor: answered with well-formed BER
// or refused with an empty result.

#include "fuzz/FuzzCheck.h"
#include "snmp_codec/MessageDecoder.h"
#include "snmp_codec/RequestProcessor.h"
#include "tests/snmp_codec/BerWellFormed.h"

#include <cstddef>
#include <cstdint>

using namespace marlowin;

namespace {

// Lookup answers of every kind: no value, a short value, a value that needs
// long-form lengths.
QString lookup(const QString &oid, const QString &)
{
    switch (oid.size() % 3) {
    case 0:
        return NoOIDValue;
    case 1:
        return QStringLiteral("230");
    default:
        return QString(300, QLatin1Char('v'));
    }
}

void check(const QByteArray &datagram, const QString &community, const RequestTypeFlags &flags)
{
    const QByteArray answer = ProcessSNMPRequest(datagram, community, flags, lookup);
    if (answer.isEmpty())
        return;
    FUZZ_CHECK(quint8(answer[0]) == 0x30);
    FUZZ_CHECK(snmptest::wellFormed(answer));
    FUZZ_CHECK(answer.size() <= MaxAnswerSize);
    VersionTypeFlags versions;
    versions.fill(true);
    const QString value = DecodeSNMPMessage(answer, true, versions);
    FUZZ_CHECK(value.isEmpty() || value == QStringLiteral("230") || value == QString(300, QLatin1Char('v'))
               || value == QString(QChar(0)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = fuzz::bytesOf(data, size);
    RequestTypeFlags all;
    all.fill(true);
    RequestTypeFlags none;
    none.fill(false);
    check(datagram, QStringLiteral("public"), all);
    check(datagram, QString(150, QLatin1Char('k')), none);
    return 0;
}
