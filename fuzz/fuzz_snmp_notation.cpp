// Any text through the byte notation and OID routines of the agent's test
// manager, whose fields people type: a result or an empty one, never a
// crash, and what is encoded decodes to the same.

#include "fuzz/FuzzCheck.h"
#include "snmp_codec/OIDCodec.h"
#include "snmp_codec/mGeneralConvertion.h"

#include <cstddef>
#include <cstdint>

using namespace marlowin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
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
