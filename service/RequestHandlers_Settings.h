#pragma once

#include <QString>

#include <optional>

// The settings pages' requests: one setting each (0x021 to 0x036, 0x045)
// and the alarm-mail recipients (0x038). Each checks the new value whole
// (see ChangeChecks.h), compares it with SettingsCache and only for a change
// writes the log row, the cache, then the settings row; the SNMP settings
// also go into the agent's control file.

namespace corvantis {

struct ServiceContext;
struct RequestCall;

void P0x021(ServiceContext &context, const RequestCall &call);
void P0x022(ServiceContext &context, const RequestCall &call);
void P0x023(ServiceContext &context, const RequestCall &call);
void P0x024(ServiceContext &context, const RequestCall &call);
void P0x025(ServiceContext &context, const RequestCall &call);
void P0x026(ServiceContext &context, const RequestCall &call);
void P0x027(ServiceContext &context, const RequestCall &call);
void P0x028(ServiceContext &context, const RequestCall &call);
void P0x029(ServiceContext &context, const RequestCall &call);
void P0x030(ServiceContext &context, const RequestCall &call);
void P0x031(ServiceContext &context, const RequestCall &call);
void P0x032(ServiceContext &context, const RequestCall &call);
void P0x033(ServiceContext &context, const RequestCall &call);
void P0x034(ServiceContext &context, const RequestCall &call);
void P0x035(ServiceContext &context, const RequestCall &call);
void P0x036(ServiceContext &context, const RequestCall &call);
void P0x038(ServiceContext &context, const RequestCall &call);
void P0x045(ServiceContext &context, const RequestCall &call);

} // namespace corvantis
