/*
 * Checks the text and number conversions used by the SNMP codec, mostly through tables of input
 * and expected output. The central form is byte notation, which writes a byte as two upper-case
 * hex digits in angle brackets; text and raw bytes are turned into it, and it is turned back into
 * bytes. Where a conversion can fail, its result is an optional. Comparing that optional with a
 * plain value also asserts success, because an empty optional equals no value. The tests share no
 * state.
 */
#include "snmp_codec/mGeneralConvertion.h"
#include "snmp_codec/mSckfunctions.h"

#include <gtest/gtest.h>

using namespace marlowin;

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

} // namespace

TEST(StatusTexts, ListenerStateWords)
{
    // The whole text is matched, not its first digit: "10" gives an empty text although "1" is
    // Running. Unknown, empty and negative states give an empty text as well, not an error.
    const struct {
        const char *state;
        const char *text;
    } cases[] = {
        {"0", "Stopped"},    {"1", "Running"},    {"2", "Running"},    {"3", "Running"},
        {"4", "Connecting"}, {"5", "Connecting"}, {"6", "Connecting"}, {"7", "Connected"},
        {"8", "Stopping"},   {"9", "Stopped"},    {"10", ""},          {"", ""},
        {"-1", ""},          {"x", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetServiceStatusText(QString::fromLatin1(c.state)), QString::fromLatin1(c.text)) << c.state;
}

TEST(StatusTexts, ErrorStatusNames)
{
    EXPECT_EQ(GetErrorStatusName(0), "noError (0)");
    EXPECT_EQ(GetErrorStatusName(2), "noSuchName (2)");
    EXPECT_EQ(GetErrorStatusName(4), "ReadOnly (4)");
    EXPECT_EQ(GetErrorStatusName(5), "genErr (5)");
    // Numbers above 5 share one name but keep their own number in the brackets, so 6 and 255 stay
    // distinguishable.
    EXPECT_EQ(GetErrorStatusName(6), "Other (6)");
    EXPECT_EQ(GetErrorStatusName(255), "Other (255)");
}

TEST(HexText, DigitsAndNumbers)
{
    EXPECT_EQ(HexDigitValue("0"), 0);
    EXPECT_EQ(HexDigitValue("F"), 15);
    // Only upper-case digits count, here and in IsHexText. A text of more than one digit has no
    // digit value either.
    EXPECT_EQ(HexDigitValue("f"), -1);
    EXPECT_EQ(HexDigitValue("10"), -1);
    EXPECT_TRUE(IsHexText("0123456789ABCDEF"));
    EXPECT_FALSE(IsHexText("G5"));
    EXPECT_FALSE(IsHexText("5G"));
    EXPECT_FALSE(IsHexText("ab"));
    EXPECT_FALSE(IsHexText(""));
    EXPECT_EQ(HexTextToNumber("FF"), 255.0);
    // Leading zeros are allowed: 0100 is 1 * 16 * 16 = 256.
    EXPECT_EQ(HexTextToNumber("0100"), 256.0);
    EXPECT_EQ(HexTextToNumber("7"), 7.0);
    EXPECT_FALSE(HexTextToNumber("").has_value());
    EXPECT_EQ(IntPower(16, 3), 4096.0);
    // An odd number of digits gets a leading zero, so A becomes 0A and 100 becomes 0100, all
    // inside one pair of brackets.
    EXPECT_EQ(WrapHexAsNotation("A"), "<0A>");
    EXPECT_EQ(WrapHexAsNotation("1F", true), "<1F>");
    EXPECT_EQ(WrapHexAsNotation("100"), "<0100>");
}

TEST(ByteNotation, TextToNotation)
{
    // A complete element such as <0F> passes through unchanged, while other characters are escaped
    // one by one. A cut-off element is plain text: "<4" gives 3C for the bracket and 34 for the
    // digit.
    const struct {
        const char *text;
        const char *notation;
    } cases[] = {
        {"ab", "<61><62>"}, {"<0F>x", "<0F><78>"},   {"<0f>", "<3C><30><66><3E>"}, // lower-case digits form no element
        {"<4", "<3C><34>"}, {"<41", "<3C><34><31>"}, {"\n", "<0A>"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextToByteNotation(QString::fromLatin1(c.text)), QString::fromLatin1(c.notation)) << c.text;
    EXPECT_EQ(TextToByteNotation(QString(QChar(0xFF))), "<FF>");
}

TEST(ByteNotation, NotationToBytes)
{
    // The element count comes from the length of the text, not from the brackets found: length / 4
    // - 1, rounded, is the last index. Here 8 / 4 - 1 = 1, so there are two elements.
    EXPECT_EQ(ByteNotationToBytes("<30><0C>"), hex("300C"));
    // 9 characters give two elements; the walk ends at the Z.
    EXPECT_EQ(ByteNotationToBytes("<30>Z<41>"), hex("3000"));
    // 10 characters: 2.5 - 1 rounds to 2, so three elements.
    EXPECT_EQ(ByteNotationToBytes("<30><31>AB"), hex("303100"));
    // A lone "<" takes an element, so <41> falls beyond the one element.
    EXPECT_FALSE(ByteNotationToBytes("<<41>").has_value());
    EXPECT_FALSE(ByteNotationToBytes("").has_value());
    EXPECT_FALSE(ByteNotationToBytes("<").has_value());
    EXPECT_FALSE(ByteNotationToBytes("<A").has_value());
    // Two characters give 0.5 - 1 = -0.5, which rounds to 0: one element, left at zero because no
    // bracket fills it.
    EXPECT_EQ(ByteNotationToBytes("AB"), hex("00"));
}

TEST(ByteNotation, BytesToNotation)
{
    EXPECT_EQ(BytesToByteNotation(hex("00FF")), "<00><FF>");
    // The second argument is the index of the last byte wanted. Zero sets no limit, and an index
    // past the end gives an empty text.
    EXPECT_EQ(BytesToByteNotation(hex("00FF"), 0), "<00><FF>");
    EXPECT_EQ(BytesToByteNotation(hex("0102FF"), 1), "<01><02>");
    EXPECT_EQ(BytesToByteNotation(hex("00FF"), 2), "");
    EXPECT_EQ(BytesToByteNotation(QByteArray()), "");
    const QByteArray all = [] {
        QByteArray b;
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
        return b;
    }();
    // All 256 byte values must survive the round trip, including 00 and the values of the bracket
    // characters.
    EXPECT_EQ(ByteNotationToBytes(BytesToByteNotation(all)), all);
}

TEST(BinaryAndBase128, Conversions)
{
    EXPECT_EQ(ReverseText("abc"), "cba");
    EXPECT_EQ(NumberToBinaryText(6), "110");
    EXPECT_EQ(NumberToBinaryText(0), "0");
    EXPECT_EQ(BinaryTextToNumber("110"), 6u);
    // A character other than 1 counts as a zero digit but keeps its place: 4 + 0 + 1 = 5.
    EXPECT_EQ(BinaryTextToNumber("1x1"), 5u);
    EXPECT_EQ(BinaryTextToNumber(""), 0u);

    // Seven bits go into a byte, highest group first, with the top bit set on all but the last.
    // For example 200 = 1 * 128 + 72 gives 81 48. The rows at 127, 128 and 16384 sit where the
    // number of groups changes.
    const struct {
        qint64 value;
        const char *bytes;
        int groups;
    } cases[] = {
        {0, "00", 1},
        {127, "7F", 1},
        {128, "8100", 2},
        {200, "8148", 2},
        {16384, "818000", 3},
        {58217, "83C669", 3},
        {2147483647, "87FFFFFF7F", 5},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NumberToBase128(c.value), hex(c.bytes)) << c.value;
        EXPECT_EQ(Base128GroupCount(c.value), c.groups) << c.value;
        EXPECT_EQ(Base128ToNumber(hex(c.bytes)), quint64(c.value)) << c.value;
    }
    // The accepted range ends at 2147483647, the largest signed 32-bit number; the next number and
    // negative ones are refused.
    EXPECT_FALSE(NumberToBase128(2147483648LL).has_value());
    EXPECT_FALSE(NumberToBase128(-1).has_value());
    EXPECT_FALSE(Base128GroupCount(2147483648LL).has_value());
}

TEST(SliceBytes, FirstElements)
{
    // The argument is the last index, so 1 takes two bytes. Index 3 lies behind the last of three
    // bytes and fails instead of being clipped.
    EXPECT_EQ(SliceBytes(hex("010203"), 1), hex("0102"));
    EXPECT_EQ(SliceBytes(hex("010203"), 2), hex("010203"));
    EXPECT_FALSE(SliceBytes(hex("010203"), 3).has_value());
    EXPECT_FALSE(SliceBytes(hex("010203"), -1).has_value());
}
