/*
 * Converts between bytes, hexadecimal and binary digits, 7-bit groups and bracketed byte elements.
 * Text parsing rests on one digit test that gives -1 for a non-digit, and one element test built
 * on it, so writing and reading accept the same upper-case form. The base-128 encoder first asks
 * for the group count, which also does its range check, and then fills an array of that size. No
 * routine keeps state between calls.
 */
#include "snmp_codec/mGeneralConvertion.h"

#include <algorithm>
#include <cmath>

namespace marlowin {

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// A well-formed element at position i: "<", two upper-case hex digits, ">".
bool elementAt(const QString &text, qsizetype i)
{
    // The bounds test comes first so that the short-circuit keeps the four index accesses inside
    // the text.
    return i + 3 < text.size() && text[i] == QLatin1Char('<') && hexValue(text[i + 1]) >= 0
        && hexValue(text[i + 2]) >= 0 && text[i + 3] == QLatin1Char('>');
}

// "<", the two upper-case hex digits of the low byte of a code, ">".
void appendElement(QString &out, uint code)
{
    static const char digits[] = "0123456789ABCDEF";
    const QChar element[4] = {QLatin1Char('<'), QLatin1Char(digits[(code >> 4) & 0xF]), QLatin1Char(digits[code & 0xF]),
                              QLatin1Char('>')};
    out.append(element, 4);
}

// Rounding to the nearest whole number with halves to the even one, as the
// notation routines count their elements.
qint64 roundHalfEven(double value)
{
    return static_cast<qint64>(std::nearbyint(value)); // default mode: to nearest, ties to even
}

} // namespace

int HexDigitValue(const QString &digit) { return digit.size() == 1 ? hexValue(digit[0]) : -1; }

bool IsHexText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (hexValue(c) < 0)
            return false;
    }
    return true;
}

std::optional<double> HexTextToNumber(const QString &hex)
{
    if (hex.isEmpty())
        return std::nullopt;
    const qsizetype last = hex.size() - 1;
    double value = hexValue(hex[last]);
    // The last digit already counts with weight 1, so "1F" gives 15 + 1 * 16 = 31. The cap keeps
    // the exponent within qint16; a wrapped negative one would make IntPower return 1.
    for (qsizetype i = 0; i < last; ++i)
        value += hexValue(hex[i]) * IntPower(16, static_cast<qint16>(qMin<qsizetype>(last - i, 32767)));
    return value;
}

double IntPower(qint16 base, qint16 exponent)
{
    double result = 1;
    for (qint16 i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

QString WrapHexAsNotation(const QString &hex, bool flag)
{
    Q_UNUSED(flag);
    // The whole digit text gets one pair of brackets, so "ABC" becomes "<0ABC>", which elementAt
    // does not accept as an element; the empty text gives "<>".
    if (hex.size() % 2 == 0)
        return QLatin1Char('<') + hex + QLatin1Char('>');
    return QStringLiteral("<0") + hex + QLatin1Char('>');
}

QString TextToByteNotation(const QString &text)
{
    QString out;
    out.reserve(text.size() * 4);
    qsizetype i = 0;
    while (i < text.size()) {
        // Since finished elements pass through unchanged, converting the result a second time
        // gives the same text.
        if (elementAt(text, i)) {
            out += text.mid(i, 4);
            i += 4;
        } else {
            // Just the low byte of the character code survives, so a code above 0xFF loses its
            // upper half.
            appendElement(out, text[i].unicode());
            ++i;
        }
    }
    return out;
}

std::optional<QByteArray> ByteNotationToBytes(const QString &notation)
{
    // The last index, not the size: 8 characters give 1, hence two bytes. Ties go to even, so 6
    // characters (0.5) give one byte and 10 (1.5) give three. The empty text gives -1 and fails.
    const qint64 upper = roundHalfEven(notation.size() / 4.0 - 1);
    if (upper < 0)
        return std::nullopt;
    QByteArray bytes(upper + 1, '\0');
    qint64 index = 0;
    qsizetype i = 0;
    while (i < notation.size()) {
        if (notation[i] == QLatin1Char('<')) {
            if (elementAt(notation, i)) {
                if (index > upper)
                    return std::nullopt;
                bytes[index] = static_cast<char>(hexValue(notation[i + 1]) * 16 + hexValue(notation[i + 2]));
                i += 4;
            } else {
                // A malformed "<" still uses up a slot, which stays 0. In "<zz><41>" the next
                // character then ends the walk, and the result is 00 00.
                ++i;
            }
            ++index;
        } else {
            if (index > upper)
                return std::nullopt;
            bytes[index] = 0;
            break;
        }
    }
    return bytes;
}

QString BytesToByteNotation(const QByteArray &bytes, qint64 lastIndex)
{
    if (bytes.isEmpty() || lastIndex < 0 || lastIndex >= bytes.size())
        return QString();
    // Because 0 stands for the whole array, a longer array cannot be cut to its first byte this
    // way.
    const qint64 last = lastIndex == 0 ? bytes.size() - 1 : lastIndex;
    QString out;
    out.reserve((last + 1) * 4);
    for (qint64 i = 0; i <= last; ++i)
        appendElement(out, static_cast<quint8>(bytes[i]));
    return out;
}

QString ReverseText(const QString &text)
{
    QString reversed = text;
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

QString NumberToBinaryText(qint64 value)
{
    if (value <= 0)
        return QStringLiteral("0");
    return QString::number(value, 2);
}

quint64 BinaryTextToNumber(const QString &binary)
{
    quint64 value = 0;
    for (QChar c : binary)
        value = (value << 1) | (c == QLatin1Char('1') ? 1u : 0u);
    return value;
}

std::optional<int> Base128GroupCount(qint64 value)
{
    if (value < 0 || value > 2147483647)
        return std::nullopt;
    // Rounds the binary digit count up to whole groups: 127 has 7 digits and needs one, 128 has 8
    // and needs two. Zero has the text "0" and so still gets one group.
    return static_cast<int>((NumberToBinaryText(value).size() + 6) / 7);
}

std::optional<QByteArray> NumberToBase128(qint64 value)
{
    const std::optional<int> groups = Base128GroupCount(value);
    if (!groups)
        return std::nullopt;
    QByteArray bytes(*groups, '\0');
    // Filled from the end, as the lowest 7 bits come off first. For 300 that is 2C, then 2 with
    // the high bit set, giving 82 2C.
    for (int i = *groups - 1; i >= 0; --i) {
        quint8 group = value & 0x7F;
        if (i != *groups - 1)
            group |= 0x80;
        bytes[i] = static_cast<char>(group);
        value >>= 7;
    }
    return bytes;
}

quint64 Base128ToNumber(const QByteArray &bytes)
{
    quint64 value = 0;
    // For 82 2C the value goes from 2 to 2 * 128 + 44 = 300.
    for (char b : bytes)
        value = (value << 7) | (static_cast<quint8>(b) & 0x7F);
    return value;
}

std::optional<QByteArray> SliceBytes(const QByteArray &bytes, qint16 n)
{
    // n is the index of the last byte kept, so it must be below the size, and an empty array fails
    // for any n.
    if (n < 0 || n >= bytes.size())
        return std::nullopt;
    return bytes.left(n + 1);
}

} // namespace marlowin
