/*
 * Turns byte notation into the dongle's settings and those settings into publishable properties. A
 * reply is classed by its byte count, ParseMainConfig and ParseFirmwareBlock cut fields at fixed
 * offsets into a DongleConfig, and PublishDongleConfig derives the outward values from it. NUL
 * bytes and the clear password stay in the DongleConfig; stripping and digesting wait until
 * publishing.
 */
#include "device_link/DongleConfig.h"

#include "device_link/mConvertion.h"
#include "device_link/mPasswordEncryption.h"

namespace corvantis {

namespace {

// The notation of bytes [offset, offset + length) of a reply: each byte is
// one four-character element.
QString slice(const QString &notation, int offset, int length)
{
    // A byte is written like <7F>, so offset 58 with length 4 takes characters 232 to 247. Past
    // the end of a short reply, mid gives a short or empty text.
    return notation.mid(qsizetype(offset) * 4, qsizetype(length) * 4);
}

// Only blanks, as the dongle pads with them; NUL bytes stay for the
// property clean-up to deal with.
QString trimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    // The bound at begin makes a text of blanks alone end empty. A trailing NUL stops the loop, so
    // blanks in front of it stay.
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

QString textField(const QString &notation, int offset, int length)
{
    return trimSpaces(toNotationToText(slice(notation, offset, length)));
}

QString withoutNul(QString text) { return text.remove(QChar(u'\0')); }

QString cleanedLabel(const QString &text)
{
    // The cut comes first: a NUL among the first 16 characters shortens the label, and the 17th
    // does not move up.
    return toRemoveSpecialChar(toRemoveNonPrintable(withoutNul(text.left(16))));
}

} // namespace

QString toIPDongleQueryNotation()
{
    QByteArray query(IPDongleVendorId, IPDongleVendorIdLength);
    query.append('\0');
    // The second argument is the index of the last byte, 22 for these 23 bytes.
    return toBytesToNotation(query, int(query.size()) - 1);
}

IPDongleReplyKind toIPDongleReplyKind(qsizetype size)
{
    // The larger sizes are sums: 1990 is 1008 + 982, 2835 adds 845, and 1827 is 982 + 845. The
    // kind returned is that of the first term.
    switch (size) {
    case 1008:
    case 1990:
    case 2835:
        return IPDongleReplyKind::MainConfig;
    case 982:
    case 1827:
        return IPDongleReplyKind::SecondBlock;
    case 845:
        return IPDongleReplyKind::FirmwareBlock;
    default:
        return IPDongleReplyKind::Other;
    }
}

// Leaves the firmware parts alone, so values from an earlier firmware block survive a new main
// reply.
void ParseMainConfig(const QString &notation, DongleConfig &config)
{
    namespace O = MainConfigOffset;
    const QString dhcp = toNotationToText(slice(notation, O::DHCP, 1));
    config.DHCP = dhcp.isEmpty() ? QString() : QString::number(dhcp.at(0).unicode());
    config.DeviceName = textField(notation, O::DeviceName, 16);
    config.IdentificationNotation = slice(notation, O::Identification, 16);
    config.Password = textField(notation, O::Password, 16);
    config.IPAddress = toNotationToIP(slice(notation, O::IPAddress, 4));
    config.Subnet = toNotationToIP(slice(notation, O::Subnet, 4));
    config.Gateway = toNotationToIP(slice(notation, O::Gateway, 4));
    config.MACNotation = slice(notation, O::MACAddress, 6);
    config.MACAddress = toNotationToMAC(config.MACNotation);
    config.Location = textField(notation, O::Location, 48);
    config.SerialNumber = textField(notation, O::SerialNumber, 16);
    config.Port = toNotationToWord(slice(notation, O::Port, 2));
}

void ParseFirmwareBlock(const QString &notation, DongleConfig &config)
{
    config.FirmwarePart1 = textField(notation, FirmwareOffset::Part1, 8);
    config.FirmwarePart2 = textField(notation, FirmwareOffset::Part2, 16);
}

IPDongleProperties PublishDongleConfig(const DongleConfig &config)
{
    IPDongleProperties p;
    p.IPDongleDeviceName = cleanedLabel(config.DeviceName);
    p.IPDonglePassword = toEncryptPassword(withoutNul(config.Password.left(15)));
    p.IPDongleLocation = cleanedLabel(config.Location);
    p.IPDongleDHCP = config.DHCP;
    p.IPDongleIPaddress = config.IPAddress;
    p.IPDongleSubnet = config.Subnet;
    p.IPDongleGateway = config.Gateway;
    p.IPDonglePort = config.Port;
    p.IPDongleSerialNumber = withoutNul(config.SerialNumber);
    p.IPDongleMACaddress = config.MACAddress;
    p.IPDongleFirmware = withoutNul(config.FirmwarePart1) + u'-' + withoutNul(config.FirmwarePart2);
    return p;
}

} // namespace corvantis
