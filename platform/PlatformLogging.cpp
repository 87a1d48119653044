/*
 * Defines each category once, so all sources share one filterable object.
 */
#include "platform/PlatformLogging.h"

namespace platform {

Q_LOGGING_CATEGORY(lcFiles, "corvantis.platform.files")
Q_LOGGING_CATEGORY(lcIcmp, "corvantis.platform.icmp")
Q_LOGGING_CATEGORY(lcIni, "corvantis.platform.ini")

} // namespace platform
