#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// IP status codes of an echo request, with the numbers the system's status
// texts are keyed by.
namespace IpStatus {
constexpr int Success = 0;
constexpr int BufTooSmall = 11001;
constexpr int DestNetUnreachable = 11002;
constexpr int DestHostUnreachable = 11003;
constexpr int DestProtUnreachable = 11004;
constexpr int DestPortUnreachable = 11005;
constexpr int NoResources = 11006;
constexpr int PacketTooBig = 11009;
constexpr int ReqTimedOut = 11010;
constexpr int TtlExpiredTransit = 11013;
constexpr int TtlExpiredReassem = 11014;
constexpr int ParamProblem = 11015;
constexpr int SourceQuench = 11016;
constexpr int GeneralFailure = 11050;
} // namespace IpStatus

// The IPv4 address written as four decimal numbers 0 to 255 joined by dots,
// in host byte order; nothing for any other text (names are never looked up).
std::optional<quint32> dottedIPv4(const QString &text);

// One ICMP echo: send a request, wait for its reply. Every caller goes
// through the process-wide probe below, so tests can answer in its place.
class IcmpEcho {
public:
    virtual ~IcmpEcho() = default;

    // Sends one echo request carrying payload to the address (host byte
    // order) and blocks until its reply arrives or timeoutMs have passed.
    // Returns an IpStatus code: Success when the reply came.
    virtual int echo(quint32 address, const QByteArray &payload, int timeoutMs) = 0;
};

// The probe every echo goes through: the socket one unless a test set another.
IcmpEcho &icmpEcho();
// Sets the process-wide probe (not owned); nullptr restores the socket one.
void setIcmpEcho(IcmpEcho *probe);

// The echo over a socket: an unprivileged ping socket (datagram ICMP) where
// the kernel allows it for our group, else a raw ICMP socket (root or
// CAP_NET_RAW). GeneralFailure when neither can be opened.
class SocketIcmpEcho : public IcmpEcho {
public:
    enum class Socket { PingFirst, PingOnly, RawOnly };

    explicit SocketIcmpEcho(Socket socket = Socket::PingFirst);
    int echo(quint32 address, const QByteArray &payload, int timeoutMs) override;

private:
    Socket m_socket;
};

// Building and reading ICMP messages, apart from any socket.
namespace icmp {

constexpr quint8 EchoReply = 0;
constexpr quint8 EchoRequest = 8;

// The Internet checksum (ones' complement sum of 16-bit words).
quint16 checksum(const QByteArray &bytes);

// An echo request message: type 8, code 0, checksum, identifier, sequence
// number, then the payload.
QByteArray echoRequest(quint16 identifier, quint16 sequence, const QByteArray &payload);

// The IpStatus code for an ICMP error of that type and code.
int statusOfError(quint8 type, quint8 code);

// What one received ICMP message says about the request in flight.
struct Verdict {
    enum Kind { Unrelated, Reply, Error } kind = Unrelated;
    int status = IpStatus::Success;
};

// Reads one ICMP message (no IP header in front) received from source.
// A reply counts when it comes from the target with our sequence number and,
// when checkIdentifier is set, our identifier (a ping socket's kernel picks
// the identifier itself and delivers only its own replies). An error counts
// when the request it quotes was ours to the target.
Verdict readMessage(const QByteArray &message, quint32 source, quint32 target, quint16 identifier, bool checkIdentifier,
                    quint16 sequence);

// The ICMP message inside an IPv4 datagram as a raw socket receives it, and
// the datagram's source address; an empty message when the datagram is short.
QByteArray messageOfDatagram(const QByteArray &datagram, quint32 *source);

} // namespace icmp

} // namespace platform
