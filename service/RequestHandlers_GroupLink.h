#pragma once

#include "device_link/IPDongleConfigBlock.h"
#include "service/RequestCall.h"

#include <QString>

// The requests that change how a group is reached (enabled or not, its
// dongle's address and password, its command password) and that configure
// the group's dongle through its link's configuration exchange.

namespace corvantis {

struct ServiceContext;
class uctlIPDongle;

void P0x009(ServiceContext &context, const RequestCall &call); // enable or disable a group
void P0x010(ServiceContext &context, const RequestCall &call); // dongle address
void P0x011(ServiceContext &context, const RequestCall &call); // dongle password
void P0x012(ServiceContext &context, const RequestCall &call); // command-password switch
void P0x013(ServiceContext &context, const RequestCall &call); // command password
void P0x016(ServiceContext &context, const RequestCall &call); // write dongle settings
void P0x017(ServiceContext &context, const RequestCall &call); // restart the dongle
void P0x018(ServiceContext &context, const RequestCall &call); // dongle factory settings

// Sets in a configuration write the dongle setting that a setting name of
// the front end names, when the value differs from the link's read property;
// true when it was set. "Password" and unknown names set nothing.
bool toSetDongleSetting(const uctlIPDongle &link, DongleConfigChange &change, const QString &name,
                        const QString &value);

// The service timer's store of what disables whose store failed left
// waiting (the context's waitingConnection), whatever the links do: each
// group's columns in one contained step, from memory. True when nothing
// waits any more.
bool storeWaitingDisables(ServiceContext &context);
// The shutdown's last try of the same; each group whose columns still wait
// is named in a warning as disabled but not stored.
void storeWaitingDisablesAtShutdown(ServiceContext &context);

} // namespace corvantis
