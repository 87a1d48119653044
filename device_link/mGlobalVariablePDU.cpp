/*
 * Gives the shared link state its one definition and idle starting values.
 */
#include "device_link/mGlobalVariablePDU.h"

namespace corvantis {

qint16 ConnectingCount = 0;
bool ServiceStarted = false;

} // namespace corvantis
