#pragma once

#include "service/RequestCall.h"

#include <QString>

#include <optional>
#include <span>

// The requests that turn a command of the web front end into PDU commands on
// a group's link: each queues its DongleRequestItems and inserts one
// tb_Process row per item; the reply dispatch carries on from the answers.

namespace corvantis {

struct ServiceContext;
struct PDURecord;

void P0x001(ServiceContext &context, const RequestCall &call); // status reads of every level
void P0x002(ServiceContext &context, const RequestCall &call); // circuit alarm current
void P0x003(ServiceContext &context, const RequestCall &call); // let a given-up link connect again
void P0x004(ServiceContext &context, const RequestCall &call); // PDU name
void P0x005(ServiceContext &context, const RequestCall &call); // PDU location
void P0x006(ServiceContext &context, const RequestCall &call); // outlet name
void P0x007(ServiceContext &context, const RequestCall &call); // reset a PDU's configuration
void P0x008(ServiceContext &context, const RequestCall &call); // switch an outlet
void P0x047(ServiceContext &context, const RequestCall &call); // temperature alarm threshold
void P0x048(ServiceContext &context, const RequestCall &call); // humidity alarm threshold

// The commands that queue one item whose fields all come from the request:
// where the item's outlet field and parameter come from and what its
// parameter must be. One row per code; the handlers of these codes and
// toDeviceItem read it.
enum class DeviceOutlet {
    Fixed, // fixedOutlet as it stands
    Outlet, // the outlet place of field 4, as the two digits of its index
    Circuit, // "0" and the circuit of field 4, 0 or 1
};
enum class DeviceParameter {
    FrameText, // printable ASCII
    State, // exactly "0" or "1"
    Number, // decimal digits, no more than pduColumn of tb_PDU holds, sent as written
};
struct DeviceItemRule {
    const char *code;
    const char *commandWord;
    DeviceOutlet outlet;
    const char *fixedOutlet;
    int parameterField;
    DeviceParameter parameter;
    const char *what; // the parameter's name in the log
    const char *pduColumn; // Number: the tb_PDU column that the PDU's reply fills with it
};
std::span<const DeviceItemRule> deviceItemRules();
// The most digits a Number parameter of this rule may have.
int deviceNumberWidth(const DeviceItemRule &rule);

// The item one of these commands queues on its group's link.
struct DeviceItem {
    int group = -1; // index 0 to 14
    int pdu = -1; // index 0 to 15
    QString commandWord;
    QString outletField;
    QString parameter;
    std::optional<QString> logValue; // the id part's value (circuit or state) for the log row
};
// The item of a command whose code has a row in deviceItemRules, once every
// field has passed its row's checks; nullopt, logged, when a field is
// refused, and nullopt for any other code. Whether the group is enabled is
// the handler's to see.
std::optional<DeviceItem> toDeviceItem(const RequestCall &call);

// The alarm current a PDU reset sets for a circuit of this rating (tenths of
// an ampere, three digits); nullopt for a rating the reset knows no default
// for, whose circuit the reset then leaves alone.
std::optional<QString> defaultAlarmCurrent(const QString &rating);

// One command of a PDU reset: the command word, outlet field and parameter.
struct ResetCommand {
    QString commandWord;
    QString outletField;
    QString parameter;
};
// The device commands of a PDU reset, in order, and the outlets whose names
// live in the database only and change (outlet index, new name).
struct ResetRecipe {
    QList<ResetCommand> commands;
    QList<std::pair<int, QString>> databaseNames;
};
ResetRecipe toResetRecipe(const PDURecord &pdu);

} // namespace corvantis
