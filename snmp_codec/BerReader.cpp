#include "snmp_codec/BerReader.h"

namespace marlowin {

namespace {

int bytesNeeded(qint64 length)
{
    int k = 1;
    while (k < 8 && (length >> (8 * k)) != 0)
        ++k;
    return k;
}

} // namespace

std::optional<quint8> BerReader::byte()
{
    if (m_pos >= m_bytes.size())
        return std::nullopt;
    return static_cast<quint8>(m_bytes[m_pos++]);
}

bool BerReader::tag(quint8 expected)
{
    const std::optional<quint8> b = byte();
    return b && *b == expected;
}

std::optional<BerReader::Length> BerReader::length()
{
    const std::optional<quint8> first = byte();
    if (!first)
        return std::nullopt;
    if (*first < 0x80)
        return Length{*first, 0};
    const int k = *first & 0x7F;
    // 80 is the indefinite form, which SNMP never uses; more than four length
    // bytes cannot describe anything that fits a datagram.
    if (k == 0 || k > 4)
        return std::nullopt;
    qint64 value = 0;
    for (int i = 0; i < k; ++i) {
        const std::optional<quint8> b = byte();
        if (!b)
            return std::nullopt;
        value = (value << 8) | *b;
    }
    return Length{value, k};
}

std::optional<QByteArrayView> BerReader::bytes(qint64 n)
{
    if (n < 0 || n > remaining())
        return std::nullopt;
    const QByteArrayView out(m_bytes.constData() + m_pos, n);
    m_pos += n;
    return out;
}

bool BerReader::skip(qint64 n)
{
    if (n < 0 || n > remaining())
        return false;
    m_pos += n;
    return true;
}

int berLengthSize(qint64 length, int longFormBytes)
{
    if (longFormBytes == 0 && length < 0x80)
        return 1;
    return 1 + qMax(longFormBytes, bytesNeeded(length));
}

void appendBerLength(QByteArray &out, qint64 length, int longFormBytes)
{
    if (longFormBytes == 0 && length < 0x80) {
        out.append(static_cast<char>(length));
        return;
    }
    const int k = qMax(longFormBytes, bytesNeeded(length));
    out.append(static_cast<char>(0x80 | k));
    for (int i = k - 1; i >= 0; --i)
        out.append(static_cast<char>(i >= 8 ? 0 : (length >> (8 * i)) & 0xFF));
}

} // namespace marlowin
