#include "platform/TextChecks.h"

namespace platform {

bool hasLineBreak(const QString &text) { return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')); }

} // namespace platform
