/*
 * Defines the logging category behind lcLinkControl, which logging rules select by its name.
 */
#include "device_link/DeviceLinkLogging.h"

namespace corvantis {

Q_LOGGING_CATEGORY(lcLinkControl, "corvantis.device_link.link")

} // namespace corvantis
