#pragma once

// Builds SNMP messages field by field for the codec tests, independently of
// the codec's own writer, and checks that bytes are well-formed BER.

#include "tests/snmp_codec/BerWellFormed.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace snmptest {

// Tag, definite length (shortest form) and contents.
inline QByteArray tlv(quint8 tag, const QByteArray &contents)
{
    QByteArray out(1, char(tag));
    const qsizetype n = contents.size();
    if (n < 0x80) {
        out.append(char(n));
    } else if (n < 0x100) {
        out.append(char(0x81)).append(char(n));
    } else {
        out.append(char(0x82)).append(char(n >> 8)).append(char(n & 0xFF));
    }
    return out + contents;
}

struct Message {
    quint8 version = 1;
    QByteArray community = "public";
    quint8 pduTag = 0xA0;
    QByteArray requestId = QByteArray(1, '\x07');
    quint8 errorStatus = 0;
    quint8 errorIndex = 0;
    int errorStatusSize = 1;
    int errorIndexSize = 1;
    quint8 oidTag = 0x06;
    QByteArray oid = QByteArray::fromHex("2B0601040183C6690101"); // .1.3.6.1.4.1.58217.1.1
    quint8 valueTag = 0x05;
    QByteArray value;
    QByteArray moreBindings; // whole bindings behind the first

    QByteArray binding() const { return tlv(0x30, tlv(oidTag, oid) + tlv(valueTag, value)); }
    QByteArray pdu() const
    {
        return tlv(pduTag,
                   tlv(0x02, requestId) + tlv(0x02, QByteArray(errorStatusSize, char(errorStatus)))
                       + tlv(0x02, QByteArray(errorIndexSize, char(errorIndex))) + tlv(0x30, binding() + moreBindings));
    }
    QByteArray bytes() const
    {
        return tlv(0x30, tlv(0x02, QByteArray(1, char(version))) + tlv(0x04, community) + pdu());
    }
};

} // namespace snmptest
