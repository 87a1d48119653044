#pragma once

// The web users' requests: login and logout, and the changes of a user's
// name, password and enabled state. Each reads its fields from position 2
// of its command on; the rows of RequestCodes name them.

namespace corvantis {

struct ServiceContext;
struct RequestCall;

// Login: name, password digest, passport. Makes the passport's login row
// valid or deletes it; no log row either way.
void P0x019(ServiceContext &context, const RequestCall &call);
// Logout: deletes the passport's login row.
void P0x020(ServiceContext &context, const RequestCall &call);
// User index, new login name, password. The name is checked whole (one
// line of Latin-1 that fits its column) before the log rows, the user
// table, the logins and the row change.
void P0x039(ServiceContext &context, const RequestCall &call);
// User index, new password.
void P0x040(ServiceContext &context, const RequestCall &call);
// User index, enabled state "1" or "0", login name, password.
void P0x041(ServiceContext &context, const RequestCall &call);

} // namespace corvantis
