/*
 * Checks the translation between dotted OID text and the content bytes of an OID, and the layout
 * of the hex dump. Encoding is limited to names under .1.3 and to 21 bytes, and it reports failure
 * as an empty optional. Decoding is looser: it reads larger components than the encoder writes,
 * and gives an empty text, not a failure, for a name that starts with another byte. Tests that
 * feed encoded contents back into the decoder tie the two together.
 */
#include "snmp_codec/OIDCodec.h"
#include "snmp_codec/mGeneralConvertion.h"

#include <gtest/gtest.h>

using namespace marlowin;

TEST(EncodeOID, EncodesOIDsUnderOneThree)
{
    // The first two components become 2B, and the others follow in base 128. So 127 is the single
    // byte 7F, while 128 needs 81 00.
    const struct {
        const char *oid;
        const char *contents;
    } cases[] = {
        {".1.3.6.1.4.1.58217.1", "2B0601040183C66901"},
        {".1.3", "2B"},
        {".1.3.6.1.2.1.1.1.0", "2B06010201010100"},
        {".1.3.127.128", "2B7F8100"},
        {".1.3.2147483647", "2B87FFFFFF7F"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EncodeOID(QString::fromLatin1(c.oid)), QByteArray::fromHex(c.contents)) << c.oid;
}

TEST(EncodeOID, RefusesWhatItCannotEncode)
{
    // .1.30.5 and .1.305 begin with the same characters as .1.3, so comparing the prefix without
    // its component boundary would let them in. 2147483648 is one above the largest component.
    for (const char *oid : {".1.2.3", "1.3.6", ".1.3.6..1", ".1.3.6.1.", ".1.3.6.x", ".1.3.-6", ".1.3.2147483648", "",
                            ".", ".1", ".1.3.", ".1.30.5", ".1.305", ".13.6", ".1.3.6 .1"}) {
        EXPECT_FALSE(EncodeOID(QString::fromLatin1(oid)).has_value()) << oid;
    }
}

TEST(EncodeOID, TwentyOneContentBytesAtMost)
{
    // 2B and 20 one-byte components: 21 bytes.
    QString oid = QStringLiteral(".1.3");
    for (int i = 0; i < 20; ++i)
        oid += QStringLiteral(".1");
    // Stops the test on failure, because the next line reads the size through the optional.
    ASSERT_TRUE(EncodeOID(oid).has_value());
    EXPECT_EQ(EncodeOID(oid)->size(), 21);
    EXPECT_FALSE(EncodeOID(oid + QStringLiteral(".1")).has_value());
    // 2B, 18 bytes, and a component of three bytes: 22.
    QString longer = QStringLiteral(".1.3");
    for (int i = 0; i < 18; ++i)
        longer += QStringLiteral(".1");
    // The limit counts bytes, not components: 19 components follow .1.3 here, fewer than the 20
    // accepted above, yet 1 + 18 + 3 = 22 bytes are too many.
    EXPECT_FALSE(EncodeOID(longer + QStringLiteral(".58217")).has_value());
}

TEST(DecodeOID, DecodesAndRoundTrips)
{
    EXPECT_EQ(DecodeOID(QByteArray::fromHex("2B0601040183C66901")), ".1.3.6.1.4.1.58217.1");
    EXPECT_EQ(DecodeOID(QByteArray::fromHex("2B")), ".1.3");
    // Another first byte gives an empty text that counts as success; the request processor passes
    // it on to its lookup.
    EXPECT_EQ(DecodeOID(QByteArray::fromHex("2C06")), "");
    // Six bytes is the longest sub-identifier read.
    EXPECT_EQ(DecodeOID(QByteArray::fromHex("2B818181818101")),
              QStringLiteral(".1.3.%1").arg(Base128ToNumber(QByteArray::fromHex("818181818101"))));
    // The second OID has components of one, two, three and five bytes, with 0 and the largest
    // value among them.
    for (const char *oid : {".1.3.6.1.4.1.58217.2.10.1.2.5.1.7.9", ".1.3.0.127.128.16384.2147483647"}) {
        const auto contents = EncodeOID(QString::fromLatin1(oid));
        ASSERT_TRUE(contents.has_value()) << oid;
        EXPECT_EQ(DecodeOID(*contents), QString::fromLatin1(oid));
    }
}

TEST(DecodeOID, FailsOnCutOffOrOverlongSubIdentifier)
{
    EXPECT_FALSE(DecodeOID(QByteArray::fromHex("2B83")).has_value());
    // The complete component 06 does not rescue the name: no partial text is returned.
    EXPECT_FALSE(DecodeOID(QByteArray::fromHex("2B0683C6")).has_value());
    // Six continuing bytes and a last one make seven, one more than is read.
    EXPECT_FALSE(DecodeOID(QByteArray::fromHex("2B81818181818101")).has_value());
    EXPECT_FALSE(DecodeOID(QByteArray()).has_value());
}

TEST(HexDump, LaysOutSixteenBytesALine)
{
    EXPECT_EQ(HexDump("<30><0C><02>"), "00000000: 30 0C 02 ");
    EXPECT_EQ(HexDump(""), "");

    QString notation;
    // Upper case is needed because lower-case digits form no element; 17 bytes put one on a second
    // line.
    for (int i = 0; i < 17; ++i)
        notation += QStringLiteral("<%1>").arg(i, 2, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(HexDump(notation),
              "00000000: 00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F \r\n"
              "00000010: 10 ");

    QString many;
    for (int i = 0; i < 33; ++i)
        many += QStringLiteral("<AA>");
    const QString dump = HexDump(many);
    // 33 bytes fill two lines and start a third. Line breaks stand between lines only, and the
    // last offset is 20 in hex, which is 32.
    EXPECT_EQ(dump.count(QStringLiteral("\r\n")), 2);
    EXPECT_TRUE(dump.endsWith(QStringLiteral("\r\n00000020: AA ")));
}
