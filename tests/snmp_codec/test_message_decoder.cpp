/*
 * Checks both directions of the message codec: building a request from the texts of a form, and
 * decoding a message into a dump or its bare value. Built requests arrive as byte notation, are
 * turned into bytes and compared with messages put together by the Message helper. Decoding is fed
 * with such messages, changed in one field at a time, and with answers from the request processor.
 * The decoder reports a refusal as an empty text, so the expected empty results stand for refused
 * messages unless the value itself is empty.
 */
#include "snmp_codec/MessageDecoder.h"
#include "snmp_codec/RequestProcessor.h"
#include "tests/snmp_codec/SnmpTestMessages.h"
#include "snmp_codec/mGeneralConvertion.h"

#include <gtest/gtest.h>

using namespace marlowin;
using snmptest::Message;

namespace {

// The version switch of SNMPv2c.
constexpr int V2c = 2;

// Switches on just the listed entries. The fill comes first so that an entry left out is off; the
// numbers are indexes into the array, not SNMP version numbers.
VersionTypeFlags versions(std::initializer_list<int> set)
{
    VersionTypeFlags f;
    f.fill(false);
    for (int i : set)
        f[i] = true;
    return f;
}

// A GET of .1.3.6.1.4.1.58217.1 in version 1 (SNMPv2c) with community public and request-id 0. The
// length byte 27 is 39, and with the tag and length bytes the message has 41 bytes, the size the
// dump reports.
const QByteArray ExampleRequest =
    QByteArray::fromHex("302702010104067075626C6963A01A020100020100020100300F300D06092B0601040183C669010500");

// Runs the builder and turns its notation into raw bytes. The two failure words are not valid
// messages, so a failed step shows up as a mismatch that tells which step failed. The last
// argument is a text that must not influence the request, whose value is a NULL.
QByteArray built(const QString &version, const QString &community, const QString &pdu, const QString &id,
                 const QString &oid)
{
    const std::optional<QString> notation =
        BuildSNMPRequest(version, community, pdu, id, oid, QStringLiteral("ignored"));
    if (!notation)
        return QByteArray("none");
    return ByteNotationToBytes(*notation).value_or(QByteArray("unreadable"));
}

} // namespace

TEST(BuildSNMPRequest, BuildsTheTestManagersRequest)
{
    const auto notation = BuildSNMPRequest("1 - SNMPv2c", "public", "0xA0 - GET", "0", ".1.3.6.1.4.1.58217.1", "");
    ASSERT_TRUE(notation.has_value());
    EXPECT_EQ(*notation, BytesToByteNotation(ExampleRequest));
}

TEST(BuildSNMPRequest, FieldsComeFromTheTexts)
{
    // Just the leading part of the version and PDU texts counts; the words behind it are for the
    // reader.
    const QByteArray v1 = built("0 - SNMPv1", "private", "0xA1 - GETNEXT", "99", ".1.3.6.1.2.1.1.1.0");
    Message expected;
    expected.version = 0;
    expected.community = "private";
    expected.pduTag = 0xA1;
    expected.requestId = QByteArray(1, char(99));
    expected.oid = QByteArray::fromHex("2B06010201010100");
    EXPECT_EQ(v1.toHex(' '), expected.bytes().toHex(' '));

    // 255 is the highest request-id one byte carries.
    const QByteArray top = built("3 - SNMPv3", "public", "0xA3 - SET", "255", ".1.3");
    expected = Message();
    expected.version = 3;
    expected.pduTag = 0xA3;
    expected.requestId = QByteArray(1, char(255));
    // The first two components share one byte, 1 * 40 + 3 = 43 = 2B, so .1.3 has a single content
    // byte.
    expected.oid = QByteArray::fromHex("2B");
    EXPECT_EQ(top.toHex(' '), expected.bytes().toHex(' '));
}

TEST(BuildSNMPRequest, UnencodableOidGivesAnEmptyName)
{
    // An OID outside .1.3 does not stop the builder: the name is written as 06 00. The binding
    // then holds 2 + 2 = 4 bytes and the list 4 + 2 = 6, which are the lengths in the expected
    // ending.
    const QByteArray bytes = built("1 - SNMPv2c", "public", "0xA0 - GET", "0", ".1.2.3");
    EXPECT_TRUE(bytes.endsWith(QByteArray::fromHex("300630040600") + QByteArray::fromHex("0500")));
}

