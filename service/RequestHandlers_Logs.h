#pragma once

// The log pages' requests: a group's past-log range reloaded into its view
// (0x037) or exported as CSV files (0x044), and the system log's range
// reloaded into its view (0x043). They write and reload without comparing.

namespace corvantis {

struct ServiceContext;
struct RequestCall;

// Group, type, level, from year, month, day, to year, month, day.
void P0x037(ServiceContext &context, const RequestCall &call);
// From year, month, day, to year, month, day.
void P0x043(ServiceContext &context, const RequestCall &call);
// As 0x037; the file names become the request's Output.
void P0x044(ServiceContext &context, const RequestCall &call);

} // namespace corvantis
