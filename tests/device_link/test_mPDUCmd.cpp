/*
 * Checks the frames sent to a PDU and the length rules for its replies. A frame is text: four
 * delay digits, then the bytes in angle-bracket notation, which the tests decode to compare what
 * goes on the wire. Text fields have to reach the PDU literally, and characters that could break a
 * frame prevent it from being built. Replies are recognised by start, end and a length that
 * depends on status and command byte, and the table of commands ties a word to its command byte
 * and reply length.
 */
#include "device_link/mConvertion.h"
#include "device_link/mPDUCmd.h"

#include <gtest/gtest.h>

using namespace corvantis;

namespace {

// What the link puts on the wire for a frame: everything after the delay.
QByteArray wire(const QString &frame) { return toNotationToText(frame.mid(4)).toLatin1(); }

// Lets expected bytes be written as spaced pairs, with the spaces taken out before decoding.
QByteArray hex(const char *spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }

QByteArray spaces(int n) { return QByteArray(n, ' '); }

// A reply of `length` bytes with the given status and command byte.
QByteArray reply(quint8 status, quint8 commandByte, qsizetype length)
{
    QByteArray r = "PD";
    r.append(static_cast<char>(status));
    r.append("03");
    r.append(static_cast<char>(commandByte));
    // Six bytes are in place already and three follow, so length 12 puts three zeros between. The
    // length asked for must be at least 9 to be met.
    while (r.size() < length - 3)
        r.append('0');
    r.append("\x03\r\n", 3);
    return r;
}

} // namespace

TEST(PDUFrame, StatusPollFrameText)
{
    // The link keeps this text and compares its delay digits; other code
    // reads it as notation.
    EXPECT_EQ(toBuildPDUCmd("0x22P", "03", "", "", 0), "0000<06><50><44>03<16><47><0D><0A>");
}

