#pragma once

// A check that bytes are well-formed BER, written independently of the
// codec's own reader; used by the codec tests and the fuzz targets.

#include <QByteArray>

namespace snmptest {

// True when the bytes are exactly one TLV whose constructed contents (tags
// with bit 0x20) are themselves a run of well-formed TLVs, all lengths in
// definite form and inside their parent.
inline bool wellFormed(const QByteArray &bytes, qsizetype from, qsizetype to, bool single)
{
    qsizetype pos = from;
    int count = 0;
    while (pos < to) {
        const quint8 tag = quint8(bytes[pos++]);
        if (pos >= to)
            return false;
        qsizetype len = quint8(bytes[pos++]);
        if (len & 0x80) {
            const int k = len & 0x7F;
            if (k == 0 || k > 4 || pos + k > to)
                return false;
            len = 0;
            for (int i = 0; i < k; ++i)
                len = (len << 8) | quint8(bytes[pos++]);
        }
        if (pos + len > to)
            return false;
        if ((tag & 0x20) && !wellFormed(bytes, pos, pos + len, false))
            return false;
        pos += len;
        ++count;
    }
    return !single || count == 1;
}

inline bool wellFormed(const QByteArray &bytes) { return !bytes.isEmpty() && wellFormed(bytes, 0, bytes.size(), true); }

} // namespace snmptest
