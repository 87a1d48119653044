#include "platform/IcmpEcho.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>

using platform::SocketIcmpEcho;

namespace {

constexpr quint32 loopback = 0x7F000001;

// Opens and closes a socket of the wanted kind, so the answer follows the rights this process
// really has.
bool socketAvailable(int type)
{
    const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool writeProcFile(const char *path, const char *text)
{
    FILE *file = std::fopen(path, "w");
    if (!file)
        return false;
    const bool written = std::fputs(text, file) >= 0;
    // fputs may only fill the buffer, so a value the kernel refuses can show up as late as fclose.
    // Calling fclose first in the expression closes the file even when fputs failed.
    return std::fclose(file) == 0 && written;
}

bool setLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    // The flags are read first so that IFF_UP is added to them and the others are written back
    // unchanged.
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0
        && (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        ::close(fd);
    return up;
}

// One echo to 127.0.0.1 from a child process in a network namespace of its
// own, whose loopback is down or ignores echo requests as asked, so the
// not-answered outcomes can be seen without any other host. Nothing when the
// namespace cannot be made (not root).
std::optional<int> echoInPrivateNetwork(SocketIcmpEcho::Socket socket, bool loopbackUp, bool ignoreEchoes)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // -1 means that the set-up failed; the parent turns it into an empty result.
        int status = -1;
        // unshare must come first: the later steps then change only the new namespace, not the
        // host. The group range is opened because a new namespace has its own, which admits no
        // group by default.
        if (::unshare(CLONE_NEWNET) == 0 && writeProcFile("/proc/sys/net/ipv4/ping_group_range", "0 2147483647")
            && (!loopbackUp || setLoopbackUp())
            && writeProcFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", ignoreEchoes ? "1" : "0")) {
            status = SocketIcmpEcho(socket).echo(loopback, "ICMP Ping Test", 200);
        }
        // Leaving by _exit keeps the child from running the test program's exit handlers or
        // flushing its copied output buffers.
        const ssize_t written = ::write(channel[1], &status, sizeof status);
        ::_exit(written == sizeof status ? 0 : 1);
    }
    ::close(channel[1]);
    int status = -1;
    // The parent's write end is closed by now, so a child that dies without writing gives end of
    // file here instead of a read that blocks.
    const bool read = child > 0 && ::read(channel[0], &status, sizeof status) == sizeof status;
    ::close(channel[0]);
    // After a failed fork child is -1, which would make waitpid wait for any child.
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    if (!read || status == -1)
        return std::nullopt;
    return status;
}

} // namespace

// Echoes go to 127.0.0.1 only.
TEST(IcmpLoopback, RawSocketGetsTheReply)
{
    if (!socketAvailable(SOCK_RAW))
        GTEST_SKIP() << "no raw ICMP socket for this user";
    SocketIcmpEcho echo(SocketIcmpEcho::Socket::RawOnly);
    EXPECT_EQ(echo.echo(loopback, "ICMP Ping Test", 500), platform::IpStatus::Success);
    // One byte of payload after the 8-byte header makes an odd length, which the checksum has to
    // pad.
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

TEST(IcmpLoopback, SilentHostTimesOutAndMissingRouteIsUnreachable)
{
    struct Case {
        bool loopbackUp, ignoreEchoes;
        int status;
    };
    // The last row is the control: it shows that an echo succeeds in the namespace, so the first
    // two results come from the ignored echoes and the downed loopback.
    const Case cases[] = {
        {true, true, platform::IpStatus::ReqTimedOut},
        {false, false, platform::IpStatus::DestNetUnreachable},
        {true, false, platform::IpStatus::Success},
    };
    for (const auto socket : {SocketIcmpEcho::Socket::RawOnly, SocketIcmpEcho::Socket::PingOnly}) {
        for (const Case &c : cases) {
            const std::optional<int> status = echoInPrivateNetwork(socket, c.loopbackUp, c.ignoreEchoes);
            // The skip returns from the whole test, so the remaining cases and the other socket
            // kind are not tried either.
            if (!status)
                GTEST_SKIP() << "no private network namespace for this user";
            EXPECT_EQ(*status, c.status) << "socket " << int(socket) << ", loopback up " << c.loopbackUp
                                         << ", echoes ignored " << c.ignoreEchoes;
        }
    }
}
