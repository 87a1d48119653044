/*
 * Checks how the agent turns a request datagram into an answer, or into nothing. The fixture holds
 * the agent's settings, passes them to the processor at the moment of the call, and records the
 * lookups. A test changes a setting or one field of a default request, runs it, and compares the
 * answer byte for byte with an expected message. Refusals show up as empty bytes, and the empty
 * record of lookups proves that the request was dropped before a value was asked for. Further
 * tests cover broken lengths, long-form lengths and the size limit.
 */
#include "snmp_codec/RequestProcessor.h"
#include "tests/snmp_codec/SnmpTestMessages.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <functional>

using namespace marlowin;
using snmptest::Message;
using snmptest::wellFormed;

namespace {

RequestTypeFlags allFlags()
{
    RequestTypeFlags f;
    f.fill(true);
    return f;
}

RequestTypeFlags noFlags()
{
    RequestTypeFlags f;
    f.fill(false);
    return f;
}

// An agent configured with one community and a set of request switches,
// whose lookup answers a fixed value and records what it was asked.
class RequestProcessorTest : public ::testing::Test {
protected:
    // Tests may change the community, the switches and the value between calls, because process()
    // reads them anew each time.
    QString community = QStringLiteral("public");
    RequestTypeFlags flags = allFlags();
    QString value = QStringLiteral("230");
    QStringList asked; // "oid type" per lookup

    // The lookup notes the question before it answers, so the record also shows how often it was
    // asked.
    QByteArray process(const QByteArray &datagram)
    {
        return ProcessSNMPRequest(datagram, community, flags, [this](const QString &oid, const QString &type) {
            asked << oid + QLatin1Char(' ') + type;
            return value;
        });
    }

    // The answer the agent must give to a request: the same message as a
    // GetResponse carrying the value as an OCTET STRING.
    static QByteArray answerTo(Message m, const QByteArray &value, quint8 errorStatus = 0, quint8 errorIndex = 0)
    {
        // The request is taken by value, so a caller can derive several answers from one request
        // without changing it.
        m.pduTag = 0xA2;
        m.valueTag = 0x04;
        m.value = value;
        m.errorStatus = errorStatus;
        m.errorIndex = errorIndex;
        // An answer holds one binding, however many the request had.
        m.moreBindings.clear();
        return m.bytes();
    }
};

} // namespace

TEST_F(RequestProcessorTest, GetIsAnsweredWithTheValue)
{
    const Message request;
    const QByteArray answer = process(request.bytes());
    // Comparing spaced hex text instead of raw bytes makes a mismatch readable.
    EXPECT_EQ(answer.toHex(' '), answerTo(request, "230").toHex(' '));
    // 04 is the OCTET STRING tag, 03 the length, and 32 33 30 the characters of 230.
    EXPECT_TRUE(answer.endsWith(QByteArray::fromHex("0403323330")));
    EXPECT_EQ(asked, QStringList{".1.3.6.1.4.1.58217.1.1 GET"});
}

TEST_F(RequestProcessorTest, AnswerKeepsVersionCommunityAndRequestId)
{
    // The request-id is copied as bytes and never read as a number. That is why four bytes, a byte
    // with its top bit set and no byte at all come back just as they were sent.
    const struct {
        quint8 version;
        QByteArray requestId;
    } cases[] = {
        {0, QByteArray::fromHex("00")},
        {1, QByteArray::fromHex("12345678")}, // as most managers send it
        {0, QByteArray::fromHex("80")},
        {1, QByteArray()},
    };
    for (const auto &c : cases) {
        Message request;
        request.version = c.version;
        request.requestId = c.requestId;
        EXPECT_EQ(process(request.bytes()), answerTo(request, "230"))
            << int(c.version) << c.requestId.toHex().constData();
    }
}

