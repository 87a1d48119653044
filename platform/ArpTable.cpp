/*
 * Finds the hardware address for an IPv4 address by reading the kernel's table as text and parsing
 * it in the second overload, which also works on a text passed in directly.
 */
#include "platform/ArpTable.h"

#include "platform/IcmpEcho.h"

#include <QFile>
#include <QList>

namespace platform {

QByteArray arpHardwareAddress(quint32 address)
{
    QFile table(QStringLiteral("/proc/net/arp"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    return arpHardwareAddress(table.readAll(), address);
}

QByteArray arpHardwareAddress(const QByteArray &table, quint32 address)
{
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 4 || dottedIPv4(QString::fromLatin1(fields.at(0))) != address)
            continue;
        const QByteArray hardware = QByteArray::fromHex(fields.at(3));
        const QList<QByteArray> pairs = fields.at(3).split(':');
        if (pairs.size() != 6 || hardware.size() != 6)
            return {};
        // fromHex() skips characters that are not hex digits, so the byte count alone does not
        // prove the form; each pair must be two characters that give one byte.
        for (const QByteArray &pair : pairs) {
            if (pair.size() != 2 || QByteArray::fromHex(pair).size() != 1)
                return {};
        }
        return hardware;
    }
    return {};
}

} // namespace platform
