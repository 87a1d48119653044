#pragma once

#include <QByteArray>

// What a link does with the bytes waiting in its TCP socket. The dongle's
// stream carries no framing beyond "P" "D" first and 03 CR LF last, so the
// link looks at everything waiting at once and takes it only when it is
// exactly one reply to the command it is waiting on.

namespace corvantis {

// More than this waiting means the link has lost step with the dongle: it
// drops everything and connects again.
inline constexpr int PDUReplyMaxWaiting = 300;
// Fewer than this cannot be judged yet.
inline constexpr int PDUReplyMinWaiting = 10;
// Up to this many bytes without the reply's end are kept for more to come;
// beyond it they are taken for noise.
inline constexpr int PDUReplyMaxIncomplete = 100;

// The command a link is waiting on an answer for, as its frame was sent.
struct PDUCommandInFlight {
    QByteArray pduIndex; // the two PDU index characters of the frame
    int commandByte = -1; // the frame's command byte; -1: nothing in flight
};

enum class PDUReplyVerdict {
    WaitForMore, // leave the bytes in the socket until more arrive
    Discard, // read and drop everything waiting; the command stays outstanding
    Overflow, // drop everything waiting and set the connection up again
    Accept, // everything waiting is the reply to the command in flight
};

// Judges everything waiting in the socket. A well-formed reply is accepted
// only when its PDU index and command byte are those of the frame in flight
// (a refusal, status 0F, only needs the index to match):
// a late answer to a command already given up, or one to another PDU, would
// otherwise be handed on as the answer to the command being served.
PDUReplyVerdict checkPDUReply(const QByteArray &waiting, const PDUCommandInFlight &inFlight);

} // namespace corvantis
