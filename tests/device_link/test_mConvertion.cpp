/*
 * Checks the conversions between raw bytes and a text notation that writes a byte as two
 * upper-case hex digits in angle brackets, so a byte takes four characters. Besides both
 * directions it covers hex and binary helpers, decoders for addresses and numbers, and filters
 * that clean text. Many rows are malformed on purpose, because the conversions do not fail on such
 * input: they copy it, count it as zero, stop early or return empty text, and callers see exactly
 * that result.
 */
#include "device_link/mConvertion.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corvantis;

namespace {

// Takes int values because a constant such as 0xC8 does not fit a signed char and could not stand
// in a braced list of char.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}

QByteArray allBytes()
{
    QByteArray bytes;
    for (int v = 0; v < 256; ++v)
        bytes.append(static_cast<char>(v));
    return bytes;
}

} // namespace

TEST(ByteNotation, BytesToNotationWritesTwoUpperCaseDigitsPerByte)
{
    const QByteArray bytes = bytesOf({0, 15, 255});
    // The second argument is the index of the last byte, not a count: 2 gives three elements, 0
    // gives one and -1 gives none.
    EXPECT_EQ(toBytesToNotation(bytes, 2), "<00><0F><FF>");
    EXPECT_EQ(toBytesToNotation(bytes, 0), "<00>");
    EXPECT_EQ(toBytesToNotation(bytes, -1), "");
    EXPECT_EQ(toBytesToNotation(bytesOf({0xC8, 0x0A}), 1), "<C8><0A>");
    // Asking for more bytes than there are stops at the last one.
    EXPECT_EQ(toBytesToNotation(bytes, 7), "<00><0F><FF>");
    EXPECT_EQ(toBytesToNotation(QByteArray(), 0), "");
}

// Every byte value survives both ways, and the byte text is Latin-1: a codec
// that lost the high half or wrote lower-case digits fails here.
TEST(ByteNotation, EveryByteRoundTrips)
{
    const QByteArray bytes = allBytes();
    const QString notation = toBytesToNotation(bytes, 255);
    // 256 bytes at four characters each. Byte number n starts at 4 * n, which the next check uses
    // to pick out AB.
    ASSERT_EQ(notation.size(), 1024);
    EXPECT_EQ(notation.mid(4 * 0xAB, 4), "<AB>");
    EXPECT_EQ(toNotationToBytes(notation), bytes);
    EXPECT_EQ(toNotationToText(notation), QString::fromLatin1(bytes));
    EXPECT_EQ(toNotationToText(notation).toLatin1(), bytes);
}

TEST(ByteNotation, NotationToTextCopiesEverythingThatIsNotAnElement)
{
    struct Case {
        const char *notation;
        QString text;
    };
    // Only an opening bracket, two upper-case hex digits and a closing bracket are decoded.
    // Anything else is copied one character at a time, so after a stray "<" the element that
    // follows is still found.
    const std::vector<Case> cases = {
        {"<41>B<43>", "ABC"},
        {"<41>x<42>", "AxB"},
        {"<41><4", "A<4"},
        {"<G5>", "<G5>"},
        {"<5G>", "<5G>"},
        {"<0f>", "<0f>"}, // lower case is no digit
        {"A<", "A<"}, // lone "<" at the end
        {"<41", "<41"}, // no closing bracket
        {"<<41>", "<A"}, // a stray "<" before an element
        {"<41>>", "A>"},
        {"0000<06><50><44>", QString("0000") + QChar(6) + "PD"},
        {"<00><FF>", QString(QChar(0)) + QChar(0xFF)},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toNotationToText(c.notation), c.text) << c.notation;
}