TEST_F(RequestProcessorTest, RequestTypesAnsweredAsGetOfTheSameOid)
{
    // Each accepted type is one lookup of the OID it names, answered the
    // same way; GETNEXT does not walk to the next OID.
    const struct {
        quint8 tag;
        int flag;
        const char *type;
    } cases[] = {
        {0xA0, FlagGet, "GET"},         {0xA1, FlagGetNext, "GETNEXT"}, {0xA3, FlagSet, "SET"},
        {0xA5, FlagGetBulk, "GETBULK"}, {0xA6, FlagInform, "INFORM"},
    };
    for (const auto &c : cases) {
        Message request;
        request.pduTag = c.tag;
        // With its own switch alone the type is answered, and with all others alone it is not, so
        // exactly this switch decides.
        flags = noFlags();
        flags[c.flag] = true;
        asked.clear();
        EXPECT_EQ(process(request.bytes()), answerTo(request, "230")) << c.type;
        EXPECT_EQ(asked, QStringList{QStringLiteral(".1.3.6.1.4.1.58217.1.1 ") + QLatin1String(c.type)});

        flags = allFlags();
        flags[c.flag] = false;
        EXPECT_TRUE(process(request.bytes()).isEmpty()) << c.type << " with its switch off";
    }
}

TEST_F(RequestProcessorTest, TagZeroIsAGetWhateverTheSwitches)
{
    Message request;
    request.pduTag = 0x00;
    // With all switches off, a GET under its regular tag A0 would be refused; tag 00 passes by the
    // switches.
    flags = noFlags();
    EXPECT_EQ(process(request.bytes()), answerTo(request, "230"));
    EXPECT_EQ(asked, QStringList{".1.3.6.1.4.1.58217.1.1 GET"});
}

TEST_F(RequestProcessorTest, OidWithoutValueIsNoSuchNameAtIndexOne)
{
    value = NoOIDValue;
    const Message request;
    // The value becomes a single zero byte, with error-status 2 (noSuchName) and error-index 1 for
    // the first binding. The request is still answered, not dropped.
    EXPECT_EQ(process(request.bytes()), answerTo(request, QByteArray(1, '\0'), 2, 1));
}

