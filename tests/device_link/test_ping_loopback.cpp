/*
 * Sends real echoes through toPingIP if this user may open a datagram or raw ICMP socket;
 * otherwise the test is skipped, because a missing permission says nothing about the function.
 */
#include "device_link/mPingIP.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool icmpSocketAvailable()
{
    for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

} // namespace

// A real echo, to 127.0.0.1 only.
TEST(PingIPLoopback, LoopbackAnswers)
{
    if (!icmpSocketAvailable())
        GTEST_SKIP() << "no ICMP socket for this user";
    EXPECT_EQ(corvantis::toPingIP(1, "127.0.0.1", 500, ""), "0");
    EXPECT_EQ(corvantis::toPingIP(1, "127.0.0.1", 0, "x"), "0");
}
