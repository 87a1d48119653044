#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The agent's own conversions between bytes, hexadecimal text, binary text,
// base-128 groups and byte notation ("<30><0C>": "<", two upper-case hex
// digits, ">" per byte). Text here is single-byte text: one character stands
// for one byte. Where a routine can fail, an empty optional is the failure
// reported to the caller; callers decide what it means for them.
namespace marlowin {

// 0 to 15 for "0" to "9" and "A" to "F" (upper case only); -1 otherwise.
int HexDigitValue(const QString &digit);

// True for a non-empty text of upper-case hexadecimal digits only.
bool IsHexText(const QString &text);

// The value of a hexadecimal digit text; fails on the empty text. Every
// character is weighted by HexDigitValue, so callers check IsHexText first.
std::optional<double> HexTextToNumber(const QString &hex);

// base to the power of exponent (exponent 0 or more).
double IntPower(qint16 base, qint16 exponent);

// "<" text ">", with a leading "0" for an odd number of digits. The flag is
// kept for the callers' sake and has no effect.
QString WrapHexAsNotation(const QString &hex, bool flag = false);

// Every character as its own element, except that a well-formed element
// already in the text is copied as it is.
QString TextToByteNotation(const QString &text);

// The bytes of a byte-notation text. The array has one element per four
// characters; the walk ends at the first character that is neither "<" nor
// part of an element, storing 0 there. Fails for a text too short to give an
// element and for an element that falls beyond the array.
std::optional<QByteArray> ByteNotationToBytes(const QString &notation);

// One element per byte from index 0 up to lastIndex (the whole array when
// lastIndex is 0); the empty text when there is nothing or lastIndex lies
// outside the array.
QString BytesToByteNotation(const QByteArray &bytes, qint64 lastIndex = 0);

QString ReverseText(const QString &text);

// Binary digits, most significant first; "0" for 0 and below.
QString NumberToBinaryText(qint64 value);

// Every character other than "1" counts as 0; digits beyond the 64th shift
// the earliest ones out.
quint64 BinaryTextToNumber(const QString &binary);

// The number of 7-bit groups the value needs; fails for values outside
// 0 to 2147483647.
std::optional<int> Base128GroupCount(qint64 value);

// The BER sub-identifier bytes of a value of 0 to 2147483647: 7-bit groups,
// most significant first, the high bit set on all but the last. Fails for
// any other value.
std::optional<QByteArray> NumberToBase128(qint64 value);

// The sub-identifier the bytes encode, high bits ignored. Groups beyond the
// ninth shift the earliest ones out of the 64 bits.
quint64 Base128ToNumber(const QByteArray &bytes);

// The first n + 1 bytes; fails when the array has fewer or n is negative.
std::optional<QByteArray> SliceBytes(const QByteArray &bytes, qint16 n);

} // namespace marlowin