TEST(PDUFrame, EveryCommandWordOnTheWire)
{
    struct Case {
        // The outlet is sent in different ways. 0x17P, 0x08P and 0x10P send both digits as given,
        // while 0x06P and 0x11P send it as a number without a leading zero: "07" goes out as the
        // one byte 37, "23" as 32 33. Names and locations in 0x06P, 0x09P and 0x10P fill exactly
        // sixteen characters, so "ABCDE" gets eleven spaces and twenty letters are cut to sixteen.
        const char *word, *index, *outlet, *parameter;
        // The delay asked for is held between 0 and 9999, because the frame has just four digits
        // for it: -7 becomes 0000 and 12000 becomes 9999.
        qint16 delay;
        // Some words set their own delay. 0x12P has 1500 even when 25 is asked for, and 0x08P has
        // 1500 when the parameter is exactly "1". With "1 " the comparison fails and the delay
        // asked for is used.
        const char *delayText;
        // The layout is 06 50 44, two index digits as characters, the command byte, the fields,
        // then 47 0D 0A. For 0x22P to index 03 this gives 06 50 44 30 33 16 47 0D 0A.
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"0x21P", "03", "00", "-", 0, "0000", hex("06 50 44 30 33 15 30 47 0D 0A")},
        {"0x17P", "00", "05", "-", 0, "0000", hex("06 50 44 30 30 11 30 35 47 0D 0A")},
        {"0x06P", "00", "00", "ABCDE", 0, "0000", hex("06 50 44 30 30 0F 30") + "ABCDE" + spaces(11) + hex("47 0D 0A")},
        {"0x06P", "02", "07", "N", 0, "0000", hex("06 50 44 30 32 0F 37") + "N" + spaces(15) + hex("47 0D 0A")},
        {"0x06P", "02", "23", "", 0, "0000", hex("06 50 44 30 32 0F 32 33") + spaces(16) + hex("47 0D 0A")},
        {"0x07P", "15", "--", "-", 0, "0000", hex("06 50 44 31 35 1A 47 0D 0A")},
        {"0x08P", "02", "05", "1", 0, "1500", hex("06 50 44 30 32 02 30 35 31 47 0D 0A")},
        {"0x08P", "02", "05", "0", 0, "0000", hex("06 50 44 30 32 02 30 35 30 47 0D 0A")},
        {"0x08P", "02", "05", "1 ", 0, "0000", hex("06 50 44 30 32 02 30 35 31 20 47 0D 0A")},
        {"0x09P", "01", "--", "ABCDEFGHIJKLMNOPQRST", 0, "0000",
         hex("06 50 44 30 31 03") + "ABCDEFGHIJKLMNOP" + hex("47 0D 0A")},
        {"0x10P", "01", "07", "Fan", 0, "0000", hex("06 50 44 30 31 04 30 37") + "Fan" + spaces(13) + hex("47 0D 0A")},
        {"0x11P", "00", "01", "160", 0, "0000", hex("06 50 44 30 30 05 31 31 36 30 47 0D 0A")},
        {"0x11P", "00", "00", "075", 0, "0000", hex("06 50 44 30 30 05 30 30 37 35 47 0D 0A")},
        {"0x12P", "04", "--", "", 0, "1500", hex("06 50 44 30 34 06 47 0D 0A")},
        {"0x12P", "04", "--", "", 25, "1500", hex("06 50 44 30 34 06 47 0D 0A")},
        {"0x16P", "00", "--", "-", 0, "0000", hex("06 50 44 30 30 10 47 0D 0A")},
        {"0x18P", "00", "", "", 0, "0000", hex("06 50 44 30 30 12 47 0D 0A")},
        {"0x20P", "00", "", "", 0, "0000", hex("06 50 44 30 30 14 47 0D 0A")},
        {"0x22P", "03", "", "", 0, "0000", hex("06 50 44 30 33 16 47 0D 0A")},
        {"0x22P", "03", "", "", 25, "0025", hex("06 50 44 30 33 16 47 0D 0A")},
        {"0x22P", "03", "", "", -7, "0000", hex("06 50 44 30 33 16 47 0D 0A")},
        {"0x22P", "03", "", "", 9999, "9999", hex("06 50 44 30 33 16 47 0D 0A")},
        {"0x22P", "03", "", "", 12000, "9999", hex("06 50 44 30 33 16 47 0D 0A")},
        {"0x23T", "11", "", "", 0, "0000", hex("06 50 44 31 31 34 47 0D 0A")},
        {"0x24T", "00", "01", "350", 0, "0000", hex("06 50 44 30 30 30 33 35 30 47 0D 0A")},
    };
    for (const Case &c : cases) {
        const QString frame = toBuildPDUCmd(c.word, c.index, c.outlet, c.parameter, c.delay);
        // The delay is checked apart from the bytes because wire() drops the first four
        // characters.
        EXPECT_EQ(frame.left(4), c.delayText) << c.word << " " << c.parameter;
        EXPECT_EQ(wire(frame), c.bytes) << c.word << " " << c.parameter;
    }
}

// Names and locations are typed by users: they reach the PDU character for
// character, even when they look like byte notation, and they are padded by
// their own length.
TEST(PDUFrame, UserTextIsNeverReadAsNotation)
{
    // The location has eight visible characters, so eight spaces follow. Read as notation it would
    // shrink to two bytes, CR and LF, and upset both the padding and the frame.
    const QString frame = toBuildPDUCmd("0x09P", "00", "--", "<0D><0A>", 0);
    EXPECT_EQ(wire(frame), hex("06 50 44 30 30 03") + "<0D><0A>" + spaces(8) + hex("47 0D 0A"));

    EXPECT_EQ(wire(toBuildPDUCmd("0x10P", "00", "01", "a<41>b", 0)),
              hex("06 50 44 30 30 04 30 31") + "a<41>b" + spaces(10) + hex("47 0D 0A"));
    // The 0x24T parameter is sent without padding, so two characters stay two bytes.
    EXPECT_EQ(wire(toBuildPDUCmd("0x24T", "00", "00", "<<", 0)), hex("06 50 44 30 30 30 3C 3C 47 0D 0A"));
    // A name of sixteen "<" still gives sixteen bytes.
    EXPECT_EQ(wire(toBuildPDUCmd("0x06P", "00", "00", QString(20, u'<'), 0)),
              hex("06 50 44 30 30 0F 30") + QByteArray(16, '<') + hex("47 0D 0A"));
}

