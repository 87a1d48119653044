#include "device_link/IPDongleConfigBlock.h"

#include "platform/TextChecks.h"

#include "device_link/mConvertion.h"

#include <QStringList>

namespace corvantis {

namespace {

constexpr int CommandWordLength = 13;
constexpr int IdentificationNotationLength = 16 * 4;
constexpr int MACNotationLength = 6 * 4;
constexpr int HeaderLength = 30;

// The stored replies are carried into the blocks from this offset on, up to
// where each block's payload ends.
constexpr int ReplyCarryFrom = 8;
constexpr int MainReplyCarryTo = ConfigBlock1Size - 1 - ConfigBlockReplyShift; // 1007
constexpr int SecondReplyCarryTo = ConfigBlock2Size - 3 - ConfigBlockReplyShift; // 981

QString notationOf(const QByteArray &bytes) { return toBytesToNotation(bytes, int(bytes.size()) - 1); }

QString vendorNotation() { return notationOf(QByteArray(IPDongleVendorId, IPDongleVendorIdLength)); }

// A text fits a field when it is printable ASCII, the characters the dongle
// shows and the link reads back, and there are no more of them than the
// field holds.
bool fitsField(const QString &text, int length) { return text.size() <= length && platform::isPrintableAscii(text); }

bool toPortNumber(const QString &text, quint16 &port)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    const int value = text.toInt();
    if (value < 1 || value > 0xFFFF)
        return false;
    port = quint16(value);
    return true;
}

// Characters 1 to `length` of the text, one byte each, 00 past its end; the
// text has been checked to be printable ASCII.
void putText(QByteArray &block, int replyOffset, const QString &text, int length)
{
    QByteArray field = text.left(length).toLatin1();
    field.append(QByteArray(length - field.size(), '\0'));
    block.replace(replyOffset + ConfigBlockReplyShift, length, field);
}

void putBytes(QByteArray &block, int replyOffset, const QByteArray &bytes)
{
    block.replace(replyOffset + ConfigBlockReplyShift, bytes.size(), bytes);
}

} // namespace

QString toIPDongleCommandNotation(const DongleConfig &config, const char *commandWord)
{
    if (config.IdentificationNotation.size() != IdentificationNotationLength
        || config.MACNotation.size() != MACNotationLength)
        return QString();
    QByteArray word(commandWord);
    word = word.left(CommandWordLength);
    word.append(QByteArray(CommandWordLength - word.size(), '\0'));
    return vendorNotation() + QStringLiteral("<00><00>") + config.IdentificationNotation + config.MACNotation
        + notationOf(word);
}

bool toDottedIPv4Bytes(const QString &text, QByteArray &bytes)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    QByteArray out;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        const int value = part.toInt();
        if (value > 255)
            return false;
        out.append(char(value));
    }
    bytes = out;
    return true;
}

quint8 toConfigBlockChecksum(const QByteArray &block1, const QByteArray &block2)
{
    unsigned sum = 0;
    for (int i = ConfigBlockOffset::Payload; i < ConfigBlock1Size && i < block1.size(); ++i)
        sum += quint8(block1.at(i));
    for (int i = ConfigBlockOffset::Payload; i < ConfigBlockOffset::Checksum && i < block2.size(); ++i)
        sum += quint8(block2.at(i));
    return quint8(sum & 0xFF);
}

void DongleConfigChange::takeFrom(const DongleConfigChange &later)
{
    for (std::optional<QString> DongleConfigChange::*value :
         {&DongleConfigChange::IPDongleDeviceName, &DongleConfigChange::IPDonglePassword,
          &DongleConfigChange::IPDongleLocation, &DongleConfigChange::IPDongleDHCP,
          &DongleConfigChange::IPDongleIPaddress, &DongleConfigChange::IPDongleSubnet,
          &DongleConfigChange::IPDongleGateway, &DongleConfigChange::IPDonglePort}) {
        if (later.*value)
            this->*value = later.*value;
    }
}

