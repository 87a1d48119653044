/*
 * Holds the fixed table that maps each request code to its handler and flags, and the lookup that
 * searches such a table. The dispatcher searches it up to twice per command: with the code of the
 * raw text, to learn whether the character filter is to be passed over, and with the code of the
 * resulting text, to pick the handler. A code without a row and a row with a null handler both end
 * in a log line and no call.
 */
#include "service/RequestCodes.h"

#include "service/RequestHandlers_Logins.h"
#include "service/RequestHandlers_Logs.h"
#include "service/RequestHandlers_PDUTable.h"
#include "service/RequestHandlers_Settings.h"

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
    {"0x019", P0x019, NoRequestFlags, "web user login"},
    {"0x020", P0x020, NoRequestFlags, "web user logout"},
    {"0x021", P0x021, NoRequestFlags, "backup enable"},
    {"0x022", P0x022, KeepsSpecialCharacters, "backup path"},
    {"0x023", P0x023, NoRequestFlags, "auto refresh rate"},
    {"0x024", P0x024, NoRequestFlags, "auto scan rate"},
    {"0x025", P0x025, NoRequestFlags, "SNMP enable"},
    {"0x026", P0x026, NoRequestFlags, "SNMP port"},
    {"0x027", P0x027, NoRequestFlags, "SNMP community"},
    {"0x028", P0x028, NoRequestFlags, "alarm mail enable"},
    {"0x029", P0x029, NoRequestFlags, "SMTP server"},
    {"0x030", P0x030, NoRequestFlags, "SMTP port"},
    {"0x031", P0x031, NoRequestFlags, "POP3 server"},
    {"0x032", P0x032, NoRequestFlags, "POP3 port"},
    {"0x033", P0x033, NoRequestFlags, "sender e-mail address"},
    {"0x034", P0x034, NoRequestFlags, "SMTP user name"},
    {"0x035", P0x035, NoRequestFlags, "SMTP user password"},
    {"0x036", P0x036, NoRequestFlags, "mail interval"},
    {"0x037", P0x037, NoRequestFlags, "PDU past-log range"},
    {"0x038", P0x038, NoRequestFlags, "alarm mail recipient"},
    {"0x039", P0x039, NoRequestFlags, "system user name and password"},
    {"0x040", P0x040, NoRequestFlags, "system user password"},
    {"0x041", P0x041, NoRequestFlags, "system user enable"},
    {"0x042", P0x042, NoRequestFlags, "delete a PDU's rows"},
    {"0x043", P0x043, NoRequestFlags, "system-log past range"},
    {"0x044", P0x044, NoRequestFlags, "PDU log CSV export"},
    {"0x045", P0x045, NoRequestFlags, "temperature unit"},
    {"0x046", P0x046, NoRequestFlags, "TH sensor enable of a PDU"},
    {"0x047", nullptr, NoRequestFlags, "temperature alarm threshold of a PDU"},
    {"0x048", nullptr, NoRequestFlags, "humidity alarm threshold of a PDU"},
}};
// clang-format on

} // namespace

// The span views an array of static storage, so it and the row pointers found through it stay
// valid for the whole run. The array's size is written out, so a new row needs the count raised
// with it: a surplus row does not compile, and a count too high leaves a zeroed row at the end.
std::span<const RequestCode> requestCodes() { return Codes; }

// Takes the first match of a linear scan, so of two rows with one code the later is never reached.
// The result points into the caller's table, which must outlive it.
const RequestCode *findRequestCode(std::span<const RequestCode> table, QStringView code)
{
    for (const RequestCode &row : table) {
        // The whole text has to match: 0x019 finds the login row, while 0X019 or 0x19 finds none.
        if (code == QLatin1String(row.code))
            return &row;
    }
    return nullptr;
}

} // namespace corvantis
