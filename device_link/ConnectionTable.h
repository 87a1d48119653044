#pragma once

#include "device_link/IPDongleTable.h"

#include <QString>
#include <QtGlobal>

#include <array>

// The in-memory copy of tb_Connection, one record per PDU group (index = group
// key minus one), plus what the monitoring service keeps about each group's
// link at run time.

namespace corvantis {

struct ConnectionRecord {
    // 0 to 8: the columns of tb_Connection
    QString PDUGroup; // group key "01".."15"
    QString EnablePw; // command-password switch
    QString CommandPw; // PasswordDigest
    QString Mode; // "1": the group is enabled
    QString Par; // the dongle's network address
    QString ConnStatus; // stored link state
    QString DateCreated;
    QString LastDateModified;
    QString IPDonglePw; // PasswordDigest of the dongle's own password
    // 9 to 12: run time only, never stored
    qint16 LinkControl = 0; // index of the link control serving the group; the loader leaves it
    QString LiveState; // "-" after loading or a connection request, "1" verified, "0" given up
    QString RequestNote; // set by the connection requests; nothing reads it
    QString DisconnectMailTime; // run-time stamp of the last mail that reported the link as lost

    static constexpr int StoredFieldCount = 9;
    struct Field {
        const char *name;
        QString ConnectionRecord::*member;
    };
    // The text fields by position and name; LinkControl (position 9) is a
    // number and not among them.
    static const std::array<Field, StoredFieldCount> StoredFields;
};

using ConnectionTableArray = std::array<ConnectionRecord, GroupCount>;

// The process-wide table, group index 0 to 14. Written by the data access
// control's start-up loader toGETConnection and by the service as links come
// and go and requests change a group. Read by the data access control (the
// group key names every row and log table of a group) and by the service.
// Everything runs on the one event loop, so no lock guards it.
extern ConnectionTableArray ConnectionTable;

} // namespace corvantis
