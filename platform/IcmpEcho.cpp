/*
 * Sends one ICMP echo request over IPv4 and turns whatever comes back into an IpStatus code.
 * SocketIcmpEcho::echo drives the path: it opens a socket, builds the message with the icmp
 * functions, sends it, then polls until a message concerning this request arrives or the deadline
 * passes. The icmp functions work on byte arrays alone, so they run without a socket. The
 * replaceable probe pointer and the sequence counter are shared by the whole process, while each
 * echo has its own socket.
 */
#include "platform/IcmpEcho.h"
#include "platform/PlatformLogging.h"

#include <QDeadlineTimer>
#include <QStringList>

#include <arpa/inet.h>
#include <cerrno>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace platform {

std::optional<quint32> dottedIPv4(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (const QString &part : parts) {
        // split keeps empty parts, so "1..2.3" gets this far with four of them and is refused
        // here. The limit of three digits also keeps value at 999 or less.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        int value = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255)
            return std::nullopt;
        address = (address << 8) | quint32(value);
    }
    return address;
}

namespace {

SocketIcmpEcho &socketProbe()
{
    static SocketIcmpEcho probe;
    return probe;
}

// Null means the socket probe, which is built on the first call that needs it.
IcmpEcho *currentProbe = nullptr;

// Reads two bytes in network order. The caller makes sure that at + 1 is inside the array. Without
// the quint8 casts a byte from 0x80 up could be sign-extended and spoil the high bits.
quint16 word(const QByteArray &bytes, qsizetype at)
{
    return quint16((quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1)));
}

quint32 longWord(const QByteArray &bytes, qsizetype at)
{
    return (quint32(word(bytes, at)) << 16) | word(bytes, at + 2);
}

} // namespace

IcmpEcho &icmpEcho() { return currentProbe ? *currentProbe : socketProbe(); }

void setIcmpEcho(IcmpEcho *probe) { currentProbe = probe; }

