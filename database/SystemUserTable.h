#pragma once

#include <QString>

#include <array>

// The in-memory copy of tb_SystemUser: the five web users, shared by the
// whole process. Loaded once at start-up by toGETSystemUser; the user request
// handlers store changed fields in an entry and use its SystemUserID as the
// key of the user setters. The login check does not use it.
// One thread, no locking; every field starts empty.

namespace corvantis {

inline constexpr int SystemUserCount = 5;

// Entry n holds the row at position n in SystemUserID order (with the default
// rows, entry 0 is the built-in administrator).
struct SystemUserRecord {
    QString SystemUserID; // the key, "00".."04"
    QString Enable; // "1" the slot holds an account, "0" it is free
    QString UserID; // the login name
    QString Password; // PasswordDigest of the password
    QString SystemCreated; // "1" for the built-in administrator
    QString DateCreated; // "YYYY/MM/DD HH:NN:SS"
    QString LastDateModified; // "YYYY/MM/DD HH:NN:SS"

    bool operator==(const SystemUserRecord &) const = default;
};

using SystemUserTableArray = std::array<SystemUserRecord, SystemUserCount>;

// The process-wide table, entries 0 to 4. Filled by the data access
// control's start-up loader toGETSystemUser; the service's request handlers
// store a changed user here before the user setters write it. Read by those
// setters (the key of the row) and by the service. One event loop, no lock.
extern SystemUserTableArray SystemUserTable;

} // namespace corvantis
