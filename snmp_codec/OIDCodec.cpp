#include "snmp_codec/OIDCodec.h"

#include "snmp_codec/mGeneralConvertion.h"

#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace marlowin {

namespace {

constexpr quint8 FirstArcs = 0x2B; // 1.3
constexpr qsizetype MaxOIDContents = 21;
constexpr int MaxSubIdentifierBytes = 6;

// A component as a whole number: decimal digits only, below 2^31.
std::optional<qint64> component(const QString &piece)
{
    if (piece.isEmpty() || piece.size() > 10)
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : piece) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value > 2147483647)
        return std::nullopt;
    return value;
}

// The decimal digits of a value at out; gives the position after them.
inline char *writeDecimal(char *out, quint64 value)
{
    if (value < 10) {
        *out++ = static_cast<char>('0' + value);
        return out;
    }
    if (value < 100) {
        *out++ = static_cast<char>('0' + value / 10);
        *out++ = static_cast<char>('0' + value % 10);
        return out;
    }
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

} // namespace

std::optional<QByteArray> EncodeOID(const QString &oid)
{
    // The first two arcs are compared as numbers, so that .1.30 or .1.305 is
    // not taken for an OID under .1.3.
    if (!oid.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QStringList pieces = oid.mid(1).split(QLatin1Char('.'));
    if (pieces.size() < 2 || component(pieces[0]) != 1 || component(pieces[1]) != 3)
        return std::nullopt;

    QByteArray contents(1, static_cast<char>(FirstArcs));
    for (qsizetype i = 2; i < pieces.size(); ++i) {
        const std::optional<qint64> value = component(pieces[i]);
        if (!value)
            return std::nullopt;
        if (*value <= 127) {
            contents.append(static_cast<char>(*value));
        } else {
            const std::optional<QByteArray> groups = NumberToBase128(*value);
            if (!groups)
                return std::nullopt;
            contents.append(*groups);
        }
        if (contents.size() > MaxOIDContents)
            return std::nullopt;
    }
    return contents;
}

std::optional<QString> DecodeOID(QByteArrayView contents)
{
    if (contents.isEmpty())
        return std::nullopt;
    if (static_cast<quint8>(contents[0]) != FirstArcs)
        return QString();

    // The text is written into bytes first and made a QString once: at most
    // four characters a contents byte (".127" for one byte), ".1.3" ahead.
    QVarLengthArray<char, 256> text(4 + contents.size() * 4);
    char *out = text.data();
    out = std::copy_n(".1.3", 4, out);
    qsizetype i = 1;
    while (i < contents.size()) {
        *out++ = '.';
        // Most arcs are single bytes below 128.
        const quint8 first = static_cast<quint8>(contents[i++]);
        if (!(first & 0x80)) {
            out = writeDecimal(out, first);
            continue;
        }
        // A sub-identifier: bytes with the high bit set, then one without.
        quint64 value = first & 0x7F;
        qsizetype count = 1;
        for (;;) {
            if (i >= contents.size() || count == MaxSubIdentifierBytes)
                return std::nullopt;
            const quint8 b = static_cast<quint8>(contents[i++]);
            ++count;
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
        out = writeDecimal(out, value);
    }
    return QString::fromLatin1(text.data(), out - text.data());
}

QString HexDump(const QString &notation)
{
    QString digits = notation;
    digits.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    const qint64 count = static_cast<qint64>(std::nearbyint(digits.size() / 2.0));

    QString out;
    out.reserve(count * 4 + (count / 16 + 1) * 12);
    for (qint64 i = 1; i <= count; ++i) {
        const QStringView byte = QStringView(digits).mid(2 * (i - 1), 2);
        if (i % 16 == 1)
            out += QStringLiteral("%1: ").arg(i - 1, 8, 16, QLatin1Char('0')).toUpper();
        out += byte;
        if (i % 16 == 0)
            out += QStringLiteral(" \r\n");
        else if (i % 16 == 8)
            out += QStringLiteral("  ");
        else
            out += QLatin1Char(' ');
    }
    return out;
}

} // namespace marlowin
