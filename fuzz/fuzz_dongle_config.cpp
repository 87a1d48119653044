// Any datagram on a link's configuration socket, read and published as the
// link does: every field read at its offset, and what is published fit for
// the device tables and the front end. The replies are told apart by size
// alone, so the first input byte picks a size the link reads (or keeps the
// input's own); the rest, cut or padded with zeros to it, is the datagram.

#include "device_link/DongleConfig.h"
#include "device_link/mConvertion.h"
#include "fuzz/FuzzCheck.h"

#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>

using namespace corvantis;

namespace {

constexpr std::array<int, 6> ReplySizes{1008, 1990, 2835, 982, 1827, 845};

QString dotted(const QByteArray &d, int at)
{
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << QString::number(quint8(d[at + i]));
    return parts.join(QLatin1Char('.'));
}

bool isSpecial(QChar c) { return c == u'#' || c == u'"' || c == u'&' || c == u'\'' || c == u';' || c == u'\\'; }

// What the front end is given for a name or location: at most 16 printable
// characters, none of the special ones, no blank at either end.
bool cleanLabel(const QString &text)
{
    if (text.size() > 16 || text.startsWith(u' ') || text.endsWith(u' '))
        return false;
    for (QChar c : text) {
        if (c.unicode() < 32 || c.unicode() > 126 || isSpecial(c))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray datagram(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] < ReplySizes.size())
        datagram = datagram.leftJustified(ReplySizes[data[0]], '\0', true);

    // As the link takes a datagram: its kind from the size, then the fields
    // from the byte notation of the whole of it.
    DongleConfig config;
    const QString notation = toBytesToNotation(datagram, int(datagram.size()) - 1);
    switch (toIPDongleReplyKind(datagram.size())) {
    case IPDongleReplyKind::MainConfig: {
        namespace O = MainConfigOffset;
        ParseMainConfig(notation, config);
        FUZZ_CHECK(config.DHCP == QString::number(quint8(datagram[O::DHCP])));
        FUZZ_CHECK(config.IPAddress == dotted(datagram, O::IPAddress));
        FUZZ_CHECK(config.Subnet == dotted(datagram, O::Subnet));
        FUZZ_CHECK(config.Gateway == dotted(datagram, O::Gateway));
        FUZZ_CHECK(config.MACAddress == QString::fromLatin1(datagram.mid(O::MACAddress, 6).toHex(':').toUpper()));
        FUZZ_CHECK(toNotationToBytes(config.MACNotation) == datagram.mid(O::MACAddress, 6));
        FUZZ_CHECK(toNotationToBytes(config.IdentificationNotation) == datagram.mid(O::Identification, 16));
        FUZZ_CHECK(config.Port == QString::number(quint8(datagram[O::Port]) | (quint8(datagram[O::Port + 1]) << 8)));
        // Texts are the field's bytes with the dongle's padding blanks off.
        FUZZ_CHECK(QString::fromLatin1(datagram.mid(O::DeviceName, 16)).contains(config.DeviceName));
        FUZZ_CHECK(QString::fromLatin1(datagram.mid(O::Location, 48)).contains(config.Location));
        FUZZ_CHECK(config.Password.size() <= 16 && config.SerialNumber.size() <= 16);
        break;
    }
    case IPDongleReplyKind::FirmwareBlock:
        ParseFirmwareBlock(notation, config);
        FUZZ_CHECK(config.FirmwarePart1.size() <= 8 && config.FirmwarePart2.size() <= 16);
        break;
    case IPDongleReplyKind::SecondBlock:
    case IPDongleReplyKind::Other:
        return 0;
    }

    const IPDongleProperties p = PublishDongleConfig(config);
    FUZZ_CHECK(cleanLabel(p.IPDongleDeviceName));
    FUZZ_CHECK(cleanLabel(p.IPDongleLocation));
    FUZZ_CHECK(p.IPDonglePassword.size() == 32);
    FUZZ_CHECK(!p.IPDongleSerialNumber.contains(QChar(0)) && !p.IPDongleFirmware.contains(QChar(0)));
    return 0;
}
