#pragma once

#include "database/PastLogTable.h"
#include "database/SettingsCache.h"
#include "database/SystemUserTable.h"
#include "device_link/ConnectionTable.h"
#include "device_link/IPDongleTable.h"
#include "device_link/mGlobalVariablePDU.h"

namespace corvantis::testsupport {

// Puts every process-wide table and flag back as at process start, so that no
// test sees what an earlier one left behind: the device tables, the
// connecting count, the service flag (not started) and the settings caches.
inline void resetProcessTables()
{
    IPDongleTable = {};
    ConnectionTable = {};
    ConnectingCount = 0;
    ServiceStarted = false;
    SettingsCache = {};
    PastLogTable = {};
    SystemUserTable = {};
}

} // namespace corvantis::testsupport
