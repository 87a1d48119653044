/*
 * Checks how the bytes received so far are judged against the command still waiting for its
 * answer. A builder makes replies of any status, index, command byte and total length, and a table
 * pairs such byte runs with a command in flight and the verdict expected. The whole run is judged
 * at once, so a good reply with anything before or after it is not accepted. Verdicts are compared
 * by name, which makes a failed row readable.
 */
#include "device_link/PDUReplyCheck.h"

#include <gtest/gtest.h>

using namespace corvantis;

namespace {

// "P" "D", status, index, command byte, digits as data, 03 CR LF.
QByteArray reply(quint8 status, const char *index, quint8 commandByte, int length)
{
    // The first six bytes are fixed in place: two letters, status, two index characters, command
    // byte. The index must therefore point to at least two characters.
    QByteArray bytes("PD", 2);
    bytes.append(char(status));
    bytes.append(index, 2);
    bytes.append(char(commandByte));
    // Stops three bytes short to leave room for the end. For length 12 the six leading bytes are
    // followed by the digits 6, 7 and 8, then the three closing bytes. A length below 9 would
    // still give nine bytes.
    while (bytes.size() < length - 3)
        bytes.append(char('0' + bytes.size() % 10));
    bytes.append("\x03\r\n", 3);
    return bytes;
}

QByteArray filler(int size) { return QByteArray(size, 'x'); }

const char *verdictName(PDUReplyVerdict v)
{
    // There is no default branch, so a compiler that checks switches over enums can report a
    // verdict added later and not named here.
    switch (v) {
    case PDUReplyVerdict::WaitForMore:
        return "WaitForMore";
    case PDUReplyVerdict::Discard:
        return "Discard";
    case PDUReplyVerdict::Overflow:
        return "Overflow";
    case PDUReplyVerdict::Accept:
        return "Accept";
    }
    // Reached only for a value that is none of the verdicts above.
    return "?";
}

} // namespace

TEST(PDUReplyCheck, JudgesEverythingWaitingAsOneReply)
{
    const PDUCommandInFlight nameRead{"03", 0x15}; // "0x21P" to PDU 03, 26-byte reply
    const PDUCommandInFlight statusRead{"00", 0x16}; // "0x22P" to PDU 00, 69-byte reply
    // Stands for no command waiting. A complete reply is then discarded, but a run of 301 bytes
    // still counts as an overflow, so size decides before the command in flight matters.
    const PDUCommandInFlight nothing{};
    const QByteArray name = reply(0x06, "03", 0x15, 26);
    const QByteArray status = reply(0x06, "00", 0x16, 69);

    struct Case {
        const char *what;
        QByteArray waiting;
        PDUCommandInFlight inFlight;
        PDUReplyVerdict expected;
    };
    // The rows sit on both sides of each limit. An unfinished run is waited for up to 100 bytes
    // and discarded from 101, and above 300 bytes it overflows. "PD" + filler(98) makes exactly
    // 100 bytes.
    const Case cases[] = {
        {"the reply in flight", name, nameRead, PDUReplyVerdict::Accept},
        {"status read", status, statusRead, PDUReplyVerdict::Accept},
        {"status read with sensor", reply(0x06, "15", 0x34, 87), {"15", 0x34}, PDUReplyVerdict::Accept},
        {"acknowledgement of a write", reply(0x06, "00", 0x02, 12), {"00", 0x02}, PDUReplyVerdict::Accept},
        {"status 0F is 12 bytes whatever the command", reply(0x0F, "00", 0x16, 12), statusRead,
         PDUReplyVerdict::Accept},
        {"one byte too many", reply(0x06, "03", 0x15, 27), nameRead, PDUReplyVerdict::Discard},
        {"one byte too few", reply(0x06, "03", 0x15, 25), nameRead, PDUReplyVerdict::Discard},
        {"status 0F of 13 bytes", reply(0x0F, "03", 0x15, 13), nameRead, PDUReplyVerdict::Discard},
        {"unknown status", reply(0x07, "03", 0x15, 26), nameRead, PDUReplyVerdict::Discard},
        {"status 06 for a byte outside the table", reply(0x06, "03", 0x99, 12), {"03", 0x99}, PDUReplyVerdict::Discard},
        {"ends right but is too short for any reply", reply(0x0F, "03", 0x15, 10), nameRead, PDUReplyVerdict::Discard},
        {"nine bytes", name.left(9), nameRead, PDUReplyVerdict::WaitForMore},
        {"most of a reply", status.left(60), statusRead, PDUReplyVerdict::WaitForMore},
        {"100 bytes without the end", "PD" + filler(98), statusRead, PDUReplyVerdict::WaitForMore},
        {"101 bytes without the end", "PD" + filler(99), statusRead, PDUReplyVerdict::Discard},
        {"150 bytes without the end", "PD" + filler(148), statusRead, PDUReplyVerdict::Discard},
        {"stray bytes before the reply", "\x15\x00" + name, nameRead, PDUReplyVerdict::Discard},
        {"noise", filler(20), nameRead, PDUReplyVerdict::Discard},
        {"two replies together", name + name, nameRead, PDUReplyVerdict::Discard},
        {"300 bytes are judged", "PD" + filler(298), statusRead, PDUReplyVerdict::Discard},
        {"301 bytes overflow", "PD" + filler(299), statusRead, PDUReplyVerdict::Overflow},
        {"301 bytes of anything overflow", filler(301), nothing, PDUReplyVerdict::Overflow},
        // Nothing in flight, or another command in flight: a late or stray
        // reply is not handed on as an answer.
        {"nothing in flight", name, nothing, PDUReplyVerdict::Discard},
        {"another PDU's reply", reply(0x06, "04", 0x15, 26), nameRead, PDUReplyVerdict::Discard},
        {"another command's reply", reply(0x06, "03", 0x10, 26), nameRead, PDUReplyVerdict::Discard},
        // A refusal need not carry the command byte of the frame it refuses.
        {"refusal naming another command", reply(0x0F, "00", 0x34, 12), statusRead, PDUReplyVerdict::Accept},
        {"refusal naming no command", reply(0x0F, "00", 0x00, 12), statusRead, PDUReplyVerdict::Accept},
        {"refusal with nothing in flight", reply(0x0F, "00", 0x16, 12), nothing, PDUReplyVerdict::Discard},
        {"refusal from another PDU", reply(0x0F, "01", 0x16, 12), statusRead, PDUReplyVerdict::Discard},
    };
    // EXPECT_STREQ compares the characters of the two names, not their addresses, and c.what tells
    // which row failed.
    for (const Case &c : cases)
        EXPECT_STREQ(verdictName(checkPDUReply(c.waiting, c.inFlight)), verdictName(c.expected)) << c.what;
}
