#pragma once

#include <QList>
#include <QString>

namespace corvantis {

// A taken request as it waits in the service's request queue. The three
// values stay apart all the way to the dispatcher: joined by a separator,
// a front-end text holding that separator could move the boundary between
// them.
struct RequestListItem {
    QString RequestID;
    QString UserID;
    QString Input;

    bool operator==(const RequestListItem &) const = default;
};

using RequestList = QList<RequestListItem>;

} // namespace corvantis
