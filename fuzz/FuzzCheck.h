#pragma once

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

// A broken promise of the codec found by a fuzzer: stop as a crash would,
// so that libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                    \
    do {                                                                                    \
        if (!(cond)) {                                                                      \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);   \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

namespace fuzzcheck {

// Definite-length BER, every constructed value a run of whole values inside
// its parent.
inline bool wellFormed(const QByteArray &b, qsizetype from, qsizetype to)
{
    qsizetype pos = from;
    while (pos < to) {
        const quint8 tag = quint8(b[pos++]);
        if (pos >= to)
            return false;
        qsizetype len = quint8(b[pos++]);
        if (len & 0x80) {
            const int k = len & 0x7F;
            if (k == 0 || k > 4 || pos + k > to)
                return false;
            len = 0;
            for (int i = 0; i < k; ++i)
                len = (len << 8) | quint8(b[pos++]);
        }
        if (len > to - pos)
            return false;
        if ((tag & 0x20) && !wellFormed(b, pos, pos + len))
            return false;
        pos += len;
    }
    return true;
}

} // namespace fuzzcheck
