#include "snmp_codec/RequestProcessor.h"

#include "snmp_codec/BerReader.h"
#include "snmp_codec/OIDCodec.h"

#include <algorithm>
#include <array>

namespace marlowin {

namespace {

constexpr quint8 NoSuchName = 2;

// What the answer takes over from its request; the views point into the
// datagram, which outlives the call.
struct Request {
    quint8 version = 0;
    QByteArrayView community;
    const PduType *type = nullptr;
    QByteArrayView requestId;
    QByteArrayView oid;
    // The long-form length bytes the request used for the PDU, the binding
    // list and the binding (0 for the short form); the answer keeps them.
    int pduLengthForm = 0;
    int listLengthForm = 0;
    int bindingLengthForm = 0;
};

std::optional<QByteArrayView> readPrimitive(BerReader &in, quint8 expectedTag)
{
    if (!in.tag(expectedTag))
        return std::nullopt;
    const std::optional<BerReader::Length> len = in.length();
    if (!len)
        return std::nullopt;
    return in.bytes(len->value);
}

// A one-byte INTEGER (version, error-status, error-index).
std::optional<quint8> readSmallInteger(BerReader &in)
{
    const std::optional<QByteArrayView> value = readPrimitive(in, tag::Integer);
    if (!value || value->size() != 1)
        return std::nullopt;
    return static_cast<quint8>(value->at(0));
}

// A constructed header whose length must be above 0; gives its length form.
std::optional<int> readHeader(BerReader &in, quint8 expectedTag)
{
    if (!in.tag(expectedTag))
        return std::nullopt;
    const std::optional<BerReader::Length> len = in.length();
    if (!len || len->value <= 0)
        return std::nullopt;
    return len->longFormBytes;
}

std::optional<Request> readRequest(const QByteArray &datagram, const QString &agentCommunity,
                                   const RequestTypeFlags &requestFlags)
{
    BerReader in(datagram);
    Request r;

    if (!in.tag(tag::Sequence))
        return std::nullopt;
    const std::optional<BerReader::Length> messageLength = in.length();
    if (!messageLength || messageLength->value != in.remaining())
        return std::nullopt;

    const std::optional<quint8> version = readSmallInteger(in);
    if (!version || *version > 1)
        return std::nullopt;
    r.version = *version;

    const std::optional<QByteArrayView> community = readPrimitive(in, tag::OctetString);
    if (!community || agentCommunity != QLatin1StringView(*community))
        return std::nullopt;
    r.community = *community;

    const std::optional<quint8> pduTag = in.byte();
    r.type = pduTag ? findPduType(*pduTag) : nullptr;
    if (!r.type || r.type->answer == PduType::Never
        || (r.type->answer == PduType::ByFlag && !requestFlags[r.type->flag]))
        return std::nullopt;
    const std::optional<BerReader::Length> pduLength = in.length();
    if (!pduLength || pduLength->value <= 0)
        return std::nullopt;
    r.pduLengthForm = pduLength->longFormBytes;

    const std::optional<QByteArrayView> requestId = readPrimitive(in, tag::Integer);
    if (!requestId)
        return std::nullopt;
    r.requestId = *requestId;

    if (!readSmallInteger(in) || !readSmallInteger(in)) // error-status, error-index
        return std::nullopt;

    const std::optional<int> listForm = readHeader(in, tag::Sequence);
    if (!listForm)
        return std::nullopt;
    r.listLengthForm = *listForm;
    const std::optional<int> bindingForm = readHeader(in, tag::Sequence);
    if (!bindingForm)
        return std::nullopt;
    r.bindingLengthForm = *bindingForm;

    const std::optional<QByteArrayView> oid = readPrimitive(in, tag::ObjectIdentifier);
    if (!oid || oid->isEmpty())
        return std::nullopt;
    r.oid = *oid;

    // The value of a request is NULL; its contents, if any, are ignored but
    // must lie inside the datagram.
    if (!readPrimitive(in, tag::Null))
        return std::nullopt;
    return r;
}

// The size of a whole element: tag, length and contents.
qint64 elementSize(qint64 contents, int lengthForm = 0) { return 1 + berLengthSize(contents, lengthForm) + contents; }

char *writeHeader(char *out, quint8 t, qint64 contents, int lengthForm = 0)
{
    *out++ = static_cast<char>(t);
    return writeBerLength(out, contents, lengthForm);
}

char *writeBytes(char *out, QByteArrayView bytes) { return std::copy_n(bytes.data(), bytes.size(), out); }

// The lookup's request-type texts, made once rather than per request.
const QString &typeNameText(const PduType &type)
{
    static const auto texts = [] {
        std::array<QString, PduTypes.size()> out;
        for (std::size_t i = 0; i < PduTypes.size(); ++i)
            out[i] = QString::fromLatin1(PduTypes[i].name);
        return out;
    }();
    return texts[&type - PduTypes.data()];
}

} // namespace

bool isAnswerableRequest(const QByteArray &datagram, const QString &agentCommunity,
                         const RequestTypeFlags &requestFlags)
{
    const std::optional<Request> r = readRequest(datagram, agentCommunity, requestFlags);
    return r && DecodeOID(r->oid);
}

QByteArray ProcessSNMPRequest(const QByteArray &datagram, const QString &agentCommunity,
                              const RequestTypeFlags &requestFlags, const LookupOIDValueFn &lookupOIDValue)
{
    const std::optional<Request> r = readRequest(datagram, agentCommunity, requestFlags);
    if (!r)
        return QByteArray();
    const std::optional<QString> oidText = DecodeOID(r->oid);
    if (!oidText)
        return QByteArray();

    const QString value = lookupOIDValue(*oidText, typeNameText(*r->type));
    const bool noValue = value == NoOIDValue;
    // The answer names the one binding of the request as the culprit.
    const quint8 errorStatus = noValue ? NoSuchName : 0;
    const quint8 errorIndex = noValue ? 1 : 0;
    // The value goes out as single-byte text, one byte a character.
    const qint64 valueSize = noValue ? 1 : value.size();

    // Lengths from the inside out, then one pass that writes the answer into
    // a buffer of its final size.
    const qint64 binding = elementSize(r->oid.size()) + elementSize(valueSize);
    const qint64 list = elementSize(binding, r->bindingLengthForm);
    const qint64 pdu = elementSize(r->requestId.size()) + 2 * elementSize(1) + elementSize(list, r->listLengthForm);
    const qint64 message = elementSize(1) + elementSize(r->community.size()) + elementSize(pdu, r->pduLengthForm);
    const qint64 total = elementSize(message);
    if (total > MaxAnswerSize)
        return QByteArray();

    QByteArray answer(total, Qt::Uninitialized);
    char *out = answer.data();
    out = writeHeader(out, tag::Sequence, message);
    out = writeHeader(out, tag::Integer, 1);
    *out++ = static_cast<char>(r->version);
    out = writeHeader(out, tag::OctetString, r->community.size());
    out = writeBytes(out, r->community);
    out = writeHeader(out, tag::GetResponse, pdu, r->pduLengthForm);
    out = writeHeader(out, tag::Integer, r->requestId.size());
    out = writeBytes(out, r->requestId);
    out = writeHeader(out, tag::Integer, 1);
    *out++ = static_cast<char>(errorStatus);
    out = writeHeader(out, tag::Integer, 1);
    *out++ = static_cast<char>(errorIndex);
    out = writeHeader(out, tag::Sequence, list, r->listLengthForm);
    out = writeHeader(out, tag::Sequence, binding, r->bindingLengthForm);
    out = writeHeader(out, tag::ObjectIdentifier, r->oid.size());
    out = writeBytes(out, r->oid);
    out = writeHeader(out, tag::OctetString, valueSize);
    if (noValue) {
        *out++ = '\0';
    } else {
        // As QString::toLatin1 does it: a character beyond Latin-1 becomes "?".
        for (const QChar c : value)
            *out++ = c.unicode() > 0xFF ? '?' : static_cast<char>(c.unicode());
    }
    Q_ASSERT(out == answer.constData() + total);
    return answer;
}

} // namespace marlowin
