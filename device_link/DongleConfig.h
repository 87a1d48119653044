#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The IP dongle's UDP configuration exchange, as plain functions of bytes and
// texts: the query, how the replies are told apart, what is read from them
// and what the link publishes of it. The link control (uctlIPDongle) does the
// socket work around these.

namespace corvantis {

// The network module's vendor identification: the first 22 bytes of every UDP
// packet sent to a dongle. Our own choice; the simulated dongle answers only
// queries that begin with it.
inline constexpr char IPDongleVendorId[] = "NETMODULE-CONFIG-V1.00";
inline constexpr int IPDongleVendorIdLength = 22;
static_assert(sizeof(IPDongleVendorId) - 1 == IPDongleVendorIdLength);

inline constexpr quint16 IPDongleCommandPort = 4000; // TCP, PDU command frames
inline constexpr quint16 IPDongleConfigPort = 8890; // UDP, configuration exchange

// Datagrams larger than this close the link's UDP socket.
inline constexpr int IPDongleMaxDatagram = 3000;

// IPDongleQuery in byte notation: the vendor identification and one byte 00,
// 23 bytes in all.
QString toIPDongleQueryNotation();

// The configuration replies are told apart by their size alone.
enum class IPDongleReplyKind {
    Other, // ignored, not counted
    MainConfig, // 1008, 1990 or 2835 bytes
    SecondBlock, // 982 or 1827 bytes
    FirmwareBlock, // 845 bytes
};
IPDongleReplyKind toIPDongleReplyKind(qsizetype size);

// Byte offsets in a main configuration reply. The configuration write uses
// the same offsets, so a dongle that reports a written block reports the
// written values.
namespace MainConfigOffset {
inline constexpr int DHCP = 9; // 1 byte
inline constexpr int DeviceName = 10; // 16
inline constexpr int Identification = 26; // 16, the dongle's own; repeated in command packets
inline constexpr int Password = 42; // 16
inline constexpr int IPAddress = 58; // 4
inline constexpr int Subnet = 62; // 4
inline constexpr int Gateway = 66; // 4
inline constexpr int MACAddress = 70; // 6
inline constexpr int Location = 78; // 48
inline constexpr int SerialNumber = 158; // 16
inline constexpr int Port = 174; // 2, low byte first
} // namespace MainConfigOffset

namespace FirmwareOffset {
inline constexpr int Part1 = 8; // 8 bytes
inline constexpr int Part2 = 16; // 16 bytes
} // namespace FirmwareOffset

// The fields read from the replies. Texts are as decoded, trimmed of spaces
// at both ends but otherwise raw (NUL bytes included). Password is the
// dongle's own password in clear: it stays in memory and is never logged.
struct DongleConfig {
    QString DHCP; // decimal value of the byte: "0", "1"
    QString DeviceName;
    QString IdentificationNotation; // byte notation, 16 elements
    QString Password;
    QString IPAddress;
    QString Subnet;
    QString Gateway;
    QString MACAddress; // "HH:HH:HH:HH:HH:HH"
    QString MACNotation; // byte notation, 6 elements
    QString Location;
    QString SerialNumber;
    QString Port; // decimal
    QString FirmwarePart1;
    QString FirmwarePart2;
};

// Reads every field of a main configuration reply, given as byte notation.
void ParseMainConfig(const QString &notation, DongleConfig &config);
// Reads the two firmware parts of a firmware block, given as byte notation.
void ParseFirmwareBlock(const QString &notation, DongleConfig &config);

// The link's read properties, as the verification publishes them.
struct IPDongleProperties {
    QString IPDongleDeviceName;
    QString IPDonglePassword; // the PasswordDigest of the dongle's password, never the password
    QString IPDongleLocation;
    QString IPDongleDHCP;
    QString IPDongleIPaddress;
    QString IPDongleSubnet;
    QString IPDongleGateway;
    QString IPDonglePort;
    QString IPDongleSerialNumber;
    QString IPDongleMACaddress;
    QString IPDongleFirmware;
};

// Name and location are cut to 16 characters and cleaned of NUL, unprintable
// and the special characters that would upset the front end; the password
// digest covers only the password's first 15 characters, which is what the
// stored digests were made from.
IPDongleProperties PublishDongleConfig(const DongleConfig &config);

} // namespace corvantis
