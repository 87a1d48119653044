#include "service/RequestCodes.h"

#include <array>

namespace corvantis {

namespace {

// clang-format off
constexpr std::array<RequestCode, 46> Codes{{
    {"0x001", nullptr, NoRequestFlags, "read the status of every level of a group"},
    {"0x002", nullptr, NoRequestFlags, "set a circuit's alarm current"},
    {"0x003", nullptr, NoRequestFlags, "clear the group link's terminate flag"},
    {"0x004", nullptr, NoRequestFlags, "set a PDU's name"},
    {"0x005", nullptr, NoRequestFlags, "set a PDU's location"},
    {"0x006", nullptr, NoRequestFlags, "set an outlet's name"},
    {"0x007", nullptr, NoRequestFlags, "reset a PDU's configuration"},
    {"0x008", nullptr, NoRequestFlags, "switch an outlet on or off"},
    {"0x009", nullptr, NoRequestFlags, "enable or disable a group"},
    {"0x010", nullptr, NoRequestFlags, "change a group's dongle address"},
    {"0x011", nullptr, NoRequestFlags, "change a group's dongle password"},
    {"0x012", nullptr, NoRequestFlags, "enable password flag of a group"},
    {"0x013", nullptr, NoRequestFlags, "command password of a group"},
    {"0x016", nullptr, NoRequestFlags, "write dongle network settings"},
    {"0x017", nullptr, NoRequestFlags, "reset a dongle"},
    {"0x018", nullptr, NoRequestFlags, "restore a dongle's factory settings"},
    {"0x019", nullptr, NoRequestFlags, "web user login"},
    {"0x020", nullptr, NoRequestFlags, "web user logout"},
    {"0x021", nullptr, NoRequestFlags, "backup enable"},
    {"0x022", nullptr, KeepsSpecialCharacters, "backup path"},
    {"0x023", nullptr, NoRequestFlags, "auto refresh rate"},
    {"0x024", nullptr, NoRequestFlags, "auto scan rate"},
    {"0x025", nullptr, NoRequestFlags, "SNMP enable"},
    {"0x026", nullptr, NoRequestFlags, "SNMP port"},
    {"0x027", nullptr, NoRequestFlags, "SNMP community"},
    {"0x028", nullptr, NoRequestFlags, "alarm mail enable"},
    {"0x029", nullptr, NoRequestFlags, "SMTP server"},
    {"0x030", nullptr, NoRequestFlags, "SMTP port"},
    {"0x031", nullptr, NoRequestFlags, "POP3 server"},
    {"0x032", nullptr, NoRequestFlags, "POP3 port"},
    {"0x033", nullptr, NoRequestFlags, "sender e-mail address"},
    {"0x034", nullptr, NoRequestFlags, "SMTP user name"},
    {"0x035", nullptr, NoRequestFlags, "SMTP user password"},
    {"0x036", nullptr, NoRequestFlags, "mail interval"},
    {"0x037", nullptr, NoRequestFlags, "PDU past-log range"},
    {"0x038", nullptr, NoRequestFlags, "alarm mail recipient"},
    {"0x039", nullptr, NoRequestFlags, "system user name and password"},
    {"0x040", nullptr, NoRequestFlags, "system user password"},
    {"0x041", nullptr, NoRequestFlags, "system user enable"},
    {"0x042", nullptr, NoRequestFlags, "delete a PDU's rows"},
    {"0x043", nullptr, NoRequestFlags, "system-log past range"},
    {"0x044", nullptr, NoRequestFlags, "PDU log CSV export"},
    {"0x045", nullptr, NoRequestFlags, "temperature unit"},
    {"0x046", nullptr, NoRequestFlags, "TH sensor enable of a PDU"},
    {"0x047", nullptr, NoRequestFlags, "temperature alarm threshold of a PDU"},
    {"0x048", nullptr, NoRequestFlags, "humidity alarm threshold of a PDU"},
}};
// clang-format on

} // namespace

std::span<const RequestCode> requestCodes() { return Codes; }

const RequestCode *findRequestCode(std::span<const RequestCode> table, QStringView code)
{
    for (const RequestCode &row : table) {
        if (code == QLatin1String(row.code))
            return &row;
    }
    return nullptr;
}

} // namespace corvantis
