#include "IcmpEcho.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

using platform::SocketIcmpEcho;

namespace {

constexpr quint32 loopback = 0x7F000001;

bool socketAvailable(int type)
{
    const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

// Echoes go to 127.0.0.1 only.
TEST(IcmpLoopback, RawSocketGetsTheReply)
{
    if (!socketAvailable(SOCK_RAW))
        GTEST_SKIP() << "no raw ICMP socket for this user";
    SocketIcmpEcho echo(SocketIcmpEcho::Socket::RawOnly);
    EXPECT_EQ(echo.echo(loopback, "ICMP Ping Test", 500), platform::IpStatus::Success);
    EXPECT_EQ(echo.echo(loopback, "x", 2000), platform::IpStatus::Success);
    EXPECT_EQ(echo.echo(loopback, QByteArray(1000, 'p'), 500), platform::IpStatus::Success);
}

TEST(IcmpLoopback, PingSocketGetsTheReply)
{
    if (!socketAvailable(SOCK_DGRAM))
        GTEST_SKIP() << "ping sockets not allowed for this group (net.ipv4.ping_group_range)";
    SocketIcmpEcho echo(SocketIcmpEcho::Socket::PingOnly);
    EXPECT_EQ(echo.echo(loopback, "ICMP Ping Test", 500), platform::IpStatus::Success);
    EXPECT_EQ(echo.echo(loopback, QByteArray(1000, 'p'), 500), platform::IpStatus::Success);
}

TEST(IcmpLoopback, ProcessWideProbeAnswersWithWhicheverSocketItGets)
{
    if (!socketAvailable(SOCK_RAW) && !socketAvailable(SOCK_DGRAM))
        GTEST_SKIP() << "no ICMP socket for this user";
    EXPECT_EQ(platform::icmpEcho().echo(loopback, "ICMP Ping Test", 500), platform::IpStatus::Success);
}

TEST(IcmpLoopback, NoSocketIsAGeneralFailure)
{
    if (socketAvailable(SOCK_DGRAM))
        GTEST_SKIP() << "ping sockets are allowed here";
    SocketIcmpEcho echo(SocketIcmpEcho::Socket::PingOnly);
    EXPECT_EQ(echo.echo(loopback, "x", 500), platform::IpStatus::GeneralFailure);
}
