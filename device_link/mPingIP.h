#pragma once

#include <QString>

namespace corvantis {

// Mode 1: one ICMP echo to a dotted IPv4 address, as the decimal text of its
// status: "0" when the reply came within timeout milliseconds (500 when
// timeout is 0 or less), "-1" for a text that is no dotted IPv4 address
// (nothing is sent and no name is looked up). The echo carries text, or
// "ICMP Ping Test" when it is empty. Blocks for up to the time-out.
// Mode 0: the host's MAC address from the neighbour cache
// ("00-00-00-00-00-00" when unknown). Any other mode: the empty text.
QString toPingIP(qint16 mode, const QString &host, qint32 timeout, const QString &text);

} // namespace corvantis
