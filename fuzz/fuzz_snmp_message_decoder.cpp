// Any message through the decoder of the test manager and the debug panes,
// and any text through the notation and OID routines it builds on: a result
// or an empty one, never a crash.

#include "fuzz/FuzzCheck.h"
#include "snmp_codec/MessageDecoder.h"
#include "snmp_codec/OIDCodec.h"
#include "snmp_codec/mGeneralConvertion.h"

#include <cstddef>
#include <cstdint>

using namespace marlowin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    VersionTypeFlags versions;
    versions.fill(true);

    const QString value = DecodeSNMPMessage(bytes, true, versions);
    const QString dump = DecodeSNMPMessage(bytes, false, versions);
    FUZZ_CHECK(value.isEmpty() || dump.contains(QStringLiteral("OID 1 Value   : ") + value + QStringLiteral("\r\n")));
    FUZZ_CHECK(!dump.isEmpty() || value.isEmpty());

    const QString text = QString::fromLatin1(bytes);
    const std::optional<QByteArray> parsed = ByteNotationToBytes(text);
    (void)parsed;
    (void)HexDump(text);
    const QString notation = TextToByteNotation(text);
    FUZZ_CHECK(notation.size() % 4 == 0);
    const std::optional<QByteArray> back = ByteNotationToBytes(BytesToByteNotation(bytes));
    FUZZ_CHECK(bytes.isEmpty() || back == bytes);

    const std::optional<QString> oid = DecodeOID(bytes);
    if (oid && !oid->isEmpty()) {
        // What was decoded encodes again, within the 21-byte limit.
        const std::optional<QByteArray> encoded = EncodeOID(*oid);
        FUZZ_CHECK(!encoded || DecodeOID(*encoded) == oid);
    }
    const std::optional<QByteArray> contents = EncodeOID(text);
    FUZZ_CHECK(!contents || (DecodeOID(*contents).has_value() && contents->size() <= 21));
    return 0;
}
