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

} // namespace platform
