#pragma once

#include "snmp_codec/SNMPPacket.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace marlowin {

// A one-binding request in byte notation, built from the test manager's
// fields: the version text begins with the version digit ("1 - SNMPv2c"),
// characters 3 and 4 of the PDU text are the hex digits of the PDU tag
// ("0xA0 - GET"), the request-id text is a whole number of 0 to 255. The
// value text is not used: the request always carries NULL. An OID that
// cannot be encoded gives the name field 06 00. No result when the version
// text does not begin with a digit or the request-id is not such a number.
std::optional<QString> BuildSNMPRequest(const QString &versionText, const QString &community, const QString &pduText,
                                        const QString &requestIdText, const QString &oid, const QString &value);

// Walks a received message (a test manager answer or a request shown in the
// debug panes). With valueOnly, the text of the first binding's value;
// otherwise an eleven-line dump of the fields. The empty text when any
// check fails: not a one-byte-request-id message, community other than
// "public", a version whose entry of versionFlags (versionFlagIndex) is off,
// a message cut short.
QString DecodeSNMPMessage(const QByteArray &message, bool valueOnly, const VersionTypeFlags &versionFlags);

// "SNMPv1", "SNMPv2c", "SNMPv2/SNMPv2p/SNMPv2u", "SNMPv3" for 0 to 3, else
// "Unknown".
QString GetSNMPVersionName(qint16 version);

} // namespace marlowin