// Text that reaches a frame is printable ASCII: a control character could
// end the frame and start another one, and a character above 126 is not
// what the PDU reads back. No frame is built for it, whatever the word.
TEST(PDUFrame, TextOutsidePrintableAsciiBuildsNoFrame)
{
    struct Case {
        const char *what;
        const char *word;
        // These fields are QString so that rows can hold control characters and characters beyond
        // Latin-1.
        QString pduIndex;
        QString outlet;
        QString parameter;
    };
    // Sent as it stands, this text would close the frame after its first character with G, CR, LF
    // and go on with the start of another frame, addressed to PDU 01.
    const QString injected = QStringLiteral("1G\r\n") + QChar(6) + "PD01" + QChar(2) + "061";
    // Rows vary the field that holds the bad character, since index, outlet and parameter all have
    // to be checked. The last row has its CR in seventeenth place: the check covers the whole
    // text, before it is cut to sixteen characters.
    const std::vector<Case> cases = {
        {"state carrying a second frame", "0x08P", "00", "04", injected},
        {"name carrying a second frame", "0x06P", "01", "00", QStringLiteral("ab") + QChar(6) + "PD01" + QChar(2)},
        {"location with a line feed", "0x09P", "00", "--", "Room\n2"},
        {"outlet name with the start byte", "0x10P", "00", "01", QString(QChar(2))},
        {"threshold with a tab", "0x24T", "00", "00", "3\t5"},
        {"alarm current with the record separator", "0x11P", "00", "01", QStringLiteral("16") + QChar(30)},
        {"name with a Latin-1 letter", "0x09P", "00", "--", QString::fromLatin1("Rack \xC4")},
        {"name with DEL", "0x06P", "00", "00", QStringLiteral("a") + QChar(127)},
        {"name beyond one byte", "0x06P", "00", "00", QStringLiteral("a") + QChar(0x20AC)},
        {"outlet field with a control byte", "0x10P", "00", QStringLiteral("0") + QChar(3), "n"},
        {"PDU index with a control byte", "0x22P", QStringLiteral("0") + QChar(13), "", ""},
        {"hostile text past the sixteen characters sent", "0x06P", "00", "00", QString(16, u'a') + "\r"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toBuildPDUCmd(QLatin1String(c.word), c.pduIndex, c.outlet, c.parameter, 0), QString()) << c.what;
    // Fields the word does not send are not looked at.
    EXPECT_NE(toBuildPDUCmd("0x22P", "00", "\r\n", injected, 0), QString());
}

TEST(PDUFrame, WordsOutsideTheTableAndBadNumbers)
{
    // Lookup is exact and case-sensitive.
    EXPECT_EQ(toBuildPDUCmd("0x99P", "00", "00", "x", 0), "0000<06><50><44><47><0D><0A>");
    // An unknown word, here one that differs only in case, still gives a frame. It holds only the
    // start and end bytes, without index or command byte, and keeps the delay asked for.
    EXPECT_EQ(toBuildPDUCmd("0x22p", "00", "", "", 30), "0030<06><50><44><47><0D><0A>");
    EXPECT_EQ(toBuildPDUCmd("", "00", "", "", 0), "0000<06><50><44><47><0D><0A>");
    // An outlet field that must be a number and is not gives no frame.
    EXPECT_EQ(toBuildPDUCmd("0x06P", "00", "ab", "Name", 0), "");
    // "--" is fine for words that do not send an outlet, but 0x11P has to turn it into a number.
    EXPECT_EQ(toBuildPDUCmd("0x11P", "00", "--", "160", 0), "");
}

TEST(PDUReply, LengthByStatusAndCommandByte)
{
    struct Case {
        quint8 commandByte;
        int length;
    };
    // A length of 0 means that no reply is known for that command byte. The rows include
    // neighbours of valid bytes, such as 01, 07 and 13.
    const std::vector<Case> acknowledged = {
        {0x02, 12}, {0x03, 12}, {0x04, 12}, {0x05, 12}, {0x06, 12}, {0x0F, 12}, {0x30, 12}, {0x12, 18},
        {0x14, 18}, {0x10, 26}, {0x11, 26}, {0x15, 26}, {0x1A, 32}, {0x16, 69}, {0x34, 87}, {0x00, 0},
        {0x01, 0},  {0x07, 0},  {0x13, 0},  {0x17, 0},  {0x22, 0},  {0x35, 0},  {0xFF, 0},
    };
    for (const Case &c : acknowledged) {
        EXPECT_EQ(toPDUReplyLength(0x06, c.commandByte), c.length) << int(c.commandByte);
        // Status 0F is always 12 bytes, whatever the command byte.
        EXPECT_EQ(toPDUReplyLength(0x0F, c.commandByte), 12) << int(c.commandByte);
        // Other statuses have no length at all, even together with a command byte from the table.
        for (quint8 status : {0x00, 0x05, 0x07, 0x15, 0x50})
            EXPECT_EQ(toPDUReplyLength(status, c.commandByte), 0) << int(status);
    }
}

TEST(PDUReply, AcceptsExactlyOneWholeReply)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        bool valid;
    };
    // Only the second byte is changed. Length, status, command byte and end stay right, so nothing
    // but the check of the start can refuse it.
    QByteArray wrongStart = reply(0x06, 0x16, 69);
    wrongStart[1] = 'X';
    QByteArray wrongEnd = reply(0x06, 0x16, 69);
    // Index 66 is 69 - 3, the first of the three closing bytes. CR and LF after it stay right.
    wrongEnd[66] = 0x04;
    // The stray byte row is cut to 12 bytes in all, so it has the right length and fails because
    // its content is shifted. Two joined replies make 24 bytes and are refused too, although both
    // halves are good.
    const std::vector<Case> cases = {
        {"name read, 26", reply(0x06, 0x15, 26), true},
        {"name read, 27", reply(0x06, 0x15, 27), false},
        {"name read, 25", reply(0x06, 0x15, 25), false},
        {"status, 69", reply(0x06, 0x16, 69), true},
        {"status, 68", reply(0x06, 0x16, 68), false},
        {"sensor status, 87", reply(0x06, 0x34, 87), true},
        {"status length for sensor", reply(0x06, 0x34, 69), false},
        {"model, 32", reply(0x06, 0x1A, 32), true},
        {"switch ack, 12", reply(0x06, 0x02, 12), true},
        {"other kind, 12", reply(0x0F, 0x16, 12), true},
        {"other kind, unknown byte", reply(0x0F, 0x77, 12), true},
        {"other kind, 13", reply(0x0F, 0x02, 13), false},
        {"unknown status", reply(0x07, 0x02, 12), false},
        {"unknown command byte", reply(0x06, 0x13, 12), false},
        {"two replies", reply(0x06, 0x02, 12) + reply(0x06, 0x02, 12), false},
        {"stray byte first", "x" + reply(0x06, 0x02, 12).left(11), false},
        {"wrong start", wrongStart, false},
        {"wrong end", wrongEnd, false},
        {"short", QByteArray("PD\x06", 3), false},
        {"empty", QByteArray(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toIsValidPDUReply(c.bytes), c.valid) << c.what;
}

// The reply every command asks for is accepted at its length and at no other.
TEST(PDUReply, EveryCommandsReplyLength)
{
    // Runs over the table itself, so a command added there is covered without a new row here.
    for (const PDUCommand &command : PDUCommandTable) {
        // The replies below differ from the accepted one only in the number of filler bytes, which
        // shows that a single byte either way is enough for a refusal.
        const int n = command.replyLength;
        EXPECT_TRUE(toIsValidPDUReply(reply(0x06, command.commandByte, n))) << command.word;
        EXPECT_FALSE(toIsValidPDUReply(reply(0x06, command.commandByte, n - 1))) << command.word;
        EXPECT_FALSE(toIsValidPDUReply(reply(0x06, command.commandByte, n + 1))) << command.word;
    }
}

TEST(PDUCommandTable, LookupByWord)
{
    // Stops the test when the word is not found, because the next line reads through the pointer.
    ASSERT_NE(toFindPDUCommand(u"0x23T"), nullptr);
    EXPECT_EQ(toFindPDUCommand(u"0x23T")->commandByte, 0x34);
    EXPECT_EQ(toFindPDUCommand(u"0x23P"), nullptr);
    EXPECT_EQ(toFindPDUCommand(u"0x06"), nullptr);
    // The whole word has to match: neither a shortened word, as in the line before, nor one with a
    // character added is found.
    EXPECT_EQ(toFindPDUCommand(u"0x06PX"), nullptr);
    // The words the code names itself are found when it is compiled.
    EXPECT_EQ(&PDUCommandOf("0x23T"), toFindPDUCommand(u"0x23T"));
    EXPECT_EQ(QString(PDUWord("0x22P")), QStringLiteral("0x22P"));
}
