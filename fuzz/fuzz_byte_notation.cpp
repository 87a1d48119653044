// Any text through the byte notation that frames, replies and configuration
// packets travel in, and through the display texts of stored readings that
// the CSV export makes of a daily file's fields: a result, never a crash;
// bytes written as notation read back as the same bytes and characters.

#include "device_link/mConvertion.h"
#include "fuzz/FuzzCheck.h"

#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace corvantis;

namespace {

bool hexDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString text = QString::fromLatin1(bytes);

    // Bytes to notation and back.
    const QString notation = toBytesToNotation(bytes, int(bytes.size()) - 1);
    FUZZ_CHECK(notation.size() == 4 * bytes.size());
    FUZZ_CHECK(toNotationToText(notation) == text);
    FUZZ_CHECK(bytes.isEmpty() || toNotationToBytes(notation) == bytes);
    FUZZ_CHECK(toNotationToBinary(notation).size() == 8 * bytes.size());
    if (bytes.size() == 4)
        FUZZ_CHECK(toNotationToIP(notation)
                   == QStringLiteral("%1.%2.%3.%4")
                          .arg(quint8(bytes[0]))
                          .arg(quint8(bytes[1]))
                          .arg(quint8(bytes[2]))
                          .arg(quint8(bytes[3])));
    if (bytes.size() == 2)
        FUZZ_CHECK(toNotationToWord(notation) == QString::number(quint8(bytes[0]) | (quint8(bytes[1]) << 8)));
    if (bytes.size() == 1)
        FUZZ_CHECK(toNotationToByteValue(notation) == QString::number(quint8(bytes[0])));

    // The text itself taken as notation, as a frame or a reply held in
    // memory may be.
    const QString asText = toNotationToText(text);
    FUZZ_CHECK(asText.size() <= text.size());
    const QByteArray asBytes = toNotationToBytes(text);
    FUZZ_CHECK(asBytes.size() <= text.size() / 4 + 1);
    (void)toNotationToBinary(text);
    (void)toHexByteToBinary(text);
    (void)toNotationToIP(text);
    (void)toNotationToMAC(text);
    (void)toNotationToWord(text);
    (void)toNotationToByteValue(text);
    (void)toHexDigitValue(text);

    const bool hex = toIsHexText(text);
    FUZZ_CHECK(hex == (!text.isEmpty() && std::all_of(text.begin(), text.end(), hexDigit)));
    const int value = toHexToInt(text);
    if (hex && text.size() <= 7)
        FUZZ_CHECK(value == text.toInt(nullptr, 16));

    const QString special = toRemoveSpecialChar(text);
    FUZZ_CHECK(!special.startsWith(u' ') && !special.endsWith(u' '));
    for (QChar c : special)
        FUZZ_CHECK(c != u'#' && c != u'"' && c != u'&' && c != u'\'' && c != u';' && c != u'\\');
    const QString printable = toRemoveNonPrintable(text);
    for (QChar c : printable)
        FUZZ_CHECK(c.unicode() >= 32 && c.unicode() <= 126);
    FUZZ_CHECK(!printable.startsWith(u' ') && !printable.endsWith(u' '));

    // Display texts of readings, from the fields of a daily file's line.
    const QStringList f = text.split(QChar(28));
    const auto at = [&f](qsizetype i) { return i < f.size() ? f.at(i) : QString(); };
    (void)toCurrentText(at(0));
    (void)toStatusText(at(0));
    (void)toCurrentSumText(at(0), at(1));
    (void)toSensorStatusText(at(0), at(1), at(2));
    (void)toTemperatureText(at(0));
    (void)toHumidityText(at(0));
    return 0;
}
