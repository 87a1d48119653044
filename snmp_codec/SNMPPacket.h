#pragma once

#include <QChar>
#include <QString>

#include <array>

// The layout of `SNMPPacket`, one SNMPv1/v2c message with one variable
// binding, shared by the request processor, the request builder and the
// message decoder.
namespace marlowin {

namespace tag {
constexpr quint8 Sequence = 0x30;
constexpr quint8 Integer = 0x02;
constexpr quint8 OctetString = 0x04;
constexpr quint8 Null = 0x05;
constexpr quint8 ObjectIdentifier = 0x06;
constexpr quint8 GetResponse = 0xA2;
} // namespace tag

// The agent's request-type switches (`RequestFlags`) and version switches
// (`VersionFlags`), index 0 to 6 as the agent's settings hold them.
using RequestTypeFlags = std::array<bool, 7>;
using VersionTypeFlags = std::array<bool, 7>;

// The entry of `VersionFlags` that switches a version number as it stands in
// a message. The flags follow the agent's version check boxes (1, 2, 2c, 2p,
// 2u, 3), while a message says 0 for SNMPv1, 1 for SNMPv2c and 3 for SNMPv3;
// taking the number itself as the index would put SNMPv2c under the hidden
// "Version 2" box, and a v2c answer would never be shown. -1 for a number
// without a switch.
constexpr int versionFlagIndex(quint8 wireVersion)
{
    switch (wireVersion) {
    case 0:
        return 0;
    case 1:
        return 2;
    case 3:
        return 5;
    default:
        return -1;
    }
}

// Indexes of `RequestFlags`.
enum RequestFlag { FlagTrap = 0, FlagGet = 1, FlagGetNext = 2, FlagInform = 3, FlagSet = 4, FlagGetBulk = 5 };

// What the lookup answers for an OID without a value: the one character of
// code 21. The processor turns it into noSuchName.
inline const QString NoOIDValue = QString(QChar(21));

struct PduType {
    quint8 tag;
    const char *name;
    // How the request processor treats the type: answered when the
    // request-type switch of this index is set, always, or never.
    enum Answer { ByFlag, Always, Never } answer;
    int flag;
};

// The PDU tags the codec knows, with the type names that the lookup and the
// message dump use. Responses, traps and reports are never answered, so that
// a forged or looped-back answer cannot set two agents talking to each
// other.
inline constexpr std::array<PduType, 10> PduTypes = {{
    {0x00, "GET", PduType::Always, -1},
    {0xA0, "GET", PduType::ByFlag, FlagGet},
    {0xA1, "GETNEXT", PduType::ByFlag, FlagGetNext},
    {0xA2, "RESPONSE", PduType::Never, -1},
    {0xA3, "SET", PduType::ByFlag, FlagSet},
    {0xA4, "TRAPv1", PduType::Never, -1},
    {0xA5, "GETBULK", PduType::ByFlag, FlagGetBulk},
    {0xA6, "INFORM", PduType::ByFlag, FlagInform},
    {0xA7, "TRAPv2", PduType::Never, -1},
    {0xA8, "REPORT", PduType::Never, -1},
}};

// The entry of a tag, or nullptr for a tag the codec does not know.
inline const PduType *findPduType(quint8 pduTag)
{
    for (const PduType &t : PduTypes) {
        if (t.tag == pduTag)
            return &t;
    }
    return nullptr;
}

} // namespace marlowin
