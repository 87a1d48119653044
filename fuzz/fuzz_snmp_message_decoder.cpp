// Any message through the decoder of the test manager and the debug panes:
// the value or the dump of its fields, or the empty text, never a crash; and
// the value shown alone is the value the dump shows.
//
// The byte notation and OID text routines the manager's fields go through
// have a target of their own (fuzz_snmp_notation): they turn every input
// byte into several characters, and run here on every message they made
// each run about twenty times slower, all of it spent outside the decoder.

#include "fuzz/FuzzCheck.h"
#include "snmp_codec/MessageDecoder.h"

#include <cstddef>
#include <cstdint>

using namespace marlowin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    VersionTypeFlags versions;
    versions.fill(true);

    const QString value = DecodeSNMPMessage(bytes, true, versions);
    const QString dump = DecodeSNMPMessage(bytes, false, versions);
    FUZZ_CHECK(value.isEmpty() || dump.contains(QStringLiteral("OID 1 Value   : ") + value + QStringLiteral("\r\n")));
    FUZZ_CHECK(!dump.isEmpty() || value.isEmpty());

    // A version switched off refuses the message whatever else it holds.
    if (!dump.isEmpty()) {
        VersionTypeFlags none;
        none.fill(false);
        FUZZ_CHECK(DecodeSNMPMessage(bytes, false, none).isEmpty());
    }
    return 0;
}
