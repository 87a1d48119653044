#pragma once

// The requests that act on one PDU's rows: deleting the PDU (0x042) and
// switching its temperature and humidity sensor (0x046). Both act only on
// an enabled group.

namespace corvantis {

struct ServiceContext;
struct RequestCall;

// Group, level.
void P0x042(ServiceContext &context, const RequestCall &call);
// Group, level, sensor on ("1") or off ("0"). A level that holds no PDU
// (no PDUID) has no row to switch: nothing is written for it.
void P0x046(ServiceContext &context, const RequestCall &call);

} // namespace corvantis
