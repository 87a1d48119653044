#pragma once

#include "device_link/DongleConfig.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// The packets of a dongle configuration write and restart, as plain functions
// of the stored replies and the values to write: the 59-byte command packet
// and the two configuration blocks. The link control (uctlIPDongle) sends
// them on its configuration timer.

namespace corvantis {

// IPDongleCommandPacket: vendor identification, 00 00, the dongle's 16-byte
// identification field, its MAC address, and the command word filled with 00
// to 13 bytes.
inline constexpr int IPDongleCommandPacketSize = 59;
inline constexpr char ClearConfigCommandWord[] = "clrCfgBuf"; // empties the dongle's configuration buffer
inline constexpr char ResetCommandWord[] = "reset"; // restarts it, taking a buffered configuration

// IPDongleConfigBlock: a 30-byte header (vendor identification, 7F 00, MAC
// address), the block number, then the stored reply from its offset 8 on, so
// that a block offset is the reply offset plus ConfigBlockReplyShift.
inline constexpr int ConfigBlock1Size = 1031;
inline constexpr int ConfigBlock2Size = 1007;
inline constexpr int ConfigBlockReplyShift = 23;
namespace ConfigBlockOffset {
inline constexpr int Marker = 22; // 7F 00
inline constexpr int MACAddress = 24; // 6 bytes
inline constexpr int BlockNumber = 30; // 1 or 2
inline constexpr int Payload = 31; // block 1: up to 1030, block 2: up to 1004
inline constexpr int Checksum = 1005; // block 2 only, then one 00 byte
} // namespace ConfigBlockOffset

// Longest texts the block holds, in single-byte characters.
inline constexpr int ConfigNameLength = 16;
inline constexpr int ConfigPasswordLength = 16;
inline constexpr int ConfigLocationLength = 48;

// The command packet in byte notation, from the identification field and MAC
// address of the last main configuration reply; "" when no main reply has
// been read (the packet would not name the dongle).
QString toIPDongleCommandNotation(const DongleConfig &config, const char *commandWord);

struct IPDongleConfigBlocks {
    QByteArray ConfigBlock1; // 1031 bytes
    QByteArray ConfigBlock2; // 1007 bytes
};

// What configuration write requests set, named as the link's properties.
// A value no request set is not written: the dongle keeps its own bytes from
// its main reply, which the link knows only in part (it publishes cleaned
// names, the first 16 characters of the location, and a digest of the
// password).
struct DongleConfigChange {
    std::optional<QString> IPDongleDeviceName;
    std::optional<QString> IPDonglePassword; // in clear, as the dongle is to hold it
    std::optional<QString> IPDongleLocation;
    std::optional<QString> IPDongleDHCP;
    std::optional<QString> IPDongleIPaddress;
    std::optional<QString> IPDongleSubnet;
    std::optional<QString> IPDongleGateway;
    std::optional<QString> IPDonglePort;

    // The values a later request set, over these.
    void takeFrom(const DongleConfigChange &later);
    bool operator==(const DongleConfigChange &) const = default;
};

// Composes both blocks from the stored replies with the values a request set
// patched into block 1 (DHCP, name, password, addresses, port, location) and
// the checksum at the end of block 2. With nothing set, block 1 carries the
// main reply unchanged.
//
// A password goes in as it is set: it must never be the digest the link
// publishes. Name and location are written as their first 16 and 48
// characters. Nothing is written on a guess: false, with `blocks` untouched,
// when a reply is missing or a value set does not fit (an address that is
// not dotted IPv4, a port outside 1 to 65535, a text with a character
// outside printable ASCII, a password longer than its 16 characters).
// *problem then says which value, never what it holds.
bool BuildConfigBlocks(const QByteArray &mainReply, const QByteArray &secondReply, const DongleConfigChange &change,
                       IPDongleConfigBlocks &blocks, QString *problem = nullptr);

// The sum of block 1 offsets 31 to 1030 and block 2 offsets 31 to 1004,
// modulo 256.
quint8 toConfigBlockChecksum(const QByteArray &block1, const QByteArray &block2);

// "a.b.c.d" with four decimal parts of 0 to 255 into four bytes; false for
// anything else.
bool toDottedIPv4Bytes(const QString &text, QByteArray &bytes);

} // namespace corvantis
