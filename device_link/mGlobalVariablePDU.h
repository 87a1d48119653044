#pragma once

#include "device_link/ConnectionTable.h"
#include "device_link/IPDongleTable.h"

#include <QtGlobal>

// The process-wide device state that the links and the monitoring service
// share: the two tables and the two values below.

namespace corvantis {

// Connection set-up slots in use: links in set-up plus dongle configuration
// writes and restarts. A slot is taken only while the count is at most
// MaxConnectingCount - 1, and each holder gives it back exactly once, so the
// count stays within 0..MaxConnectingCount. The monitoring service sets it to
// 0 at start-up. Read and written only by the link controls (uctlIPDongle)
// and the service.
extern qint16 ConnectingCount;
inline constexpr qint16 MaxConnectingCount = 6;

// False until the monitoring service has finished its start-up. Links connect
// and verify dongles before that, but queue and send PDU commands only after.
// Written by the service; read by the link controls.
extern bool ServiceStarted;

} // namespace corvantis
