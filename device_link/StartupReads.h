#pragma once

#include "device_link/IPDongleTable.h"

#include <QChar>
#include <QStringList>

namespace corvantis {

// Separates the id part of a DongleRequestItem or DongleLoopItem from the rest.
inline constexpr QChar DongleItemSeparator = QChar(30);
// The id of the link's own and the service's internal requests.
inline constexpr char InternalRequestId[] = "-";

// The status read of one PDU: "0x23T" (status with the sensor readings) when
// its sensor is fitted and enabled (HumidityStatus and TempEnable both "1"),
// else "0x22P". Start-up reads and cyclic polls choose alike.
QString statusReadWord(const PDURecord &pdu);

// The DongleRequestItems a link queues once per connection for the PDUs of
// its group that have a DeviceLevel: first the status read of every PDU
// ("0x23T" where the sensor is fitted and enabled, else "0x22P"), then PDU by
// PDU the model, location and name reads and one outlet-name read for each
// of its MTSNum outlets.
QStringList toStartupReads(const IPDongleRecord &group);

} // namespace corvantis
