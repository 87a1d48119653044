#pragma once

#include "device_link/IPDongleTable.h"

#include <QChar>
#include <QString>

// The texts that the monitoring service queues on a link and that the link
// hands back with its answers: a DongleRequestItem (id part, the character
// 30, command word, PDU index, outlet field, parameter) for a command, a
// DongleLoopItem ("-", the character 30, PDU index) for a cyclic poll. The
// link takes the id part as opaque; only the service reads it.

namespace corvantis {

// Separates the id part of a DongleRequestItem or DongleLoopItem from the rest.
inline constexpr QChar DongleItemSeparator = QChar(30);
// The id of the link's own and the service's internal requests.
inline constexpr char InternalRequestId[] = "-";
// Separates the fields of an id part: token, user, value.
inline constexpr QChar RequestIdFieldSeparator = QChar(31);
// In the user field of an id part: the command's answer writes no log row
// (the commands of a PDU reset).
inline constexpr QChar NoLogUser = QChar(29);

// The id part of a request item, as the handlers write it and the reply
// dispatch reads it back.
struct DongleRequestId {
    QString token; // ProcessToken of the command's tb_Process row, or "-"
    QString userID; // the web user for the group log; NoLogUser: no log row
    QString value; // what the log row needs besides (outlet state, circuit)
    int fieldCount = 1; // 1 token only, 2 with the user, 3 with the value

    // A lone token, token + user, or token + user + value, as fieldCount says.
    QString toText() const;
    // Splits at every character 31; fields beyond the third are ignored.
    static DongleRequestId fromText(const QString &idPart);

    static DongleRequestId internal() { return {QLatin1String(InternalRequestId), {}, {}, 1}; }
    static DongleRequestId ofToken(const QString &token) { return {token, {}, {}, 1}; }
    static DongleRequestId withUser(const QString &token, const QString &user) { return {token, user, {}, 2}; }
    static DongleRequestId withValue(const QString &token, const QString &user, const QString &value)
    {
        return {token, user, value, 3};
    }
    static DongleRequestId withoutLog(const QString &token) { return {token, QString(NoLogUser), {}, 2}; }

    bool writesLog() const { return !(fieldCount >= 2 && userID == QString(NoLogUser)); }
};

// The PDU index (0 to 15) as the two digits an item carries.
QString pduIndexText(int pduIndex);

// A DongleRequestItem. outletField is the two characters the command word
// expects there (the outlet index as two digits, or a filler "--" or "00");
// parameter may be empty.
QString toDongleRequestItem(const QString &idPart, const QString &commandWord, int pduIndex, const QString &outletField,
                            const QString &parameter);

// A DongleLoopItem: the cyclic poll of one PDU.
QString toDongleLoopItem(int pduIndex);

// A DongleRequestItem read back into the fields toDongleRequestItem joined.
// The command part is cut at the fixed widths it was written with, so a
// short command part gives short or empty fields; an item without the
// character 30 is all id part.
struct DongleRequestItem {
    QString idPart;
    QString commandWord; // five characters
    QString pduIndex; // two
    QString outletField; // two
    QString parameter; // the rest

    // The text after the character 30, as it stood.
    QString commandPart() const { return commandWord + pduIndex + outletField + parameter; }
    static DongleRequestItem fromText(const QString &item);
};

// A DongleLoopItem read back: the PDU index is all text after the
// character 30.
struct DongleLoopItem {
    QString idPart;
    QString pduIndex;

    static DongleLoopItem fromText(const QString &item);
};

// The status read of one PDU: "0x23T" (status with the sensor readings) when
// its sensor is fitted and enabled (HumidityStatus and TempEnable both "1"),
// else "0x22P". Start-up reads, cyclic polls and the service's reads choose
// alike.
QString statusReadWord(const PDURecord &pdu);
// The same for the PDU at (group index, PDU index) of IPDongleTable; "0x22P"
// for indexes outside the table.
QString statusReadWord(int groupIndex, int pduIndex);

} // namespace corvantis