namespace icmp {

// The words 0x0800, 0x0000, 0x1234 and 0x0001 add up to 0x1A35, and the complement 0xE5CA is
// returned.
quint16 checksum(const QByteArray &bytes)
{
    quint32 sum = 0;
    qsizetype i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        sum += word(bytes, i);
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (i < bytes.size())
        sum += quint32(quint8(bytes.at(i))) << 8;
    // Carries are added back in until none is left. One pass may not do: 0x1FFFF folds to 0x10000,
    // and only then to 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

QByteArray echoRequest(quint16 identifier, quint16 sequence, const QByteArray &payload)
{
    // The zero fill supplies the code and, while the sum is taken, an empty checksum field. The
    // checksum therefore has to be stored last, after the payload is appended.
    QByteArray message(8, '\0');
    message[0] = char(EchoRequest);
    message[4] = char(identifier >> 8);
    message[5] = char(identifier & 0xFF);
    message[6] = char(sequence >> 8);
    message[7] = char(sequence & 0xFF);
    message += payload;
    const quint16 sum = checksum(message);
    message[2] = char(sum >> 8);
    message[3] = char(sum & 0xFF);
    return message;
}

int statusOfError(quint8 type, quint8 code)
{
    switch (type) {
    case 3: // destination unreachable
        switch (code) {
        case 0:
        case 6:
        case 9:
        case 11:
            return IpStatus::DestNetUnreachable;
        case 2:
            return IpStatus::DestProtUnreachable;
        case 3:
            return IpStatus::DestPortUnreachable;
        case 4:
            return IpStatus::PacketTooBig;
        // Codes without a case of their own land here too: code 1 and code 13 both give
        // DestHostUnreachable.
        default:
            return IpStatus::DestHostUnreachable;
        }
    case 4:
        return IpStatus::SourceQuench;
    case 11:
        return code == 1 ? IpStatus::TtlExpiredReassem : IpStatus::TtlExpiredTransit;
    case 12:
        return IpStatus::ParamProblem;
    default:
        return IpStatus::GeneralFailure;
    }
}

QByteArray messageOfDatagram(const QByteArray &datagram, quint32 *source)
{
    if (datagram.size() < 20 || (quint8(datagram.at(0)) >> 4) != 4)
        return {};
    // The low four bits count 32-bit words: 0x45 gives 20 bytes, 0x46 gives 24 with options.
    // Cutting at a fixed 20 would leave options in front of the ICMP message.
    const qsizetype headerLength = (quint8(datagram.at(0)) & 0x0F) * 4;
    if (headerLength < 20 || datagram.size() < headerLength)
        return {};
    *source = longWord(datagram, 12);
    return datagram.mid(headerLength);
}

// Anything that does not match comes back as a default Verdict, Unrelated, which makes echo keep
// waiting. For an error the sender is not compared with the target, since a router on the way may
// have sent it.
Verdict readMessage(const QByteArray &message, quint32 source, quint32 target, quint16 identifier, bool checkIdentifier,
                    quint16 sequence)
{
    if (message.size() < 8)
        return {};
    const quint8 type = quint8(message.at(0));
    if (type == EchoReply) {
        if (source == target && word(message, 6) == sequence && (!checkIdentifier || word(message, 4) == identifier)) {
            return {Verdict::Reply, IpStatus::Success};
        }
        return {};
    }
    if (type != 3 && type != 4 && type != 11 && type != 12)
        return {};
    // An error quotes the IP header and first 8 bytes of the datagram it is
    // about: only our own request to the target counts.
    const QByteArray quoted = message.mid(8);
    quint32 quotedSource = 0;
    const QByteArray request = messageOfDatagram(quoted, &quotedSource);
    // The size test must stay first: a request of 8 bytes means quoted holds at least 28, so
    // reading its protocol at 9 and its destination at 16 stays in range.
    if (request.size() < 8 || quint8(quoted.at(9)) != IPPROTO_ICMP || longWord(quoted, 16) != target
        || quint8(request.at(0)) != EchoRequest || word(request, 6) != sequence
        || (checkIdentifier && word(request, 4) != identifier)) {
        return {};
    }
    return {Verdict::Error, statusOfError(type, quint8(message.at(1)))};
}

} // namespace icmp

namespace {

int statusOfSendError(int error)
{
    switch (error) {
    case ENETUNREACH:
        return IpStatus::DestNetUnreachable;
    case EHOSTUNREACH:
        return IpStatus::DestHostUnreachable;
    case EMSGSIZE:
        return IpStatus::PacketTooBig;
    case ENOBUFS:
    case ENOMEM:
        return IpStatus::NoResources;
    default:
        return IpStatus::GeneralFailure;
    }
}

// A ping socket reports ICMP errors about its requests on its error queue.
std::optional<int> statusFromErrorQueue(int fd, quint16 sequence)
{
    char data[576];
    char control[512];
    iovec io{data, sizeof data};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    // MSG_DONTWAIT keeps an empty queue from blocking past the caller's deadline; the call then
    // fails and no status is returned.
    const ssize_t size = recvmsg(fd, &header, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (size < 0)
        return std::nullopt;
    // The queue hands back the request the error is about.
    const QByteArray request(data, int(size));
    // The entry has already left the queue, so an error about another sequence number is dropped
    // here.
    if (request.size() < 8 || word(request, 6) != sequence)
        return std::nullopt;
    for (cmsghdr *c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
            continue;
        const auto *error = reinterpret_cast<const sock_extended_err *>(CMSG_DATA(c));
        // Only errors of ICMP origin carry a type and code to translate. Others, such as those
        // raised by the local host, are judged by their errno value.
        if (error->ee_origin == SO_EE_ORIGIN_ICMP)
            return icmp::statusOfError(error->ee_type, error->ee_code);
        return statusOfSendError(int(error->ee_errno));
    }
    return std::nullopt;
}

// Owns one file descriptor and closes it on every way out of echo. A negative value, from a failed
// open, is held but never closed. Copying is disabled because two owners would close the same
// number twice.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// PingFirst falls through to the raw socket when the ping socket is denied. The raw flag tells the
// caller whether received data starts with an IP header and whether identifiers must be checked.
int openSocket(SocketIcmpEcho::Socket kind, bool *raw)
{
    if (kind != SocketIcmpEcho::Socket::RawOnly) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            *raw = false;
            // Without IP_RECVERR the kernel would not queue ICMP errors for statusFromErrorQueue
            // to read.
            const int on = 1;
            ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
            return fd;
        }
        if (kind == SocketIcmpEcho::Socket::PingOnly)
            return -1;
    }
    *raw = true;
    return ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

// Atomic, so that echoes running at once on several threads draw different numbers. After 65535 it
// wraps to 0.
std::atomic<quint16> nextSequence{1};

} // namespace

SocketIcmpEcho::SocketIcmpEcho(Socket socket)
    : m_socket(socket)
{ }

int SocketIcmpEcho::echo(quint32 address, const QByteArray &payload, int timeoutMs)
{
    // A negative timeout becomes 0, because QDeadlineTimer takes -1 as "forever".
    const QDeadlineTimer deadline(qMax(0, timeoutMs), Qt::PreciseTimer);
    bool raw = false;
    const Descriptor socket(openSocket(m_socket, &raw));
    if (socket.get() < 0) {
        qCWarning(lcIcmp) << "no ICMP socket:" << qt_error_string(errno);
        return IpStatus::GeneralFailure;
    }

    // A raw socket sees every ICMP message of the host: our identifier and
    // sequence number tell our reply apart.
    const quint16 identifier = quint16(::getpid());
    const quint16 sequence = nextSequence++;
    const QByteArray request = icmp::echoRequest(identifier, sequence, payload);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    if (::sendto(socket.get(), request.constData(), size_t(request.size()), 0, reinterpret_cast<const sockaddr *>(&to),
                 sizeof to)
        < 0) {
        return statusOfSendError(errno);
    }

    // One byte more than the largest IPv4 datagram of 65535 bytes, so no message is cut short.
    QByteArray buffer(65536, '\0');
    for (;;) {
        pollfd ready{socket.get(), POLLIN, 0};
        // The remaining time is taken anew on each round, so unrelated traffic or an interrupted
        // poll does not extend the total wait.
        const int polled = ::poll(&ready, 1, int(deadline.remainingTime()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled < 0)
            return IpStatus::GeneralFailure;
        if (polled == 0)
            return IpStatus::ReqTimedOut;

        if (ready.revents & POLLERR) {
            if (const std::optional<int> status = statusFromErrorQueue(socket.get(), sequence))
                return *status;
        }
        if (!(ready.revents & POLLIN))
            continue;
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t size = ::recvfrom(socket.get(), buffer.data(), size_t(buffer.size()), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr *>(&from), &fromSize);
        if (size < 0)
            continue;
        const QByteArray received = buffer.left(size);
        // For a ping socket this address is the one compared with the target. For a raw socket
        // messageOfDatagram replaces it with the source from the IP header.
        quint32 source = ntohl(from.sin_addr.s_addr);
        const QByteArray message = raw ? icmp::messageOfDatagram(received, &source) : received;
        // raw doubles as checkIdentifier: only on a raw socket is the identifier put into the
        // request the one to expect back.
        const icmp::Verdict verdict = icmp::readMessage(message, source, address, identifier, raw, sequence);
        if (verdict.kind != icmp::Verdict::Unrelated)
            return verdict.status;
    }
}

} // namespace platform
