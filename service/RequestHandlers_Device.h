#pragma once

#include "service/RequestCodes.h"

#include <QString>

#include <optional>

// The requests that turn a command of the web front end into PDU commands on
// a group's link: each queues its DongleRequestItems and inserts one
// tb_Process row per item; the reply dispatch carries on from the answers.

namespace corvantis {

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
