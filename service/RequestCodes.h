#pragma once

#include "service/RequestCall.h"

#include <QString>
#include <QStringView>

#include <span>

// The request codes of the web front end: one table of every code with its
// handler and flags. Handler files (RequestHandlers_<Family>.cpp) declare
// their P0x... functions in their header and fill the handler of their rows
// in RequestCodes.cpp; nothing else lists the codes.

namespace corvantis {

struct ServiceContext;

// Handlers return nothing: their effects show in the database. A failing
// statement raises DatabaseError, which the dispatcher catches and logs.
using RequestHandler = void (*)(ServiceContext &context, const RequestCall &call);

enum RequestCodeFlag : unsigned {
    NoRequestFlags = 0,
    // The command reaches its handler unfiltered (the backup path holds
    // backslashes).
    KeepsSpecialCharacters = 1u << 0,
};

struct RequestCode {
    const char *code; // "0x001", "0x002" ..., lower-case x
    RequestHandler handler; // null: not handled yet; the dispatcher logs and skips it
    unsigned flags;
    const char *does;
};

// Every code, in ascending order (there is no 0x014 or 0x015).
std::span<const RequestCode> requestCodes();

// The row whose code equals `code` exactly (case counts), or null.
const RequestCode *findRequestCode(std::span<const RequestCode> table, QStringView code);

} // namespace corvantis
