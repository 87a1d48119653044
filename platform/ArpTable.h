#pragma once

#include <QByteArray>

namespace platform {

// The hardware address the kernel's neighbour cache holds for an IPv4 address
// (host byte order): six bytes, or empty when the cache has no entry. Only
// reads /proc/net/arp; nothing is sent on the network.
QByteArray arpHardwareAddress(quint32 address);

// The same lookup in a text laid out like /proc/net/arp (a heading line, then
// one line per entry: IP address, HW type, flags, HW address, mask, device).
QByteArray arpHardwareAddress(const QByteArray &table, quint32 address);

} // namespace platform
