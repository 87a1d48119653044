/*
 * Checks address parsing, ICMP message building and reading, and ARP table lookup on text and
 * bytes made in memory, without a socket. The small builders assemble replies, errors and IP
 * headers around icmp::echoRequest, whose own layout is checked against literal bytes in a
 * separate test. The results then go through readMessage and messageOfDatagram, where the cases
 * differ from a matching answer in one respect at a time.
 */
#include "platform/ArpTable.h"
#include "platform/IcmpEcho.h"

#include <gtest/gtest.h>

#include <optional>

using namespace platform;

TEST(DottedIPv4, AcceptsOnlyFourDecimalNumbers)
{
    struct Case {
        const char *text;
        std::optional<quint32> address;
    };
    const Case cases[] = {
        {"127.0.0.1", 0x7F000001u},
        {"192.168.001.010", 0xC0A8010Au}, // leading zeros are still decimal
        {"255.255.255.255", 0xFFFFFFFFu},
        {"0.0.0.0", 0u},
        {"999.1.1.1", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"", std::nullopt},
        {"localhost", std::nullopt},
        {"dongle.example", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..3.4", std::nullopt},
        {"1.2.3.", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"0x7f.0.0.1", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"1000.2.3.4", std::nullopt},
        {"2130706433", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dottedIPv4(c.text), c.address) << c.text;
    EXPECT_EQ(dottedIPv4(QString::fromUtf8("\u0661.2.3.4")), std::nullopt); // a non-ASCII digit
}

TEST(IcmpMessage, ChecksumIsTheOnesComplementSum)
{
    // The worked example of the Internet checksum, plus an odd length.
    EXPECT_EQ(icmp::checksum(QByteArray::fromHex("0001f203f4f5f6f7")), 0x220D);
    // The first sum is 0x2DDF0; adding the carry 2 to 0xDDF0 gives 0xDDF2, whose complement is
    // 0x220D. The odd last byte counts as 0xFF00, which makes 0x3DCF0, folded 0xDCF3, complement
    // 0x230C.
    EXPECT_EQ(icmp::checksum(QByteArray::fromHex("0001f203f4f5f6f7ff")), 0x230C);
}

TEST(IcmpMessage, EchoRequestCarriesIdentifierSequenceAndPayload)
{
    const QByteArray request = icmp::echoRequest(0x1234, 0xABCD, "ICMP Ping Test");
    ASSERT_EQ(request.size(), 8 + 14);
    // Type 8 and code 0. The checksum in bytes 2 and 3 is left out of these comparisons and is
    // covered by the zero sum below.
    EXPECT_EQ(request.left(2), QByteArray::fromHex("0800"));
    EXPECT_EQ(request.mid(4, 4), QByteArray::fromHex("1234abcd"));
    EXPECT_EQ(request.mid(8), "ICMP Ping Test");
    EXPECT_EQ(icmp::checksum(request), 0); // a message with its checksum sums to zero
    EXPECT_EQ(icmp::checksum(icmp::echoRequest(1, 2, "x")), 0);
}

namespace {

constexpr quint32 target = 0xC0A80A05; // 192.168.10.5
constexpr quint32 other = 0xC0A80A06;

// Sets the version, header length, protocol and both addresses. Total length and header checksum
// stay zero, so the result suits only code that does not check them.
QByteArray ipHeader(quint32 source, quint32 destination, quint8 protocol, int optionWords = 0)
{
    QByteArray header(20 + 4 * optionWords, '\0');
    // The low four bits count 32-bit words: 5 for the plain 20 bytes, 7 with two option words,
    // which makes 28 bytes. More than 10 option words would spill into the version bits.
    header[0] = char(0x45 + optionWords);
    header[9] = char(protocol);
    // Writes the addresses highest byte first: for target, byte 12 becomes 0xC0 and byte 15
    // becomes 0x05.
    for (int i = 0; i < 4; ++i) {
        header[12 + i] = char(source >> (24 - 8 * i));
        header[16 + i] = char(destination >> (24 - 8 * i));
    }
    return header;
}

// Only the type changes. The checksum remains that of the request, so these replies suit a reader
// that does not verify it.
QByteArray reply(quint16 identifier, quint16 sequence)
{
    QByteArray message = icmp::echoRequest(identifier, sequence, "data");
    message[0] = char(icmp::EchoReply);
    return message;
}

// An ICMP error quoting a request we sent to `to`.
QByteArray error(quint8 type, quint8 code, quint32 to, quint16 identifier, quint16 sequence)
{
    // Eight bytes of error header are followed by the quoted 20-byte IP header and the first 8
    // bytes of the echo, 36 in all. Those last 8 bytes reach just far enough to include the
    // identifier and sequence.
    QByteArray message(8, '\0');
    message[0] = char(type);
    message[1] = char(code);
    return message + ipHeader(0x0A000001, to, 1) + icmp::echoRequest(identifier, sequence, "data").left(8);
}

} // namespace

TEST(IcmpMessage, OnlyOurOwnReplyOrErrorCounts)
{
    struct Case {
        const char *name;
        QByteArray message;
        quint32 source;
        // False stands for a ping socket, where the kernel puts in its own identifier and the
        // caller cannot know which to expect.
        bool checkIdentifier;
        icmp::Verdict::Kind kind;
        int status;
    };
    using V = icmp::Verdict;
    const Case cases[] = {
        {"our reply", reply(7, 9), target, true, V::Reply, IpStatus::Success},
        {"reply with another sequence", reply(7, 10), target, true, V::Unrelated, 0},
        {"reply from another host", reply(7, 9), other, true, V::Unrelated, 0},
        {"reply with another identifier", reply(8, 9), target, true, V::Unrelated, 0},
        {"ping socket picks the identifier", reply(8, 9), target, false, V::Reply, IpStatus::Success},
        {"our own request seen on loopback", icmp::echoRequest(7, 9, "data"), target, true, V::Unrelated, 0},
        {"too short", reply(7, 9).left(7), target, true, V::Unrelated, 0},
        {"host unreachable", error(3, 1, target, 7, 9), 0x0A000001, true, V::Error, IpStatus::DestHostUnreachable},
        {"net unreachable", error(3, 0, target, 7, 9), 0x0A000001, true, V::Error, IpStatus::DestNetUnreachable},
        {"ttl expired", error(11, 0, target, 7, 9), 0x0A000001, true, V::Error, IpStatus::TtlExpiredTransit},
        {"error about a request to another host", error(3, 1, other, 7, 9), 0x0A000001, true, V::Unrelated, 0},
        {"error about another sequence", error(3, 1, target, 7, 10), 0x0A000001, true, V::Unrelated, 0},
        {"error quoting too little", error(3, 1, target, 7, 9).left(8 + 20 + 4), 0x0A000001, true, V::Unrelated, 0},
        {"redirect is no answer", error(5, 1, target, 7, 9), 0x0A000001, true, V::Unrelated, 0},
    };
    for (const Case &c : cases) {
        const icmp::Verdict verdict = icmp::readMessage(c.message, c.source, target, 7, c.checkIdentifier, 9);
        EXPECT_EQ(verdict.kind, c.kind) << c.name;
        // An Unrelated verdict has no status to compare; the 0 in those rows is filler.
        if (c.kind != V::Unrelated) {
            EXPECT_EQ(verdict.status, c.status) << c.name;
        }
    }
}

TEST(IcmpMessage, ErrorsMapToIpStatusCodes)
{
    struct Case {
        quint8 type, code;
        int status;
    };
    // The numbers are written out rather than taken from IpStatus, so a changed constant would
    // fail here. Codes 1 and 13 of type 3 share one status.
    const Case cases[] = {
        {3, 0, 11002},  {3, 1, 11003}, {3, 2, 11004},  {3, 3, 11005},  {3, 4, 11009},
        {3, 13, 11003}, {4, 0, 11016}, {11, 0, 11013}, {11, 1, 11014}, {12, 0, 11015},
    };
    for (const Case &c : cases)
        EXPECT_EQ(icmp::statusOfError(c.type, c.code), c.status) << int(c.type) << "/" << int(c.code);
}

TEST(IcmpMessage, RawDatagramLosesItsIpHeaderWithOptions)
{
    quint32 source = 0;
    EXPECT_EQ(icmp::messageOfDatagram(ipHeader(target, 0x0A000001, 1) + reply(7, 9), &source), reply(7, 9));
    EXPECT_EQ(source, target);
    // Two option words move the message from byte 20 to byte 28, so a fixed offset would fail
    // here.
    EXPECT_EQ(icmp::messageOfDatagram(ipHeader(other, 0x0A000001, 1, 2) + reply(7, 9), &source), reply(7, 9));
    EXPECT_EQ(source, other);
    // One byte short of the smallest header, although the first byte looks valid.
    EXPECT_TRUE(icmp::messageOfDatagram(QByteArray(19, '\x45'), &source).isEmpty());
    // Only the version changes to 6; the length bits still say 5 words, so the version itself has
    // to be checked.
    QByteArray ipv6 = ipHeader(target, 0, 1) + reply(7, 9);
    ipv6[0] = char(0x65);
    EXPECT_TRUE(icmp::messageOfDatagram(ipv6, &source).isEmpty());
}

TEST(ArpTable, FindsTheCompleteEntryOfTheAddress)
{
    const QByteArray table = "IP address       HW type     Flags       HW address            Mask     Device\n"
                             "192.168.10.50    0x1         0x2         aa:bb:cc:dd:ee:0f     *        eth0\n"
                             "192.168.10.5     0x1         0x2         00:1a:2b:3c:4d:5e     *        eth0\n"
                             "192.168.10.7     0x1         0x0         00:00:00:00:00:00     *        eth0\n"
                             "192.168.10.9     0x1         0x2         zz:1a:2b:3c:4d:5e     *        eth0\n";
    EXPECT_EQ(arpHardwareAddress(table, 0xC0A80A05), QByteArray::fromHex("001a2b3c4d5e"));
    EXPECT_EQ(arpHardwareAddress(table, 0xC0A80A32), QByteArray::fromHex("aabbccddee0f"));
    // A row with flags 0x0 still yields its six zero bytes. That differs from the empty result
    // below, which stands for an unreadable hardware address, an absent row or an empty table.
    EXPECT_EQ(arpHardwareAddress(table, 0xC0A80A07), QByteArray(6, '\0'));
    EXPECT_TRUE(arpHardwareAddress(table, 0xC0A80A09).isEmpty());
    EXPECT_TRUE(arpHardwareAddress(table, 0xC0A80A06).isEmpty());
    EXPECT_TRUE(arpHardwareAddress(QByteArray(), 0xC0A80A05).isEmpty());
}
