#include "device_link/StartupReads.h"

#include "device_link/mPDUCmd.h"

namespace corvantis {

namespace {

// The link's own reads carry no request: outlet field and parameter are
// fillers where the command takes none.
QString item(const QString &word, int pduIndex, const QString &outletField, const QString &parameter)
{
    return toDongleRequestItem(QLatin1String(InternalRequestId), word, pduIndex, outletField, parameter);
}

} // namespace

QStringList toStartupReads(const IPDongleRecord &group)
{
    QStringList items;
    for (int p = 0; p < PDUCount; ++p) {
        const PDURecord &pdu = group.PDUs[p];
        if (!pdu.DeviceLevel.isEmpty())
            items << item(statusReadWord(pdu), p, QStringLiteral("--"), QStringLiteral("-"));
    }
    for (int p = 0; p < PDUCount; ++p) {
        const PDURecord &pdu = group.PDUs[p];
        if (pdu.DeviceLevel.isEmpty())
            continue;
        items << item(PDUWord("0x07P"), p, QStringLiteral("--"), QStringLiteral("-"));
        items << item(PDUWord("0x16P"), p, QStringLiteral("--"), QStringLiteral("-"));
        items << item(PDUWord("0x21P"), p, QStringLiteral("00"), QStringLiteral("-"));
        // An empty or non-numeric count reads as none.
        const int outlets = pdu.MTSNum.toInt();
        for (int o = 0; o < outlets; ++o)
            items << item(PDUWord("0x17P"), p, pduIndexText(o), QStringLiteral("-"));
    }
    return items;
}

} // namespace corvantis
