#include "device_link/DongleItems.h"

#include <QStringList>

namespace corvantis {

QString DongleRequestId::toText() const
{
    QString text = token;
    if (fieldCount >= 2)
        text += RequestIdFieldSeparator + userID;
    if (fieldCount >= 3)
        text += RequestIdFieldSeparator + value;
    return text;
}

DongleRequestId DongleRequestId::fromText(const QString &idPart)
{
    const QStringList fields = idPart.split(RequestIdFieldSeparator);
    return {fields.value(0), fields.value(1), fields.value(2), int(std::min<qsizetype>(fields.size(), 3))};
}

QString pduIndexText(int pduIndex) { return QStringLiteral("%1").arg(pduIndex, 2, 10, QLatin1Char('0')); }

QString toDongleRequestItem(const QString &idPart, const QString &commandWord, int pduIndex,
                            const QString &outletField, const QString &parameter)
{
    return idPart + DongleItemSeparator + commandWord + pduIndexText(pduIndex) + outletField + parameter;
}

QString toDongleLoopItem(int pduIndex)
{
    return QLatin1String(InternalRequestId) + DongleItemSeparator + pduIndexText(pduIndex);
}

QString statusReadWord(const PDURecord &pdu)
{
    const bool sensor = pdu.TempEnable == QLatin1String("1") && pdu.HumidityStatus == QLatin1String("1");
    return sensor ? QStringLiteral("0x23T") : QStringLiteral("0x22P");
}

QString statusReadWord(int groupIndex, int pduIndex)
{
    if (groupIndex < 0 || groupIndex >= GroupCount || pduIndex < 0 || pduIndex >= PDUCount)
        return QStringLiteral("0x22P");
    return statusReadWord(IPDongleTable[std::size_t(groupIndex)].PDUs[std::size_t(pduIndex)]);
}

} // namespace corvantis