TEST(ByteNotation, NotationToBytesSizesByLengthAndStopsAtPlainCharacters)
{
    struct Case {
        const char *notation;
        QByteArray bytes;
    };
    // The array size is fixed beforehand from the length: characters / 4 - 1, rounded with halves
    // going to the even number, is the last index. "<41>x<42>" has 9 characters, so 1.25 becomes 1
    // and there are two slots. Decoding stops at the "x" and the second slot keeps its zero.
    // Twelve "<" give 2, so three slots, which is where the last row has to stop.
    const std::vector<Case> cases = {
        {"<06><50><44>", bytesOf({6, 80, 68})},
        {"<41>x<42>", bytesOf({65, 0})}, // ends at the "x"
        {"x<41>", bytesOf({0})},
        {"<G5><41>", bytesOf({0, 0})}, // bad "<" uses a slot, then "G" ends it
        {"<41><42>X", bytesOf({65, 66})}, // 9 / 4 - 1 = 1.25 -> 2 bytes
        {"<41><42>XYZ", bytesOf({65, 66, 0})}, // 1.75 -> 3 bytes
        {"<41><42><4", bytesOf({65, 66, 0})}, // 1.5 -> 2 (even) -> 3 bytes
        {"<41><42><43><4", bytesOf({65, 66, 67})}, // 2.5 -> 2 (even) -> 3 bytes
        {"<41><42><43><44><4", bytesOf({65, 66, 67, 68, 0})}, // 3.5 -> 4 (even) -> 5 bytes
        {"<4", bytesOf({0})}, // -0.5 -> 0 -> 1 byte
        {"<", QByteArray()}, // -0.75 -> -1 -> none
        {"", QByteArray()},
        // Malformed elements that would need more slots than the array has
        // stop when it is full instead of writing past it.
        {"<<<<<<<<<<<<", bytesOf({0, 0, 0})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toNotationToBytes(c.notation), c.bytes) << c.notation;
}

TEST(ByteNotation, HexHelpers)
{
    // Empty text is not hex, and neither is lower case or text with a space around the digits.
    EXPECT_FALSE(toIsHexText(""));
    EXPECT_TRUE(toIsHexText("0F"));
    EXPECT_TRUE(toIsHexText("0123456789ABCDEF"));
    for (const char *text : {"0f", "G5", "5G", " 5", "5 "})
        EXPECT_FALSE(toIsHexText(text)) << text;

    struct Case {
        const char *text;
        int value;
    };
    // A character that is no upper-case digit counts as 0 but keeps its place: "5G" is 5 * 16 + 0
    // = 80 and "G5" is 5. "FFFF" must stay positive.
    for (const Case &c : std::vector<Case>{{"7FFF", 32767},
                                           {"0FA0", 4000},
                                           {"FF", 255},
                                           {"00", 0},
                                           {"G5", 5},
                                           {"5G", 80},
                                           {"ff", 0},
                                           {"", 0},
                                           {"FFFF", 65535}})
        EXPECT_EQ(toHexToInt(c.text), c.value) << c.text;

    // Exactly one character is expected, so "AB" gives 0. Zero is both a valid digit and the
    // answer to bad input.
    for (const Case &c :
         std::vector<Case>{{"0", 0}, {"9", 9}, {"A", 10}, {"F", 15}, {"a", 0}, {"G", 0}, {"AB", 0}, {"", 0}})
        EXPECT_EQ(toHexDigitValue(c.text), c.value) << c.text;
}

TEST(ByteNotation, BinaryDigitsMostSignificantFirst)
{
    struct Case {
        const char *notation;
        const char *binary;
    };
    // The text is taken four characters at a time and only the middle two are used. A becomes 1010
    // and 5 becomes 0101.
    const std::vector<Case> cases = {
        {"<A5><0F>", "1010010100001111"},
        {"<A5><0F><1", "1010010100001111"}, // a short last piece is dropped
        {"<FF>", "11111111"},
        {"<00>", "00000000"},
        {"<01><80>", "0000000110000000"},
        {"<0g>", "0000g"}, // a non-digit is copied
        {"xABy", "10101011"}, // brackets are not checked
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toNotationToBinary(c.notation), c.binary) << c.notation;
    EXPECT_EQ(toHexByteToBinary("<3C>"), "00111100");
}

TEST(ByteNotation, FixedLengthDecodersCheckOnlyTheLength)
{
    using Decoder = std::function<QString(const QString &)>;
    // One table serves four decoders. The name is there only for the failure message.
    struct Case {
        const char *name;
        Decoder decode;
        const char *notation;
        const char *result;
    };
    // IP needs 16 characters, MAC 24, Word 8 and Byte 4, and any other length gives empty text.
    // Within the right length nothing is refused: G4 in an address counts as 4, and MAC copies its
    // digits as they stand, lower case included. Word has its low byte first, so <A0><0F> is
    // 0x0FA0, which is 4000.
    const std::vector<Case> cases = {
        {"IP", toNotationToIP, "<C0><A8><01><64>", "192.168.1.100"},
        {"IP", toNotationToIP, "<00><00><00><00>", "0.0.0.0"},
        {"IP", toNotationToIP, "<FF><FF><FF><FF>", "255.255.255.255"},
        {"IP", toNotationToIP, "<C0><A8><01><6>", ""},
        {"IP", toNotationToIP, "<C0><A8><01><64>x", ""},
        {"IP", toNotationToIP, "<C0><A8><01><G4>", "192.168.1.4"}, // a non-digit counts 0
        {"MAC", toNotationToMAC, "<00><1A><2B><3C><4D><5E>", "00:1A:2B:3C:4D:5E"},
        {"MAC", toNotationToMAC, "<00><1a><2b><3C><4D><5E>", "00:1a:2b:3C:4D:5E"},
        {"MAC", toNotationToMAC, "<00><1A><2B><3C><4D>", ""},
        {"Word", toNotationToWord, "<A0><0F>", "4000"}, // first byte low
        {"Word", toNotationToWord, "<FF><7F>", "32767"},
        {"Word", toNotationToWord, "<00><80>", "32768"}, // ports above 32767 too
        {"Word", toNotationToWord, "<FF><FF>", "65535"},
        {"Word", toNotationToWord, "<A0><0F>x", ""},
        {"Byte", toNotationToByteValue, "<FF>", "255"},
        {"Byte", toNotationToByteValue, "<0F>", "15"},
        {"Byte", toNotationToByteValue, "<0F><01>", ""},
        {"Byte", toNotationToByteValue, "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.decode(c.notation), c.result) << c.name << " " << c.notation;
}

TEST(ByteNotation, Sanitisers)
{
    EXPECT_EQ(toRemoveSpecialChar("  a#b;c  "), "abc");
    EXPECT_EQ(toRemoveSpecialChar("x\"&'\\y"), "xy");
    // Trimming has to come after the removal. Trimmed first, this text would keep the spaces that
    // stood between the "#" signs and the letters.
    EXPECT_EQ(toRemoveSpecialChar(" # a b # "), "a b"); // inner spaces stay
    EXPECT_EQ(toRemoveSpecialChar("\tab\t"), "\tab\t"); // only spaces are trimmed
    EXPECT_EQ(toRemoveNonPrintable(QString("ab") + QChar(7) + "c "), "abc");
    // The kept range ends at "~", which is 126. Character 127 and the Latin-1 letter are dropped,
    // as is the zero character.
    EXPECT_EQ(toRemoveNonPrintable(QString(" ") + QChar(0) + "x~" + QChar(127) + QChar(0xE9) + " "), "x~");
    EXPECT_EQ(toRemoveNonPrintable(QString(QChar(0)) + QChar(0x1F)), "");
}
