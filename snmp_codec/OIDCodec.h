#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace marlowin {

// The contents octets of a BER OBJECT IDENTIFIER for a dotted OID text under
// .1.3 (".1.3.6.1.4.1.58217.1"), at most 21 bytes. No result for an OID that
// is not under .1.3, has an empty or non-numeric component, a component of
// 2147483648 or more, or needs more than 21 bytes.
std::optional<QByteArray> EncodeOID(const QString &oid);

// The dotted text of OID contents octets; the empty text when the first byte
// is not 2B (the only first two arcs the agent knows). Fails (no result) for
// empty contents, a sub-identifier cut off at the end, or one of more than
// six bytes.
std::optional<QString> DecodeOID(QByteArrayView contents);

// A dump of a byte-notation text, 16 bytes a line, each line led by the
// offset of its first byte; full lines end with CR LF, the last does not.
QString HexDump(const QString &notation);

} // namespace marlowin
