/*
 * Builds an SNMP request as byte notation text and decodes a received message into a readable
 * report or its bare value. The builder wraps the elements from the innermost outwards, because a
 * length can be written only once its contents are known. The decoder walks the other way with one
 * BerReader, from the outer sequence down to the first binding, and each read starts where the
 * last one ended. A check that fails ends the walk with an empty text, so the order of the reads
 * must follow the order of the message.
 */
#include "snmp_codec/MessageDecoder.h"
#include "snmp_codec/CodecLogging.h"

#include "snmp_codec/BerReader.h"
#include "snmp_codec/OIDCodec.h"
#include "snmp_codec/mGeneralConvertion.h"
#include "snmp_codec/mSckfunctions.h"

#include <QStringBuilder>

namespace marlowin {

namespace {

// The decoder's own community: it shows what the test manager's default
// community brings back, not what the agent is configured with.
const QString DecoderCommunity = QStringLiteral("public");

const QString CRLF = QStringLiteral("\r\n");
const QString OidDataRule = QStringLiteral("==============OID Data===============");

// Byte notation of a definite BER length.
QString lengthNotation(qsizetype length)
{
    // Length 5 gives <05>, and 300 gives <82><01><2C>. Callers count bytes, not characters: one
    // byte takes four characters of notation, hence the division by 4 in withLength.
    QByteArray bytes;
    appendBerLength(bytes, length);
    return BytesToByteNotation(bytes);
}

// An element's notation text with its length in front.
QString withLength(const QString &contents) { return lengthNotation(contents.size() / 4) + contents; }

std::optional<int> wholeNumber(const QString &text)
{
    // Spaces around the number are allowed, but empty text or trailing letters such as 12a fail.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A failed check: the walk ends with the empty text. The check's message
// goes to the debug log only.
QString failed(const char *message)
{
    qCDebug(lcDecoder) << message;
    return QString();
}

} // namespace

// Gives the request as notation text, or nothing when the version or the request-id is unusable.
// The value is not sent: the binding carries NULL, <05><00>, in its place.
std::optional<QString> BuildSNMPRequest(const QString &versionText, const QString &community, const QString &pduText,
                                        const QString &requestIdText, const QString &oid, const QString &value)
{
    Q_UNUSED(value);
    // Only the first character counts, and it is the number sent on the wire: 0 for SNMPv1, 1 for
    // SNMPv2c. The empty test must come first, as the others read that character.
    if (versionText.isEmpty() || versionText[0] < QLatin1Char('0') || versionText[0] > QLatin1Char('9'))
        return std::nullopt;
    // A request-id outside one byte would give an element that the notation
    // cannot carry, and so a broken datagram.
    const std::optional<int> requestId = wholeNumber(requestIdText);
    if (!requestId || *requestId < 0 || *requestId > 255)
        return std::nullopt;

    const std::optional<QByteArray> oidContents = EncodeOID(oid);
    // An OID that cannot be encoded goes out as an empty element, <06><00>, which
    // DecodeSNMPMessage accepts as an empty OID.
    const QString oidField =
        QStringLiteral("<06>") + withLength(oidContents ? BytesToByteNotation(*oidContents) : QString());
    // With an OID of 8 content bytes the OID field takes 10 bytes and NULL 2, so the binding is
    // <30><0C> and 14 bytes long, and the list around it <30><0E> and 16.
    const QString binding = QStringLiteral("<30>") + withLength(oidField + QStringLiteral("<05><00>"));
    const QString bindingList = QStringLiteral("<30>") + withLength(binding);
    const QString requestIdField =
        QStringLiteral("<02><01>") + WrapHexAsNotation(QString::number(*requestId, 16).toUpper());
    // The two zero integers are the error status and error index. With the 16-byte list above, the
    // body is 3 + 3 + 3 + 16 = 25 bytes.
    const QString body = requestIdField + QStringLiteral("<02><01><00>") + QStringLiteral("<02><01><00>") + bindingList;
    // The tag is the third and fourth character of pduText, so 0xA0 gives <A0>.
    const QString pdu = QLatin1Char('<') + pduText.mid(2, 2) + QLatin1Char('>') + withLength(body);
    // Every character of the community is one byte, as the agent compares
    // it; text that looks like byte notation is not taken for it.
    const QString communityField = QStringLiteral("<04>") + withLength(BytesToByteNotation(community.toLatin1()));
    const QString versionField =
        QStringLiteral("<02><01>") + WrapHexAsNotation(QString::number(versionText[0].unicode() - '0', 16).toUpper());
    return QStringLiteral("<30>") + withLength(versionField + communityField + pdu);
}

// Walks one message and returns its value text when valueOnly is set, otherwise the full report.
// The same checks apply to both, since the choice is made after the last read.
QString DecodeSNMPMessage(const QByteArray &message, bool valueOnly, const VersionTypeFlags &versionFlags)
{
    BerReader in(message);

    if (!in.tag(tag::Sequence))
        return failed("Start byte must be H30!");
    const std::optional<BerReader::Length> messageLength = in.length();
    // The length must match the rest exactly, so surplus bytes fail as well as missing ones. A
    // 40-byte message starting 30 26 passes: 38 bytes remain after the header.
    if (!messageLength || messageLength->value != in.remaining())
        return failed("Packet length error! Code: L1");

    if (!in.tag(tag::Integer))
        return failed("Packet ID Error!");
    const std::optional<BerReader::Length> versionLength = in.length();
    if (!versionLength || versionLength->value != 1)
        return failed("Packet length error! PDU Code: L2");
    const std::optional<quint8> version = in.byte();
    const int versionFlag = version ? versionFlagIndex(*version) : -1;
    if (versionFlag < 0)
        return failed("Version ID Error!");
    // A known version is still refused when the caller's flag for it is off.
    if (!versionFlags[versionFlag])
        return failed("Community ID Error!");

    if (!in.tag(tag::OctetString))
        return failed("Community ID Error!");
    const std::optional<BerReader::Length> communityLength = in.length();
    // The community is a view into the message, not a copy, and the report below still reads it,
    // so message must stay unchanged until then.
    const std::optional<QByteArrayView> community = communityLength ? in.bytes(communityLength->value) : std::nullopt;
    if (!community || DecoderCommunity != QLatin1StringView(*community))
        return failed("Community Not Found Error!");

    const std::optional<quint8> pduTag = in.byte();
    const PduType *type = pduTag ? findPduType(*pduTag) : nullptr;
    if (!type)
        return failed("PDU type Error!");
    const std::optional<BerReader::Length> pduLength = in.length();
    // The PDU is the last element of the message, so it too must reach exactly to the end.
    if (!pduLength || pduLength->value != in.remaining())
        return failed("PDU CRC Error!");

    // The three reads can run before one joint check, because a read past the end gives an empty
    // optional and does not move the reader.
    const std::optional<quint8> requestIdTag = in.byte();
    const std::optional<BerReader::Length> requestIdLength = in.length();
    const std::optional<quint8> requestId = in.byte();
    if (!requestIdTag || *requestIdTag < tag::Integer || !requestIdLength || requestIdLength->value != 1 || !requestId)
        return failed("Request ID, legnth Error!");

    // Reused for the lengths of the elements that follow. The conditions assign while they test,
    // and || stops at the first failure, so tag, length and value are read in that order.
    std::optional<BerReader::Length> len;
    std::optional<quint8> errorStatus;
    if (!in.tag(tag::Integer) || !(len = in.length()) || len->value != 1 || !(errorStatus = in.byte()))
        return failed("Error Status ID, legnth Error!");
    std::optional<quint8> errorIndex;
    if (!in.tag(tag::Integer) || !(len = in.length()) || len->value != 1 || !(errorIndex = in.byte()))
        return failed("ErrorIndex ID, legnth Error!");

    // The lengths of the binding list and the binding have to be readable, but their values are
    // not used. One binding is decoded; further ones are left unread.
    if (!in.tag(tag::Sequence) || !in.length())
        return failed("Sequence CRC Symbol ID, legnth Error!");
    if (!in.tag(tag::Sequence) || !in.length())
        return failed("Value CRC Symbol ID, legnth Error!");

    if (!in.tag(tag::ObjectIdentifier) || !(len = in.length()))
        return failed("OID Symbol ID, legnth Error!");
    QString oidText;
    // An OID of length zero is no error: its text stays empty and the walk goes on to the value.
    if (len->value > 0) {
        const std::optional<QByteArrayView> contents = in.bytes(len->value);
        const std::optional<QString> decoded = contents ? DecodeOID(*contents) : std::nullopt;
        if (!decoded)
            return failed("OID Symbol ID, legnth Error!");
        oidText = *decoded;
    }

    // The value's tag is not checked: requests carry NULL, answers a string.
    if (!in.byte() || !(len = in.length()))
        return QString();
    const std::optional<QByteArrayView> value = in.bytes(len->value);
    if (!value)
        return QString();
    // One character per byte, whatever the value's tag. NULL has length 0 and gives an empty text;
    // an integer 5 would show as the control character 5, not as a digit.
    const QString valueText = QString::fromLatin1(value->data(), value->size());

    if (valueOnly)
        return valueText;
    // Built in one piece: a chain of + would allocate a new text for every
    // one of its twenty-odd steps, on every message a debug pane shows.
    return QStringLiteral("Packet Size   : ") % QString::number(message.size()) % QStringLiteral(" bytes") % CRLF
        % QStringLiteral("SNMP Version  : ") % GetSNMPVersionName(*version) % QLatin1Char('(')
        % QString::number(*version) % QLatin1Char(')') % CRLF % QStringLiteral("Community     : ")
        % QLatin1StringView(*community) % CRLF % QStringLiteral("PDU Type      : ") % QLatin1StringView(type->name)
        % CRLF % QStringLiteral("Request ID    : ") % QString::number(*requestId) % CRLF
        % QStringLiteral("Error Status  : ") % GetErrorStatusName(*errorStatus) % CRLF
        % QStringLiteral("Error Index   : ") % QString::number(*errorIndex) % CRLF % OidDataRule % CRLF
        % QStringLiteral("OID 1         : ") % oidText % CRLF % QStringLiteral("OID 1 Value   : ") % valueText % CRLF
        % OidDataRule % CRLF;
}

// Takes the number as it stands in the message, which is not the one in the name: 0 is SNMPv1 and
// 1 is SNMPv2c.
QString GetSNMPVersionName(qint16 version)
{
    switch (version) {
    case 0:
        return QStringLiteral("SNMPv1");
    case 1:
        return QStringLiteral("SNMPv2c");
    case 2:
        return QStringLiteral("SNMPv2/SNMPv2p/SNMPv2u");
    case 3:
        return QStringLiteral("SNMPv3");
    default:
        return QStringLiteral("Unknown");
    }
}

} // namespace marlowin
