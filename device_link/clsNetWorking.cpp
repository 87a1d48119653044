/*
 * Looks up the hardware address behind a dotted IPv4 text, sends it an ICMP echo, and puts echo
 * status numbers into words. The timeout and text set on the instance are read at each ping, so a
 * change takes effect with the next one. Address texts that do not parse are reported through the
 * return value: an all-zero hardware address or -1.
 */
#include "device_link/clsNetWorking.h"

#include "platform/ArpTable.h"
#include "platform/IcmpEcho.h"

#include <QStringList>

namespace corvantis {

namespace {

const QString noMacAddress = QStringLiteral("00-00-00-00-00-00");
const QString emptyTextEchoData = QStringLiteral("Quorvane Ping Test");

// The reply record holds a 28-byte header and 250 bytes of data, and must
// also leave room for the 8 bytes of an ICMP error: a longer request never
// fits its reply.
constexpr int replyRecordSize = 278;
constexpr int replyHeaderSize = 28;
constexpr int icmpErrorSize = 8;
// 278 - 28 - 8 = 242: NetPing sends 242 bytes of data and refuses 243.
constexpr int maxEchoData = replyRecordSize - replyHeaderSize - icmpErrorSize;

struct StatusText {
    qint32 status;
    const char *text;
};

constexpr StatusText statusTexts[] = {
    {0, "ip success"},
    {11001, "ip buf too_small"},
    {11002, "ip dest net unreachable"},
    {11003, "ip dest host unreachable"},
    {11004, "ip dest prot unreachable"},
    {11005, "ip dest port unreachable"},
    {11006, "ip no resources"},
    {11007, "ip bad option"},
    {11008, "ip hw_error"},
    {11009, "ip packet too_big"},
    {11010, "ip req timed out"},
    {11011, "ip bad req"},
    {11012, "ip bad route"},
    {11013, "ip ttl expired transit"},
    {11014, "ip ttl expired reassem"},
    {11015, "ip param_problem"},
    {11016, "ip source quench"},
    {11017, "ip option too_big"},
    {11018, "ip bad destination"},
    {11019, "ip addr deleted"},
    {11020, "ip spec mtu change"},
    {11021, "ip mtu_change"},
    {11022, "ip unload"},
    {11023, "ip addr added"},
    {11050, "ip general failure"},
    {11255, "ip pending"},
};

} // namespace

void clsNetWorking::SetPING_TIMEOUT(qint32 ICMP_PING_TIMEOUT) { m_timeout = ICMP_PING_TIMEOUT; }

qint32 clsNetWorking::GetPING_TIMEOUT() const { return m_timeout; }

// An empty text is stored and read back as empty, although NetPing then sends its default text.
void clsNetWorking::SetPING_TEXT(const QString &ICMP_PING_TEXT) { m_text = ICMP_PING_TEXT; }

QString clsNetWorking::GetPING_TEXT() const { return m_text; }

QString clsNetWorking::GetMACbyIP(const QString &inIPStr) const
{
    const std::optional<quint32> address = platform::dottedIPv4(inIPStr);
    if (!address || *address == 0)
        return noMacAddress;
    const QByteArray hardware = platform::arpHardwareAddress(*address);
    // An answer that begins with four zero bytes counts as no answer, whatever follows them.
    if (hardware.isEmpty() || hardware.left(4) == QByteArray(4, '\0'))
        return noMacAddress;
    QStringList pairs;
    // The cast keeps a byte such as AB from being taken as negative where char is signed, and the
    // padding turns 0A into "0A", not "A".
    for (const char byte : hardware)
        pairs.append(QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper());
    return pairs.join(QLatin1Char('-'));
}

qint32 clsNetWorking::NetPing2(const QString &sAddress) { return NetPing(sAddress); }

qint32 clsNetWorking::NetPing(const QString &sAddress)
{
    const std::optional<quint32> address = platform::dottedIPv4(sAddress);
    // -1 is not in the status table, so GetStatusCode gives "-1 [ unknown msg returned ]" for it.
    if (!address)
        return -1;
    const QByteArray data = (m_text.isEmpty() ? emptyTextEchoData : m_text).toLatin1();
    // Latin-1 makes one byte per character, so the limit is also one of text length. Too long a
    // text is answered here without sending anything.
    if (data.size() > maxEchoData)
        return platform::IpStatus::BufTooSmall;
    return platform::icmpEcho().echo(*address, data, m_timeout);
}

QString clsNetWorking::GetStatusCode(qint32 Status) const
{
    const char *text = "unknown msg returned";
    // The scan runs to the end, and with distinct numbers one entry at most matches: 11010 gives
    // "11010 [ ip req timed out ]". A number added twice would take its later text.
    for (const StatusText &known : statusTexts) {
        if (known.status == Status)
            text = known.text;
    }
    return QStringLiteral("%1 [ %2 ]").arg(Status).arg(QLatin1String(text));
}

} // namespace corvantis
