#pragma once

#include "snmp_codec/SNMPPacket.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace marlowin {

// The agent's OID lookup: the value text of an OID for a request type
// ("GET", "GETNEXT", ...), or NoOIDValue when the OID has no value.
using LookupOIDValueFn = std::function<QString(const QString &oid, const QString &typeName)>;

// The largest answer that one UDP datagram over IPv4 carries.
constexpr qsizetype MaxAnswerSize = 65507;

// Whether ProcessSNMPRequest would answer the datagram, by its checks before
// the lookup (a request of SNMPv1 or SNMPv2c with the agent's community, a
// type the switches allow, one readable binding); the listener drops any
// other datagram when it arrives.
bool isAnswerableRequest(const QByteArray &datagram, const QString &agentCommunity,
                         const RequestTypeFlags &requestFlags);

// Turns one received datagram into the bytes of its GetResponse, or into the
// empty array when the request is refused or cannot be read; the caller
// sends nothing then. A request is answered when it is an SNMPv1 or SNMPv2c
// message with the agent's community exactly, a PDU type that its
// request-type switch allows, and one variable binding (only the first is
// read). The answer carries the value as an OCTET STRING, or noSuchName with
// error-index 1 when the lookup finds none.
QByteArray ProcessSNMPRequest(const QByteArray &datagram, const QString &agentCommunity,
                              const RequestTypeFlags &requestFlags, const LookupOIDValueFn &lookupOIDValue);

} // namespace marlowin
