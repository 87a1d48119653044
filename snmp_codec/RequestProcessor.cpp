#include "RequestProcessor.h"

#include "BerReader.h"
#include "OIDCodec.h"

namespace marlowin {

namespace {

constexpr quint8 NoSuchName = 2;

// What the answer takes over from its request.
struct Request
{
    quint8 version = 0;
    QByteArray community;
    QString typeName;
    QByteArray requestId;
    QByteArray oid;
    // The long-form length bytes the request used for the PDU, the binding
    // list and the binding (0 for the short form); the answer keeps them.
    int pduLengthForm = 0;
    int listLengthForm = 0;
    int bindingLengthForm = 0;
};

std::optional<QByteArray> readPrimitive(BerReader &in, quint8 expectedTag)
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
    const std::optional<QByteArray> value = readPrimitive(in, tag::Integer);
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

    const std::optional<QByteArray> community = readPrimitive(in, tag::OctetString);
    if (!community || QString::fromLatin1(*community) != agentCommunity)
        return std::nullopt;
    r.community = *community;

    const std::optional<quint8> pduTag = in.byte();
    const PduType *type = pduTag ? findPduType(*pduTag) : nullptr;
    if (!type || type->answer == PduType::Never
        || (type->answer == PduType::ByFlag && !requestFlags[type->flag]))
        return std::nullopt;
    r.typeName = QString::fromLatin1(type->name);
    const std::optional<BerReader::Length> pduLength = in.length();
    if (!pduLength || pduLength->value <= 0)
        return std::nullopt;
    r.pduLengthForm = pduLength->longFormBytes;

    const std::optional<QByteArray> requestId = readPrimitive(in, tag::Integer);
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

    const std::optional<QByteArray> oid = readPrimitive(in, tag::ObjectIdentifier);
    if (!oid || oid->isEmpty())
        return std::nullopt;
    r.oid = *oid;

    // The value of a request is NULL; its contents, if any, are ignored but
    // must lie inside the datagram.
    if (!readPrimitive(in, tag::Null))
        return std::nullopt;
    return r;
}

void appendPrimitive(QByteArray &out, quint8 t, const QByteArray &contents)
{
    out.append(static_cast<char>(t));
    appendBerLength(out, contents.size());
    out.append(contents);
}

void appendConstructed(QByteArray &out, quint8 t, const QByteArray &contents, int lengthForm)
{
    out.append(static_cast<char>(t));
    appendBerLength(out, contents.size(), lengthForm);
    out.append(contents);
}

} // namespace

QByteArray ProcessSNMPRequest(const QByteArray &datagram, const QString &agentCommunity,
                              const RequestTypeFlags &requestFlags, const LookupOIDValueFn &lookupOIDValue)
{
    const std::optional<Request> r = readRequest(datagram, agentCommunity, requestFlags);
    if (!r)
        return QByteArray();
    const std::optional<QString> oidText = DecodeOID(r->oid);
    if (!oidText)
        return QByteArray();

    const QString value = lookupOIDValue(*oidText, r->typeName);
    quint8 errorStatus = 0;
    quint8 errorIndex = 0;
    QByteArray valueBytes;
    if (value == NoOIDValue) {
        // The answer names the one binding of the request as the culprit.
        errorStatus = NoSuchName;
        errorIndex = 1;
        valueBytes = QByteArray(1, '\0');
    } else {
        valueBytes = value.toLatin1();
    }

    QByteArray binding;
    appendPrimitive(binding, tag::ObjectIdentifier, r->oid);
    appendPrimitive(binding, tag::OctetString, valueBytes);
    QByteArray list;
    appendConstructed(list, tag::Sequence, binding, r->bindingLengthForm);
    QByteArray pdu;
    appendPrimitive(pdu, tag::Integer, r->requestId);
    appendPrimitive(pdu, tag::Integer, QByteArray(1, static_cast<char>(errorStatus)));
    appendPrimitive(pdu, tag::Integer, QByteArray(1, static_cast<char>(errorIndex)));
    appendConstructed(pdu, tag::Sequence, list, r->listLengthForm);
    QByteArray message;
    appendPrimitive(message, tag::Integer, QByteArray(1, static_cast<char>(r->version)));
    appendPrimitive(message, tag::OctetString, r->community);
    appendConstructed(message, tag::GetResponse, pdu, r->pduLengthForm);

    QByteArray answer;
    appendConstructed(answer, tag::Sequence, message, 0);
    if (answer.size() > MaxAnswerSize)
        return QByteArray();
    return answer;
}

} // namespace marlowin
