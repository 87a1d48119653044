// Whatever waits in a link's TCP socket, judged against a command in flight:
// taken exactly when it is one whole reply to that command (a refusal only
// has to name the PDU), with the length its status and command byte give, and otherwise left, dropped or taken as
// lost step. The first two input bytes choose the command in flight (a row of
// the command table, or none) and its PDU index; the rest is what waits.

#include "device_link/PDUReplyCheck.h"
#include "device_link/mConvertion.h"
#include "device_link/mPDUCmd.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

using namespace corvantis;

namespace {

// The length a reply must have, read from the command table here rather
// than through the routine under test: 0 when no reply has this status and
// command byte.
int expectedLength(quint8 status, quint8 commandByte)
{
    if (status == PDUReplyOtherKind)
        return PDUReplyOtherKindLength;
    if (status != PDUReplyAcknowledged)
        return 0;
    for (const PDUCommand &c : PDUCommandTable) {
        if (c.commandByte == commandByte)
            return c.replyLength;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    PDUCommandInFlight inFlight;
    const size_t row = data[0] % (PDUCommandTable.size() + 1);
    if (row < PDUCommandTable.size())
        inFlight.commandByte = PDUCommandTable[row].commandByte;
    inFlight.pduIndex = QByteArray::number(data[1] % 16).rightJustified(2, '0');
    const QByteArray waiting = fuzz::bytesOf(data + 2, size - 2);
    const qsizetype n = waiting.size();

    const PDUReplyVerdict verdict = checkPDUReply(waiting, inFlight);
    if (n > PDUReplyMaxWaiting)
        FUZZ_CHECK(verdict == PDUReplyVerdict::Overflow);
    else
        FUZZ_CHECK(verdict != PDUReplyVerdict::Overflow);
    if (n < PDUReplyMinWaiting)
        FUZZ_CHECK(verdict == PDUReplyVerdict::WaitForMore);
    if (n > PDUReplyMaxIncomplete)
        FUZZ_CHECK(verdict != PDUReplyVerdict::WaitForMore);

    const auto *b = reinterpret_cast<const quint8 *>(waiting.constData());
    const bool framed = n >= PDUReplyOtherKindLength && b[0] == 'P' && b[1] == 'D' && b[n - 3] == 0x03
        && b[n - 2] == 0x0D && b[n - 1] == 0x0A;
    const bool wholeReply = framed && n == expectedLength(b[2], b[5]);
    FUZZ_CHECK(toIsValidPDUReply(waiting) == wholeReply);

    // A refusal (the 12-byte other kind) need only name the PDU in flight;
    // an acknowledgement must also echo the command byte.
    const bool forInFlight = wholeReply && inFlight.commandByte >= 0 && waiting.mid(3, 2) == inFlight.pduIndex
        && (b[2] == PDUReplyOtherKind || b[5] == inFlight.commandByte);
    if (n >= PDUReplyMinWaiting && n <= PDUReplyMaxWaiting)
        FUZZ_CHECK((verdict == PDUReplyVerdict::Accept) == forInFlight);
    else
        FUZZ_CHECK(verdict != PDUReplyVerdict::Accept);

    if (verdict == PDUReplyVerdict::Accept) {
        // The link hands the reply on as byte notation; the handlers read the
        // bytes back from it.
        const QString notation = toBytesToNotation(waiting, int(n) - 1);
        FUZZ_CHECK(notation.size() == 4 * n);
        FUZZ_CHECK(toNotationToBytes(notation) == waiting);
        FUZZ_CHECK(toNotationToText(notation) == QString::fromLatin1(waiting));
    }
    return 0;
}
