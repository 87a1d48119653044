/*
 * Checks toPingIP and clsNetWorking against FakeIcmpEcho, which records the address, payload and
 * timeout of each echo request and answers with a chosen status. The fake is never handed to the
 * code under test, so a test that pings creates it before the first call and reads its requests
 * afterwards. Refused input has to show twice: in the returned value and in the absence of a
 * recorded request.
 */
#include "tests/support/FakeIcmpEcho.h"
#include "device_link/clsNetWorking.h"
#include "device_link/mPingIP.h"

#include <gtest/gtest.h>

using namespace corvantis;

TEST(PingIP, EchoModeSendsOneRequestWithTheCallersTimeoutAndText)
{
    struct Case {
        qint32 timeout;
        QString text;
        int expectedTimeout;
        QByteArray expectedPayload;
    };
    // A timeout of zero or below becomes 500, while 1 is kept. Text goes out as Latin-1: U+00E9 is
    // the single byte E9, where UTF-8 would send two.
    const Case cases[] = {
        {500, "", 500, "ICMP Ping Test"},
        {0, "", 500, "ICMP Ping Test"},
        {-3, "", 500, "ICMP Ping Test"},
        {2000, "x", 2000, "x"},
        {1, QString::fromLatin1("\xe9"), 1, "\xe9"},
    };
    for (const Case &c : cases) {
        // A new fake per case starts with an empty list, so the size check counts this case alone.
        FakeIcmpEcho answering;
        EXPECT_EQ(toPingIP(1, "192.168.10.5", c.timeout, c.text), "0");
        ASSERT_EQ(answering.requests.size(), 1);
        // The first octet is the highest byte: 192, 168, 10, 5 are C0, A8, 0A, 05.
        EXPECT_EQ(answering.requests[0].address, 0xC0A80A05u);
        EXPECT_EQ(answering.requests[0].timeoutMs, c.expectedTimeout);
        EXPECT_EQ(answering.requests[0].payload, c.expectedPayload);
    }
}

TEST(PingIP, SilentHostGivesItsStatus)
{
    FakeIcmpEcho silent(11010);
    EXPECT_EQ(toPingIP(1, "192.168.10.5", 500, ""), "11010");
}

TEST(PingIP, NoDottedAddressGivesMinusOneAndSendsNothing)
{
    FakeIcmpEcho answering;
    for (const char *host : {"999.1.1.1", "", "mail.example", "localhost", "1.2.3", " 10.0.0.1"})
        EXPECT_EQ(toPingIP(1, host, 500, ""), "-1") << host;
    EXPECT_TRUE(answering.requests.isEmpty());
}

TEST(PingIP, OtherModesSendNothing)
{
    FakeIcmpEcho answering;
    EXPECT_EQ(toPingIP(2, "192.168.10.5", 500, ""), "");
    EXPECT_EQ(toPingIP(-1, "192.168.10.5", 500, ""), "");
    // Mode 0 reads the neighbour cache, where loopback never appears.
    EXPECT_EQ(toPingIP(0, "127.0.0.1", 500, ""), "00-00-00-00-00-00");
    EXPECT_EQ(toPingIP(0, "0.0.0.0", 500, ""), "00-00-00-00-00-00");
    EXPECT_EQ(toPingIP(0, "dongle", 500, ""), "00-00-00-00-00-00");
    EXPECT_TRUE(answering.requests.isEmpty());
}

TEST(NetWorking, KeepsItsSettingsAndSendsTheFixedTextWhenEmpty)
{
    FakeIcmpEcho answering;
    clsNetWorking net;
    EXPECT_EQ(net.GetPING_TIMEOUT(), 0);
    EXPECT_EQ(net.GetPING_TEXT(), "");
    EXPECT_EQ(net.NetPing("127.0.0.1"), 0);
    net.SetPING_TIMEOUT(700);
    net.SetPING_TEXT("probe");
    EXPECT_EQ(net.GetPING_TIMEOUT(), 700);
    EXPECT_EQ(net.GetPING_TEXT(), "probe");
    EXPECT_EQ(net.NetPing2("127.0.0.2"), 0);
    // The octet 256 is refused, so the three pings leave only two requests.
    EXPECT_EQ(net.NetPing2("127.0.0.256"), -1);

    ASSERT_EQ(answering.requests.size(), 2);
    EXPECT_EQ(answering.requests[0].payload, "Quorvane Ping Test");
    // The unset timeout 0 is passed on as it is, where toPingIP would put 500 in its place.
    EXPECT_EQ(answering.requests[0].timeoutMs, 0);
    EXPECT_EQ(answering.requests[1].address, 0x7F000002u);
    EXPECT_EQ(answering.requests[1].payload, "probe");
    EXPECT_EQ(answering.requests[1].timeoutMs, 700);
}

// The reply record has room for 242 bytes of echoed data: a longer request is
// refused before it is sent instead of being read as answered.
TEST(NetWorking, EchoTextTooLongForTheReplyRecordIsRefused)
{
    FakeIcmpEcho answering;
    clsNetWorking net;
    net.SetPING_TEXT(QString(242, QLatin1Char('p')));
    EXPECT_EQ(net.NetPing("127.0.0.1"), 0);
    net.SetPING_TEXT(QString(243, QLatin1Char('p')));
    EXPECT_EQ(net.NetPing("127.0.0.1"), 11001);
    EXPECT_EQ(answering.requests.size(), 1);
}

TEST(NetWorking, StatusCodeTexts)
{
    const clsNetWorking net;
    EXPECT_EQ(net.GetStatusCode(0), "0 [ ip success ]");
    EXPECT_EQ(net.GetStatusCode(11010), "11010 [ ip req timed out ]");
    EXPECT_EQ(net.GetStatusCode(11001), "11001 [ ip buf too_small ]");
    EXPECT_EQ(net.GetStatusCode(11050), "11050 [ ip general failure ]");
    EXPECT_EQ(net.GetStatusCode(11255), "11255 [ ip pending ]");
    EXPECT_EQ(net.GetStatusCode(12345), "12345 [ unknown msg returned ]");
    EXPECT_EQ(net.GetStatusCode(-1), "-1 [ unknown msg returned ]");
}
