#include "device_link/mConvertion.h"

#include <QLocale>

#include <cmath>
#include <limits>
#include <optional>

namespace corvantis {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F');
}

constexpr int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return 0;
}

// A well-formed element "<HH>" starts at index i of the text.
bool elementAt(const QString &text, qsizetype i)
{
    return i + 3 < text.size() && text.at(i) == u'<' && text.at(i + 3) == u'>' && isHexDigit(text.at(i + 1))
        && isHexDigit(text.at(i + 2));
}

int elementValue(const QString &text, qsizetype i)
{
    return hexDigitValue(text.at(i + 1)) * 16 + hexDigitValue(text.at(i + 2));
}

// The digit pair of the element at 1-based position `position`, as text.
QString pairAt(const QString &notation, qsizetype position) { return notation.mid(position - 1, 2); }

bool isPlaceholder(const QString &reading, int longest)
{
    return reading.size() >= 1 && reading.size() <= longest && reading.count(u'-') == reading.size();
}

// Reads a decimal number the way a reading is written: C locale, "." as the
// separator. Failure is reported through `ok`; "inf" and "nan" are no
// readings.
double readNumber(const QString &text, bool *ok)
{
    const double value = QLocale::c().toDouble(text.trimmed(), ok);
    if (*ok && !std::isfinite(value))
        *ok = false;
    return *ok ? value : 0.0;
}

// "." as separator, no trailing zeros, at most 15 significant digits, never an
// exponent (the readings never come near the range where one would appear,
// but a sum must not print as "1e+15" either).
QString numberText(double value)
{
    if (value == 0.0)
        return QStringLiteral("0"); // also turns -0 into 0
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(u'e'))
        return text;
    text = QString::number(value, 'f', 15);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

// The current reading with its decimal point put in: first two characters,
// ".", third character.
QString currentWithPoint(const QString &reading) { return reading.left(2) + u'.' + reading.mid(2, 1); }

// The value of the first n characters when they are all ASCII digits; the
// readings of a log are such texts, which the display texts then need no
// floating point for.
std::optional<int> leadingDigits(const QString &text, qsizetype n)
{
    if (text.size() < n)
        return std::nullopt;
    int value = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
    }
    return value;
}

// A whole number of tenths as numberText writes its value: "12.3", "12", "0.5", "0".
QString tenthsText(int tenths)
{
    QString text = QString::number(tenths / 10);
    if (tenths % 10 != 0) {
        text += u'.';
        text += QChar(u'0' + tenths % 10);
    }
    return text;
}

// A current of three or more characters whose first three are digits, in tenths.
std::optional<int> currentTenths(const QString &reading) { return leadingDigits(reading, 3); }

} // namespace

QString toCurrentTextByNumber(const QString &reading)
{
    if (isPlaceholder(reading, 3))
        return QStringLiteral("0");
    const QString t = currentWithPoint(reading);
    bool ok = false;
    const double value = readNumber(t, &ok);
    return ok ? numberText(value) : t;
}

QString toCurrentSumTextByNumber(const QString &circuitA, const QString &circuitB)
{
    double sum = 0.0;
    for (const QString &reading : {circuitA, circuitB}) {
        if (isPlaceholder(reading, 3))
            continue;
        bool ok = false;
        const double value = readNumber(currentWithPoint(reading), &ok);
        if (ok)
            sum += value;
    }
    return numberText(sum);
}

QString toTemperatureTextByNumber(const QString &reading)
{
    if (isPlaceholder(reading, 4))
        return QStringLiteral("0");
    const QString t = reading.left(3) + u'.' + reading.mid(3, 1);
    bool ok = false;
    const double value = readNumber(t, &ok);
    return ok ? numberText(value) : t;
}

QString toHumidityTextByNumber(const QString &reading)
{
    if (isPlaceholder(reading, 3))
        return QStringLiteral("0");
    bool ok = false;
    const double value = readNumber(reading, &ok);
    if (!ok)
        return reading;
    const double whole = std::nearbyint(value); // halves to the even number
    if (whole < std::numeric_limits<qint16>::min() || whole > std::numeric_limits<qint16>::max())
        return reading;
    return QString::number(static_cast<int>(whole));
}

QString toBytesToNotation(const QByteArray &bytes, int lastIndex)
{
    const qsizetype last = qMin<qsizetype>(lastIndex, bytes.size() - 1);
    if (last < 0)
        return QString();
    QString notation(4 * (last + 1), Qt::Uninitialized);
    QChar *out = notation.data();
    for (qsizetype i = 0; i <= last; ++i) {
        const auto b = static_cast<quint8>(bytes.at(i));
        *out++ = u'<';
        *out++ = QLatin1Char(kHexDigits[b >> 4]);
        *out++ = QLatin1Char(kHexDigits[b & 0x0F]);
        *out++ = u'>';
    }
    return notation;
}

QString toNotationToText(const QString &notation)
{
    QString text;
    text.reserve(notation.size());
    const qsizetype n = notation.size();
    for (qsizetype i = 0; i < n;) {
        if (elementAt(notation, i)) {
            text += QChar(elementValue(notation, i));
            i += 4;
        } else {
            text += notation.at(i);
            ++i;
        }
    }
    return text;
}

