#include "device_link/PDUReplyCheck.h"

#include "device_link/mPDUCmd.h"

namespace corvantis {

PDUReplyVerdict checkPDUReply(const QByteArray &waiting, const PDUCommandInFlight &inFlight)
{
    const qsizetype n = waiting.size();
    if (n > PDUReplyMaxWaiting)
        return PDUReplyVerdict::Overflow;
    if (n < PDUReplyMinWaiting)
        return PDUReplyVerdict::WaitForMore;
    if (!waiting.startsWith("PD"))
        return PDUReplyVerdict::Discard;
    if (!waiting.endsWith(QByteArrayView("\x03\r\n", 3)))
        return n <= PDUReplyMaxIncomplete ? PDUReplyVerdict::WaitForMore : PDUReplyVerdict::Discard;
    if (!toIsValidPDUReply(waiting))
        return PDUReplyVerdict::Discard;
    if (inFlight.commandByte < 0 || waiting.mid(3, 2) != inFlight.pduIndex)
        return PDUReplyVerdict::Discard;
    // A PDU that refuses a command may not echo its command byte; only the
    // index tells whose refusal it is. Discarding it would have the link
    // resend, give up and call the PDU silent although it answered.
    if (quint8(waiting.at(2)) != PDUReplyOtherKind && quint8(waiting.at(5)) != inFlight.commandByte)
        return PDUReplyVerdict::Discard;
    return PDUReplyVerdict::Accept;
}

} // namespace corvantis
