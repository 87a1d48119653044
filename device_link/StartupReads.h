#pragma once

#include "device_link/DongleItems.h"
#include "device_link/IPDongleTable.h"

#include <QStringList>

namespace corvantis {

// The DongleRequestItems a link queues once per connection for the PDUs of
// its group that have a DeviceLevel: first the status read of every PDU
// ("0x23T" where the sensor is fitted and enabled, else "0x22P"), then PDU by
// PDU the model, location and name reads and one outlet-name read for each
// of its MTSNum outlets.
QStringList toStartupReads(const IPDongleRecord &group);

} // namespace corvantis
