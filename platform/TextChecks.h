#pragma once

#include <QString>

namespace platform {

// True when the text holds a CR or an LF. A value bound for one line of an
// INI file, an SMTP command or header, or a file path must have none: the
// remainder after the break would be read as a line of its own.
bool hasLineBreak(const QString &text);

} // namespace platform