TEST(BuildSNMPRequest, CommunityCharactersAreBytesAndLongOnesUseTheLongForm)
{
    // Text that looks like byte notation is sent as typed.
    Message expected;
    // As notation this text would be the single byte 41; it has to arrive as the four bytes 3C 34
    // 31 3E.
    expected.community = "<41>";
    expected.requestId = QByteArray(1, '\0');
    expected.oid = QByteArray::fromHex("2B0601040183C66901");
    EXPECT_EQ(built("1", "<41>", "0xA0", "0", ".1.3.6.1.4.1.58217.1"), expected.bytes());

    // 200 exceeds 127, the most a one-byte length can hold, so the length becomes 81 C8. The
    // lengths of the PDU inside and the message around it must still agree, which wellFormed
    // checks.
    expected.community = QByteArray(200, 'c');
    const QByteArray bytes = built("1", QString(200, QLatin1Char('c')), "0xA0", "0", ".1.3.6.1.4.1.58217.1");
    EXPECT_EQ(bytes.toHex(' '), expected.bytes().toHex(' '));
    EXPECT_TRUE(snmptest::wellFormed(bytes));
}

TEST(BuildSNMPRequest, RefusesBadVersionOrRequestId)
{
    // The version number must be the very first character, so even a leading blank is refused.
    for (const char *version : {"", "x - SNMPv1", " 1"})
        EXPECT_FALSE(BuildSNMPRequest(version, "public", "0xA0 - GET", "0", ".1.3.6", "").has_value()) << version;
    // The request-id has one byte, so 256 and above are refused rather than cut to their low byte.
    for (const char *id : {"", "abc", "256", "-1", "40000"})
        EXPECT_FALSE(BuildSNMPRequest("1", "public", "0xA0 - GET", id, ".1.3.6", "").has_value()) << id;
}

TEST(DecodeSNMPMessage, DumpsTheExampleRequest)
{
    // With true the result is the bare value, which is empty for a NULL. The dump that follows
    // proves that the message was accepted, since a refusal would look the same here.
    EXPECT_EQ(DecodeSNMPMessage(ExampleRequest, true, versions({V2c})), "");
    EXPECT_EQ(DecodeSNMPMessage(ExampleRequest, false, versions({V2c})),
              "Packet Size   : 41 bytes\r\n"
              "SNMP Version  : SNMPv2c(1)\r\n"
              "Community     : public\r\n"
              "PDU Type      : GET\r\n"
              "Request ID    : 0\r\n"
              "Error Status  : noError (0)\r\n"
              "Error Index   : 0\r\n"
              "==============OID Data===============\r\n"
              "OID 1         : .1.3.6.1.4.1.58217.1\r\n"
              "OID 1 Value   : \r\n"
              "==============OID Data===============\r\n");
}

TEST(DecodeSNMPMessage, ShowsTheAgentsAnswer)
{
    Message request;
    request.requestId = QByteArray(1, char(42));
    RequestTypeFlags all;
    all.fill(true);
    // 300 bytes need a length in two bytes, 82 01 2C, so the decoder must follow the long form
    // through the nested lengths.
    const QString value = QString(300, QLatin1Char('x'));
    const QByteArray answer =
        ProcessSNMPRequest(request.bytes(), "public", all, [&](const QString &, const QString &) { return value; });
    EXPECT_EQ(DecodeSNMPMessage(answer, true, versions({V2c})), value);
    const QString dump = DecodeSNMPMessage(answer, false, versions({V2c}));
    EXPECT_TRUE(dump.contains("PDU Type      : RESPONSE\r\n"));
    EXPECT_TRUE(dump.contains("Request ID    : 42\r\n"));
    EXPECT_TRUE(dump.contains("OID 1         : .1.3.6.1.4.1.58217.1.1\r\n"));

    const QByteArray noValue =
        ProcessSNMPRequest(request.bytes(), "public", all, [](const QString &, const QString &) { return NoOIDValue; });
    const QString noValueDump = DecodeSNMPMessage(noValue, false, versions({V2c}));
    EXPECT_TRUE(noValueDump.contains("Error Status  : noSuchName (2)\r\nError Index   : 1\r\n"));
    // The answer carries one zero byte as its value. The result is a text of length one, which
    // differs from the empty text of a refusal.
    EXPECT_EQ(DecodeSNMPMessage(noValue, true, versions({V2c})), QString(QChar(0)));
}

