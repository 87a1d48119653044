#pragma once

#include <QString>

namespace platform {

// True when the text holds a CR or an LF. A value bound for one line of an
// INI file, an SMTP command or header, or a file path must have none: the
// remainder after the break would be read as a line of its own.
bool hasLineBreak(const QString &text);

// True when every character of the text is printable ASCII (codes 32 to
// 126); an empty text is. Text bound for a device frame must be: the frame's
// own control bytes, CR, LF and anything beyond one byte could end the frame
// or start another, and names read back from a device keep only these.
bool isPrintableAscii(const QString &text);

// True when every character is one single byte can carry (codes 0 to 255).
// Text that files and sockets carry as Latin-1 bytes must be: any other
// character would arrive as "?" while memory and database kept it.
bool isLatin1(const QString &text);

// True for a character that a terminal or a log reader acts on rather than
// shows: below 32, DEL (127) and the second control set (128 to 159).
bool isControlCharacter(QChar c);

// True when the text holds such a character. A value that goes into a file
// or a log must have none: one escape sequence or line break in a stored
// name would reach every export and every screen that shows it.
bool hasControlCharacter(const QString &text);

// The text with each such character replaced by a blank. Texts written into
// the daily log files and the CSV exports go through it, rows stored before
// their texts were checked included: CR, LF and the files' own separators
// are such characters too, so one odd value neither splits a line nor
// shifts its fields, and showing a file does nothing but show it.
QString withControlCharactersBlanked(QString text);

// The text in double quotes for a log line, every character that could
// break, forge or colour the line escaped: a double quote and a backslash
// as \" and \\, CR, LF and tab as \r, \n and \t, every other control
// character and the line and paragraph separators (U+2028, U+2029) as
// \xNN or \uNNNN. Any outside value a log line names (a RequestID, a
// UserID, a refused field) goes through it, printed with noquote().
QString logQuoted(const QString &text);

} // namespace platform