TEST_F(RequestProcessorTest, OnlyTheFirstBindingIsAnswered)
{
    Message request;
    Message second;
    second.oid = QByteArray::fromHex("2B0601040183C6690102");
    // The second binding names another OID, so looking it up or copying it into the answer would
    // show.
    request.moreBindings = second.binding();
    EXPECT_EQ(process(request.bytes()), answerTo(request, "230"));
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(RequestProcessorTest, OidOutsideOneThreeIsLookedUpAsEmptyText)
{
    Message request;
    request.oid = QByteArray::fromHex("2C06");
    // The answer is left unchecked; what counts is the question. A name starting with 2C decodes
    // to an empty text, not to a failure, so the lookup does take place and the record holds just
    // the blank and the type.
    process(request.bytes());
    EXPECT_EQ(asked, QStringList{" GET"});
}

TEST_F(RequestProcessorTest, EmptyCommunityMatchesOnlyAnEmptySetting)
{
    Message request;
    request.community.clear();
    // An empty community is no wildcard: it is compared like any other and differs from public.
    EXPECT_TRUE(process(request.bytes()).isEmpty());
    community.clear();
    EXPECT_EQ(process(request.bytes()), answerTo(request, "230"));
}

TEST_F(RequestProcessorTest, RefusedRequestsGetNoAnswerAndNoLookup)
{
    // A change is stored as a function and applied to a fresh message, so a row differs from a
    // good request in just the field it names.
    struct Case {
        const char *what;
        std::function<void(Message &)> change;
    };
    // The community must match in full and in case, and just versions 0 and 1 are served. In the
    // name rows, 83 announces a byte that does not come, and seven bytes exceed the six a
    // sub-identifier may have. The last two rows show that error-status and error-index must have
    // exactly one byte, unlike the request-id.
    const Case cases[] = {
        {"other community", [](Message &m) { m.community = "private"; }},
        {"community differs in case", [](Message &m) { m.community = "Public"; }},
        {"longer community", [](Message &m) { m.community = "public2"; }},
        {"version 2", [](Message &m) { m.version = 2; }},
        {"version 3", [](Message &m) { m.version = 3; }},
        {"name tag not 06", [](Message &m) { m.oidTag = 0x04; }},
        {"empty name", [](Message &m) { m.oid.clear(); }},
        {"value tag not 05", [](Message &m) { m.valueTag = 0x04; }},
        {"response", [](Message &m) { m.pduTag = 0xA2; }},
        {"trap v1", [](Message &m) { m.pduTag = 0xA4; }},
        {"trap v2", [](Message &m) { m.pduTag = 0xA7; }},
        {"report", [](Message &m) { m.pduTag = 0xA8; }},
        {"unknown type A9", [](Message &m) { m.pduTag = 0xA9; }},
        {"unknown type 30", [](Message &m) { m.pduTag = 0x30; }},
        {"name cut in a sub-identifier", [](Message &m) { m.oid = QByteArray::fromHex("2B0683"); }},
        {"sub-identifier of seven bytes", [](Message &m) { m.oid = QByteArray::fromHex("2B81818181818101"); }},
        {"error-status of two bytes", [](Message &m) { m.errorStatusSize = 2; }},
        {"error-index of no byte", [](Message &m) { m.errorIndexSize = 0; }},
    };
    for (const Case &c : cases) {
        Message request;
        c.change(request);
        EXPECT_TRUE(process(request.bytes()).isEmpty()) << c.what;
    }
    // A trap is never answered, even with its switch set.
    EXPECT_TRUE(flags[FlagTrap]);
    // Checked once after the loop, so it covers all rows: not one refused request reached the
    // lookup.
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(RequestProcessorTest, BrokenDatagramsAreRefused)
{
    const QByteArray good = Message().bytes();
    // Byte 1 is the message length, in short form because the message is small, so replacing it
    // damages the outer length alone. 80 is the indefinite form, 82 00 FF claims 255 bytes that
    // are not there, and 85 announces five length bytes. The last row drops the length byte of the
    // NULL value.
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"one byte", QByteArray::fromHex("30")},
        {"not a sequence", QByteArray(good).replace(0, 1, "\x31")},
        {"message length one short", QByteArray(good).replace(1, 1, QByteArray(1, char(good[1] - 1)))},
        {"message length one long", QByteArray(good).replace(1, 1, QByteArray(1, char(good[1] + 1)))},
        {"a byte behind the message", good + QByteArray(1, '\0')},
        {"indefinite length", QByteArray(good).replace(1, 1, "\x80")},
        {"long-form length that lies", QByteArray(good).replace(1, 1, QByteArray::fromHex("8200FF"))},
        {"five length bytes", QByteArray(good).replace(1, 1, QByteArray::fromHex("850000000000"))},
        {"cut inside the OID", good.left(good.size() - 5)},
        {"cut in the value length", good.left(good.size() - 1)},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(process(c.bytes).isEmpty()) << c.what;

    // Every cut of a good request, with its message length mended to the
    // cut, is refused without a read outside the bytes.
    for (qsizetype n = 2; n < good.size(); ++n) {
        QByteArray cut = good.left(n);
        // The length counts what follows the tag and length bytes, so a cut of 10 bytes states 8.
        // The outer check then passes, and the cut must be noticed by the checks on the inner
        // elements.
        cut[1] = char(n - 2);
        EXPECT_TRUE(process(cut).isEmpty()) << n;
    }
}

TEST_F(RequestProcessorTest, ValueLengthPastTheEndIsRefused)
{
    Message request;
    QByteArray bytes = request.bytes();
    // The outer lengths stay right, so the value's own length is the only thing that does not fit.
    bytes[bytes.size() - 1] = 5; // 05 05 with nothing behind it
    EXPECT_TRUE(process(bytes).isEmpty());
}

TEST_F(RequestProcessorTest, LongValuesAndCommunitiesUseTheLongForm)
{
    // The lengths surround the points where the encoding changes: 127 is the last one-byte length,
    // 128 is 81 80, 255 is 81 FF and 256 is 82 01 00. The rows with a long community move the PDU
    // and lengthen the message without help from the value.
    const struct {
        int communityLength;
        int valueLength;
    } cases[] = {
        {6, 100}, {6, 127}, {6, 128}, {6, 200}, {6, 255}, {6, 256}, {6, 1400}, {200, 3}, {300, 300},
    };
    for (const auto &c : cases) {
        community = QString(c.communityLength, QLatin1Char('c'));
        value = QString(c.valueLength, QLatin1Char('v'));
        Message request;
        request.community = community.toLatin1();
        const QByteArray answer = process(request.bytes());
        // Checks the nesting of the lengths first, so a wrong length is reported before the bytes
        // are compared.
        ASSERT_TRUE(wellFormed(answer)) << c.communityLength << "/" << c.valueLength;
        EXPECT_EQ(answer, answerTo(request, value.toLatin1())) << c.communityLength << "/" << c.valueLength;
    }
}

TEST_F(RequestProcessorTest, LongFormOfTheRequestIsKeptInTheAnswer)
{
    // Binding list and binding written with two length bytes, as some
    // managers do; the PDU and message with one.
    const QByteArray oid = QByteArray::fromHex("06092B0601040183C66901");
    const QByteArray binding = QByteArray::fromHex("30820000") + oid + QByteArray::fromHex("0500");
    QByteArray b = binding;
    // The length leaves out the four bytes of tag and length field. The OID element has 11 bytes
    // and the NULL 2, so this is 13, and the list below states 17. Writing the low byte alone is
    // enough because both stay under 256.
    b[3] = char(binding.size() - 4);
    QByteArray list = QByteArray::fromHex("30820000") + b;
    list[3] = char(b.size());
    const QByteArray pduBody = QByteArray::fromHex("020101020100020100") + list;
    // The contents are 9 + 21 = 30 bytes, which would fit the short form; 81 is used on purpose to
    // see whether it is kept.
    const QByteArray pdu = QByteArray::fromHex("A081") + QByteArray(1, char(pduBody.size())) + pduBody;
    const QByteArray body = QByteArray::fromHex("020100") + QByteArray::fromHex("0406") + "public" + pdu;
    const QByteArray request = QByteArray::fromHex("3081") + QByteArray(1, char(body.size())) + body;

    const QByteArray answer = process(request);
    ASSERT_TRUE(wellFormed(answer));
    // 30 LL 02 01 00 04 06 public A2 81 LL
    EXPECT_EQ(quint8(answer[0]), 0x30);
    // The PDU starts at 2 + 3 + 8 = 13: message header, version and community. The message length
    // has therefore gone back to one byte, while the PDU keeps its 81.
    EXPECT_EQ(quint8(answer[13]), 0xA2);
    EXPECT_EQ(quint8(answer[14]), 0x81);
    // The value grew from 2 to 5 bytes, so the binding holds 11 + 5 = 16 (10 in hex) and the list
    // 16 + 4 = 20 (14 in hex), both still in two length bytes.
    EXPECT_TRUE(answer.contains(QByteArray::fromHex("30820014308200") + QByteArray(1, char(0x10)) + oid
                                + QByteArray::fromHex("0403323330")));
    EXPECT_EQ(asked, QStringList{".1.3.6.1.4.1.58217.1 GET"});
}

TEST_F(RequestProcessorTest, MessageLengthInLongFormIsRead)
{
    Message request;
    QByteArray bytes = request.bytes();
    // Puts 81 in front of the old length byte, so the same length is stated in long form. The
    // answer is expected with the short form again.
    bytes.replace(1, 1, QByteArray::fromHex("81") + bytes.mid(1, 1));
    EXPECT_EQ(process(bytes), answerTo(request, "230"));
}

TEST_F(RequestProcessorTest, AnswerTooBigForADatagramIsNotBuilt)
{
    // The value alone fills the limit, so the headers around it push the answer over.
    value = QString(MaxAnswerSize, QLatin1Char('v'));
    EXPECT_TRUE(process(Message().bytes()).isEmpty());
    // Leaves 60 bytes for the headers, the community, the OID and the numbers, which is enough to
    // stay within the limit.
    value = QString(MaxAnswerSize - 60, QLatin1Char('v'));
    const QByteArray answer = process(Message().bytes());
    EXPECT_TRUE(wellFormed(answer));
    EXPECT_LE(answer.size(), MaxAnswerSize);
}