TEST(DecodeSNMPMessage, VersionsAndTheirSwitches)
{
    // Each version number of a message is switched by the check box of its
    // own version: v1 entry 0, v2c entry 2, v3 entry 5; the hidden boxes
    // (entries 1, 3, 4) switch nothing.
    const struct {
        quint8 version;
        int flag;
        const char *line;
    } cases[] = {{0, 0, "SNMP Version  : SNMPv1(0)\r\n"},
                 {1, V2c, "SNMP Version  : SNMPv2c(1)\r\n"},
                 {3, 5, "SNMP Version  : SNMPv3(3)\r\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        Message m;
        m.version = c.version;
        EXPECT_TRUE(DecodeSNMPMessage(m.bytes(), false, versions({c.flag})).contains(c.line));
        // The opposite check: with the others on and its own switch off the message is refused, so
        // no other entry can let it through.
        VersionTypeFlags allButOwn;
        allButOwn.fill(true);
        allButOwn[c.flag] = false;
        EXPECT_EQ(DecodeSNMPMessage(m.bytes(), false, allButOwn), "");
    }
    Message m;
    // Version number 2 has no switch, so turning on all seven entries does not help.
    m.version = 2;
    EXPECT_EQ(DecodeSNMPMessage(m.bytes(), false, versions({0, 1, 2, 3, 4, 5, 6})), "");
    // The shipped control file's Version=101000 switches v1 and v2c on.
    m.version = 1;
    // The ones in 101000 stand at positions 0 and 2, the entries set here.
    EXPECT_NE(DecodeSNMPMessage(m.bytes(), false, versions({0, 2})), QString());
}

TEST(DecodeSNMPMessage, PduTypeNames)
{
    // Tag 00 is shown as GET too, in line with the request processor, which answers it as a GET.
    const struct {
        quint8 tag;
        const char *name;
    } cases[] = {
        {0x00, "GET"},    {0xA0, "GET"},     {0xA1, "GETNEXT"}, {0xA2, "RESPONSE"}, {0xA3, "SET"},
        {0xA4, "TRAPv1"}, {0xA5, "GETBULK"}, {0xA6, "INFORM"},  {0xA7, "TRAPv2"},   {0xA8, "REPORT"},
    };
    for (const auto &c : cases) {
        Message m;
        m.pduTag = c.tag;
        EXPECT_TRUE(DecodeSNMPMessage(m.bytes(), false, versions({V2c}))
                        .contains(QStringLiteral("PDU Type      : ") + c.name + "\r\n"))
            << c.name;
    }
    Message unknown;
    // The first tag behind the known range empties the whole result; there is no line with a
    // placeholder name.
    unknown.pduTag = 0xA9;
    EXPECT_EQ(DecodeSNMPMessage(unknown.bytes(), false, versions({V2c})), "");
}

TEST(DecodeSNMPMessage, ChecksThatEmptyTheResult)
{
    struct Case {
        const char *what;
        Message m;
    };
    std::vector<Case> cases;
    // Applies one change to a fresh default message, so a refusal can be traced to that change
    // alone.
    auto add = [&](const char *what, auto change) {
        Message m;
        change(m);
        cases.push_back({what, m});
    };
    add("community other than public", [](Message &m) { m.community = "private"; });
    // The decoder is narrower than the request processor, which accepts a request-id of four bytes
    // and returns it unchanged.
    add("four-byte request-id", [](Message &m) { m.requestId = QByteArray::fromHex("12345678"); });
    add("name tag not 06", [](Message &m) { m.oidTag = 0x04; });
    // 83 has its top bit set and so announces another byte, but the name ends there.
    add("name cut in a sub-identifier", [](Message &m) { m.oid = QByteArray::fromHex("2B83"); });
    for (const Case &c : cases) {
        EXPECT_EQ(DecodeSNMPMessage(c.m.bytes(), false, versions({V2c})), "") << c.what;
        EXPECT_EQ(DecodeSNMPMessage(c.m.bytes(), true, versions({V2c})), "") << c.what;
    }

    const QByteArray good = Message().bytes();
    // The stated message length must match the bytes exactly. Each shorter prefix is refused, from
    // no byte to one byte missing, and so is a byte too many after the loop.
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_EQ(DecodeSNMPMessage(good.left(n), false, versions({V2c})), "") << n;
    EXPECT_EQ(DecodeSNMPMessage(good + QByteArray(1, '\0'), false, versions({V2c})), "");
}

TEST(DecodeSNMPMessage, EmptyOidGivesAnEmptyOidLine)
{
    Message m;
    // A name of length zero is shown as an empty text, and the value is still printed. The request
    // processor refuses such a name.
    m.oid.clear();
    m.value = "v";
    EXPECT_TRUE(
        DecodeSNMPMessage(m.bytes(), false, versions({V2c})).contains("OID 1         : \r\nOID 1 Value   : v\r\n"));
}

TEST(GetSNMPVersionName, Names)
{
    EXPECT_EQ(GetSNMPVersionName(0), "SNMPv1");
    EXPECT_EQ(GetSNMPVersionName(1), "SNMPv2c");
    // Number 2 has a name although DecodeSNMPMessage refuses messages of that version; naming does
    // not imply support.
    EXPECT_EQ(GetSNMPVersionName(2), "SNMPv2/SNMPv2p/SNMPv2u");
    EXPECT_EQ(GetSNMPVersionName(3), "SNMPv3");
    EXPECT_EQ(GetSNMPVersionName(7), "Unknown");
    EXPECT_EQ(GetSNMPVersionName(-1), "Unknown");
}