bool BuildConfigBlocks(const QByteArray &mainReply, const QByteArray &secondReply, const DongleConfigChange &change,
                       IPDongleConfigBlocks &blocks, QString *problem)
{
    namespace O = MainConfigOffset;
    auto refuse = [problem](const char *what) {
        if (problem)
            *problem = QString::fromLatin1(what);
        return false;
    };
    const auto dotted = [](const std::optional<QString> &text, QByteArray &bytes) {
        return !text || toDottedIPv4Bytes(*text, bytes);
    };

    // Every value is checked before anything is composed, so that a refused
    // write leaves the blocks of the last one as they were.
    if (mainReply.size() <= MainReplyCarryTo)
        return refuse("no main configuration reply has been read");
    if (secondReply.size() <= SecondReplyCarryTo)
        return refuse("no second configuration block has been read");
    // Name and location are cut to their fields like every name the PDUs
    // keep. A cut password would no longer be the one the group verifies
    // the dongle with, so a longer one is refused.
    if (change.IPDongleDeviceName && !platform::isPrintableAscii(*change.IPDongleDeviceName))
        return refuse("the device name holds a character outside printable ASCII");
    if (change.IPDonglePassword && !fitsField(*change.IPDonglePassword, ConfigPasswordLength))
        return refuse("the password does not fit 16 printable ASCII characters");
    if (change.IPDongleLocation && !platform::isPrintableAscii(*change.IPDongleLocation))
        return refuse("the location holds a character outside printable ASCII");
    QByteArray ip, subnet, gateway;
    if (!dotted(change.IPDongleIPaddress, ip))
        return refuse("the IP address is not a dotted IPv4 address");
    if (!dotted(change.IPDongleSubnet, subnet))
        return refuse("the subnet mask is not a dotted IPv4 address");
    if (!dotted(change.IPDongleGateway, gateway))
        return refuse("the gateway is not a dotted IPv4 address");
    quint16 port = 0;
    if (change.IPDonglePort && !toPortNumber(*change.IPDonglePort, port))
        return refuse("the port is not a number from 1 to 65535");

    // The header is composed in byte notation like every packet to the
    // dongle, from the MAC address of the reply the blocks are made of.
    const QByteArray header =
        toNotationToBytes(vendorNotation() + QStringLiteral("<7F><00>") + notationOf(mainReply.mid(O::MACAddress, 6)));
    Q_ASSERT(header.size() == HeaderLength);

    QByteArray block1 = header;
    block1.append(char(1));
    block1.append(mainReply.mid(ReplyCarryFrom, MainReplyCarryTo - ReplyCarryFrom + 1));
    QByteArray block2 = header;
    block2.append(char(2));
    block2.append(secondReply.mid(ReplyCarryFrom, SecondReplyCarryTo - ReplyCarryFrom + 1));
    block2.append(2, '\0'); // checksum and the closing 00

    if (change.IPDongleDHCP)
        block1[O::DHCP + ConfigBlockReplyShift] = char(*change.IPDongleDHCP == QLatin1String("1") ? 1 : 0);
    if (change.IPDongleDeviceName)
        putText(block1, O::DeviceName, *change.IPDongleDeviceName, ConfigNameLength);
    if (change.IPDonglePassword)
        putText(block1, O::Password, *change.IPDonglePassword, ConfigPasswordLength);
    if (change.IPDongleIPaddress)
        putBytes(block1, O::IPAddress, ip);
    if (change.IPDongleSubnet)
        putBytes(block1, O::Subnet, subnet);
    if (change.IPDongleGateway)
        putBytes(block1, O::Gateway, gateway);
    if (change.IPDonglePort) {
        const char portBytes[2] = {char(port & 0xFF), char(port >> 8)}; // low byte first
        putBytes(block1, O::Port, QByteArray(portBytes, 2));
    }
    if (change.IPDongleLocation)
        putText(block1, O::Location, *change.IPDongleLocation, ConfigLocationLength);

    block2[ConfigBlockOffset::Checksum] = char(toConfigBlockChecksum(block1, block2));
    Q_ASSERT(block1.size() == ConfigBlock1Size && block2.size() == ConfigBlock2Size);
    blocks = {block1, block2};
    return true;
}

} // namespace corvantis
