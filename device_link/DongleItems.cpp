/*
 * Builds the texts queued on a link and takes them apart again. An item is an id part, the
 * character 30 and a command part; the id part has its own fields, split at the character 31. The
 * command part has no separators, so writer and reader must agree on its widths. The status word
 * chosen here depends on the PDU's current record in IPDongleTable.
 */
#include "device_link/DongleItems.h"

#include "device_link/mPDUCmd.h"
#include "platform/TextFormats.h"

#include <QStringList>

namespace corvantis {

namespace {

// The PDU index and the outlet field of a DongleRequestItem.
constexpr qsizetype KeyFieldWidth = 2;

// The id part before the character 30 and the text after it.
std::pair<QString, QString> splitAtSeparator(const QString &item)
{
    // Only the first character 30 splits; later ones stay in the second text.
    const qsizetype at = item.indexOf(DongleItemSeparator);
    if (at < 0)
        return {item, QString()};
    return {item.left(at), item.mid(at + 1)};
}

} // namespace

QString DongleRequestId::toText() const
{
    QString text = token;
    // fieldCount decides, not emptiness: an empty user with fieldCount 2 still writes its
    // separator and reads back as two fields.
    if (fieldCount >= 2)
        text += RequestIdFieldSeparator + userID;
    if (fieldCount >= 3)
        text += RequestIdFieldSeparator + value;
    return text;
}

DongleRequestId DongleRequestId::fromText(const QString &idPart)
{
    const QStringList fields = idPart.split(RequestIdFieldSeparator);
    // value() gives an empty text for a missing field, and an empty id part still counts as one
    // field.
    return {fields.value(0), fields.value(1), fields.value(2), int(std::min<qsizetype>(fields.size(), 3))};
}

QString pduIndexText(int pduIndex) { return platform::twoDigits(pduIndex); }

QString toDongleRequestItem(const QString &idPart, const QString &commandWord, int pduIndex, const QString &outletField,
                            const QString &parameter)
{
    return idPart + DongleItemSeparator + commandWord + pduIndexText(pduIndex) + outletField + parameter;
}

QString toDongleLoopItem(int pduIndex)
{
    return QLatin1String(InternalRequestId) + DongleItemSeparator + pduIndexText(pduIndex);
}

DongleRequestItem DongleRequestItem::fromText(const QString &item)
{
    const auto [idPart, command] = splitAtSeparator(item);
    // A lambda cannot capture a structured binding on every compiler we build with.
    const QString &rest = command;
    qsizetype at = 0;
    // Each call moves on by the full width, even past the end, where mid gives an empty text.
    // "0x22P03--" yields "0x22P", "03", "--" and an empty parameter.
    const auto next = [&](qsizetype width) {
        const QString field = rest.mid(at, width);
        at += width;
        return field;
    };
    DongleRequestItem fields;
    fields.idPart = idPart;
    fields.commandWord = next(PDUCommandWordLength);
    fields.pduIndex = next(KeyFieldWidth);
    fields.outletField = next(KeyFieldWidth);
    fields.parameter = command.mid(at);
    return fields;
}

DongleLoopItem DongleLoopItem::fromText(const QString &item)
{
    const auto [idPart, pduIndex] = splitAtSeparator(item);
    return {idPart, pduIndex};
}

QString statusReadWord(const PDURecord &pdu)
{
    const bool sensor = pdu.TempEnable == QLatin1String("1") && pdu.HumidityStatus == QLatin1String("1");
    return sensor ? PDUWord("0x23T") : PDUWord("0x22P");
}

QString statusReadWord(int groupIndex, int pduIndex)
{
    // Checked before the casts below, which would turn a negative index into a huge one.
    if (groupIndex < 0 || groupIndex >= GroupCount || pduIndex < 0 || pduIndex >= PDUCount)
        return PDUWord("0x22P");
    return statusReadWord(IPDongleTable[std::size_t(groupIndex)].PDUs[std::size_t(pduIndex)]);
}

} // namespace corvantis
