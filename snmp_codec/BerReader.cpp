/*
 * Holds the long-form half of BER lengths, reading and writing; the short form is handled inline
 * in the header, which calls in here for the rest.
 */
#include "snmp_codec/BerReader.h"

namespace marlowin {

namespace {

int bytesNeeded(qint64 length)
{
    // A length of 300 needs two bytes, as 300 >> 8 is 1 and 300 >> 16 is 0; zero still takes one.
    int k = 1;
    while (k < 8 && (length >> (8 * k)) != 0)
        ++k;
    return k;
}

} // namespace

std::optional<BerReader::Length> BerReader::longLength(int k)
{
    // 80 is the indefinite form, which SNMP never uses; more than four length
    // bytes cannot describe anything that fits a datagram.
    if (k == 0 || k > 4)
        return std::nullopt;
    qint64 value = 0;
    for (int i = 0; i < k; ++i) {
        const std::optional<quint8> b = byte();
        if (!b)
            return std::nullopt;
        // The bytes 01 2C give 1, then 256 + 44 = 300.
        value = (value << 8) | *b;
    }
    return Length{value, k};
}

int berLongLengthSize(qint64 length, int longFormBytes) { return 1 + qMax(longFormBytes, bytesNeeded(length)); }

char *writeBerLongLength(char *out, qint64 length, int longFormBytes)
{
    const int k = qMax(longFormBytes, bytesNeeded(length));
    *out++ = static_cast<char>(0x80 | k);
    // Padding beyond eight bytes is written as zero, since shifting a 64-bit value by 64 or more
    // is undefined.
    for (int i = k - 1; i >= 0; --i)
        *out++ = static_cast<char>(i >= 8 ? 0 : (length >> (8 * i)) & 0xFF);
    return out;
}

void appendBerLength(QByteArray &out, qint64 length, int longFormBytes)
{
    const qsizetype at = out.size();
    out.resize(at + berLengthSize(length, longFormBytes));
    writeBerLength(out.data() + at, length, longFormBytes);
}

} // namespace marlowin
