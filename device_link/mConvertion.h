#pragma once

#include <QByteArray>
#include <QString>

// Byte notation and the conversions around it.
//
// Frames, device replies and dongle configuration packets travel through the
// main program as byte notation: every byte written as "<", two upper-case
// hexadecimal digits and ">" ("<0F>"), with plain characters allowed between
// elements. They become raw bytes only at the socket. A "byte text" holds one
// character per byte, the character's Latin-1 code being the byte (0 to 255).
//
// None of these functions reports an error: malformed input gives the partial
// or empty results documented on each.

namespace corvantis {

// Elements for bytes[0] .. bytes[lastIndex]. A lastIndex below 0 gives "";
// a lastIndex past the array's end stops at the last byte.
QString toBytesToNotation(const QByteArray &bytes, int lastIndex);

// Every well-formed element becomes the one character of its code; every
// other character, a lone or malformed "<" included, is copied as it stands.
QString toNotationToText(const QString &notation);

// One byte per element. The array holds round-half-even(length / 4 - 1) + 1
// bytes, all 0 at first; the walk ends at the first character that is not
// "<" (storing 0 for it), a malformed "<" uses up one byte slot as 0, and
// the walk also ends when the array is full.
QByteArray toNotationToBytes(const QString &notation);

// True when the text is not empty and holds only "0"-"9" and "A"-"F".
// Lower-case letters are not digits.
bool toIsHexText(const QString &text);

// The positional value of the digits, first digit most significant; a
// character that is not a digit counts 0 and "" gives 0. Exact for up to
// seven digits (callers pass two or four).
int toHexToInt(const QString &text);

// "0"-"9" give 0-9, "A"-"F" give 10-15; anything else (also a text of more
// than one character) gives 0.
int toHexDigitValue(const QString &character);

// Eight binary digits per four-character piece, most significant bit first;
// a trailing piece shorter than four characters is dropped. Pieces are not
// checked for "<" and ">".
QString toNotationToBinary(const QString &notation);

// The characters at positions 2 and 3 of an element, each digit as four
// binary digits and any other character copied: "<0g>" gives "0000g".
QString toHexByteToBinary(const QString &element);

// Decoders of fixed-length notations. Only the length is checked; any other
// length gives "". Digits are not validated (a non-digit counts 0).
QString toNotationToIP(const QString &notation); // 16 characters: "192.168.1.100"
QString toNotationToMAC(const QString &notation); // 24 characters: "00:1A:2B:3C:4D:5E", digits as written
QString toNotationToWord(const QString &notation); // 8 characters, first byte low: "<A0><0F>" gives "4000"
QString toNotationToByteValue(const QString &notation); // 4 characters: "<FF>" gives "255"

// Drops # " & ' ; and backslash, then trims spaces at both ends.
QString toRemoveSpecialChar(const QString &text);

// Keeps only the characters 32 to 126, then trims spaces at both ends.
QString toRemoveNonPrintable(const QString &text);

// Display texts of stored readings, for the CSV export of reading logs.
// Readings are digit texts without a decimal point; "-", "--", "---" (and
// "----" for temperatures) stand for a reading that is not available.
// Numbers are written with "." and no trailing zeros ("12.3", "12", "0.5").
// A reading that cannot be read as a number comes back in the partly formed
// state that the function had reached, never as an error.

// A current in tenths, three digits: "123" gives "12.3", a placeholder "0";
// a fourth character is ignored and "1a3" gives "1a.3".
QString toCurrentText(const QString &reading);

// "0" Disconnected, "1" Connected, "2" to "4" Alarm, anything else Undefined.
QString toStatusText(const QString &code);

// The sum of two currents, a placeholder or non-number counting 0.
QString toCurrentSumText(const QString &circuitA, const QString &circuitB);

// The sensor state: "N/A" when the first flag is "0", "Deactivate" when the
// second is "0", else the status code as in toStatusText but "N/A" for an
// unknown code.
QString toSensorStatusText(const QString &firstFlag, const QString &secondFlag, const QString &code);

// A temperature in tenths, four digits: "1234" gives "123.4", a placeholder
// (also "----") "0".
QString toTemperatureText(const QString &reading);

// A humidity as a whole number: "045" gives "45", a placeholder of up to
// three dashes "0"; a text that is not a 16-bit whole number comes back
// unchanged (so "----" stays "----").
QString toHumidityText(const QString &reading);

// The general forms of the display texts above, through floating point: the
// display texts use them for any reading that is not all digits where digits
// are read, and give the same text as they do for every reading.
QString toCurrentTextByNumber(const QString &reading);
QString toCurrentSumTextByNumber(const QString &circuitA, const QString &circuitB);
QString toTemperatureTextByNumber(const QString &reading);
QString toHumidityTextByNumber(const QString &reading);

} // namespace corvantis