QByteArray toNotationToBytes(const QString &notation)
{
    // Sized as the old codec sized it, so malformed notations give the same
    // number of bytes; for whole elements it is one byte per element.
    const auto lastIndex = static_cast<qsizetype>(std::nearbyint(notation.size() / 4.0 - 1.0));
    QByteArray bytes(lastIndex + 1, '\0');
    qsizetype k = 0;
    for (qsizetype p = 0; p < notation.size() && k < bytes.size(); ++k) {
        if (notation.at(p) != u'<')
            break; // the slot at k is already 0
        if (elementAt(notation, p)) {
            bytes[k] = static_cast<char>(elementValue(notation, p));
            p += 4;
        } else {
            ++p;
        }
    }
    return bytes;
}

bool toIsHexText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!isHexDigit(c))
            return false;
    return true;
}

int toHexToInt(const QString &text)
{
    // Unsigned so that an over-long text wraps instead of overflowing.
    quint32 value = 0;
    for (QChar c : text)
        value = value * 16 + quint32(hexDigitValue(c));
    return static_cast<int>(value);
}

int toHexDigitValue(const QString &character) { return character.size() == 1 ? hexDigitValue(character.at(0)) : 0; }

QString toNotationToBinary(const QString &notation)
{
    QString binary;
    binary.reserve(notation.size() * 2);
    for (qsizetype p = 0; p + 4 <= notation.size(); p += 4)
        binary += toHexByteToBinary(notation.mid(p, 4));
    return binary;
}

QString toHexByteToBinary(const QString &element)
{
    QString binary;
    for (QChar c : element.mid(1, 2)) {
        if (!isHexDigit(c)) {
            binary += c;
            continue;
        }
        const int v = hexDigitValue(c);
        for (int bit = 3; bit >= 0; --bit)
            binary += (v >> bit) & 1 ? u'1' : u'0';
    }
    return binary;
}

QString toNotationToIP(const QString &notation)
{
    if (notation.size() != 16)
        return QString();
    QStringList parts;
    for (int position : {2, 6, 10, 14})
        parts << QString::number(toHexToInt(pairAt(notation, position)));
    return parts.join(u'.');
}

QString toNotationToMAC(const QString &notation)
{
    if (notation.size() != 24)
        return QString();
    QStringList parts;
    for (int position : {2, 6, 10, 14, 18, 22})
        parts << pairAt(notation, position);
    return parts.join(u':');
}

QString toNotationToWord(const QString &notation)
{
    if (notation.size() != 8)
        return QString();
    // Low byte first, as the dongle writes its port. Read as an unsigned
    // 16-bit value, so ports from 32768 up come out as themselves.
    return QString::number(toHexToInt(pairAt(notation, 6) + pairAt(notation, 2)));
}

QString toNotationToByteValue(const QString &notation)
{
    if (notation.size() != 4)
        return QString();
    return QString::number(toHexToInt(pairAt(notation, 2)));
}

QString toRemoveSpecialChar(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case 35:
        case 34:
        case 38:
        case 39:
        case 59:
        case 92:
            break;
        default:
            kept += c;
        }
    }
    // Only spaces are trimmed: a tab at either end stays.
    qsizetype begin = 0, end = kept.size();
    while (begin < end && kept.at(begin) == u' ')
        ++begin;
    while (end > begin && kept.at(end - 1) == u' ')
        --end;
    return kept.mid(begin, end - begin);
}

QString toRemoveNonPrintable(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 32 && c.unicode() <= 126)
            kept += c;
    // After the filter only spaces can be white space.
    return kept.trimmed();
}

QString toCurrentText(const QString &reading)
{
    if (const std::optional<int> tenths = currentTenths(reading))
        return tenthsText(*tenths);
    return toCurrentTextByNumber(reading);
}

QString toStatusText(const QString &code)
{
    if (code == u"0")
        return QStringLiteral("Disconnected");
    if (code == u"1")
        return QStringLiteral("Connected");
    if (code == u"2" || code == u"3" || code == u"4")
        return QStringLiteral("Alarm");
    return QStringLiteral("Undefined");
}

QString toCurrentSumText(const QString &circuitA, const QString &circuitB)
{
    const std::optional<int> a = currentTenths(circuitA);
    const std::optional<int> b = currentTenths(circuitB);
    if (a && b)
        return tenthsText(*a + *b);
    return toCurrentSumTextByNumber(circuitA, circuitB);
}

QString toSensorStatusText(const QString &firstFlag, const QString &secondFlag, const QString &code)
{
    if (firstFlag == u"0")
        return QStringLiteral("N/A");
    if (secondFlag == u"0")
        return QStringLiteral("Deactivate");
    // The codes read as for a PDU; a code the PDU table does not know is N/A here.
    const QString text = toStatusText(code);
    return text == u"Undefined" ? QStringLiteral("N/A") : text;
}

QString toTemperatureText(const QString &reading)
{
    if (const std::optional<int> tenths = leadingDigits(reading, 4))
        return tenthsText(*tenths);
    return toTemperatureTextByNumber(reading);
}

QString toHumidityText(const QString &reading)
{
    // Up to four digits is always a 16-bit whole number.
    if (reading.size() <= 4) {
        if (const std::optional<int> whole = leadingDigits(reading, reading.size()); whole && !reading.isEmpty())
            return QString::number(*whole);
    }
    return toHumidityTextByNumber(reading);
}

} // namespace corvantis
