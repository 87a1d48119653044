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

} // namespace platform
