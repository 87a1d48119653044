#include "device_link/StartupReads.h"

namespace corvantis {

namespace {

QString item(const QString &word, int pduIndex, const QString &rest)
{
    return QLatin1String(InternalRequestId) + DongleItemSeparator + word
        + QStringLiteral("%1").arg(pduIndex, 2, 10, QLatin1Char('0')) + rest;
}

} // namespace

QString statusReadWord(const PDURecord &pdu)
{
    const bool sensor = pdu.TempEnable == QLatin1String("1") && pdu.HumidityStatus == QLatin1String("1");
    return sensor ? QStringLiteral("0x23T") : QStringLiteral("0x22P");
}

QStringList toStartupReads(const IPDongleRecord &group)
{
    QStringList items;
    for (int p = 0; p < PDUCount; ++p) {
        const PDURecord &pdu = group.PDUs[p];
        if (!pdu.DeviceLevel.isEmpty())
            items << item(statusReadWord(pdu), p, QStringLiteral("---"));
    }
    for (int p = 0; p < PDUCount; ++p) {
        const PDURecord &pdu = group.PDUs[p];
        if (pdu.DeviceLevel.isEmpty())
            continue;
        items << item(QStringLiteral("0x07P"), p, QStringLiteral("---"));
        items << item(QStringLiteral("0x16P"), p, QStringLiteral("---"));
        items << item(QStringLiteral("0x21P"), p, QStringLiteral("00-"));
        // An empty or non-numeric count reads as none.
        const int outlets = pdu.MTSNum.toInt();
        for (int o = 0; o < outlets; ++o)
            items << item(QStringLiteral("0x17P"), p, QStringLiteral("%1-").arg(o, 2, 10, QLatin1Char('0')));
    }
    return items;
}

} // namespace corvantis
