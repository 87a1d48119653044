#pragma once

#include "database/LogEventCodes.h"
#include "device_link/IPDongleTable.h"
#include "service/Contained.h"

#include <QDateTime>
#include <QList>

#include <array>
#include <functional>

// The event log rows and mails of a group's events (a link lost or back, a
// PDU gone) that the database refused: each waits, in the order of its
// events, until the database takes it, rather than being lost with the
// outage.
namespace corvantis {

class uctlADO;

// How a write that the database may refuse ended.
enum class WaitingWrite { Done, Waits };

// Runs one write of an event's log row or mail. A database error leaves it
// waiting; its failure is logged at the first try only, as the service's
// timer tries it again every second. Any other error is logged and ends it:
// it would end the same way again.
WaitingWrite writeOrWait(LogCategory category, const StepName &name, bool firstTry, const std::function<void()> &write);

// The group event log rows that wait, each group's in its own ordered list.
// The service keeps one for all its parts, so the rows of a group wait in
// one order whoever wrote them.
class WaitingLogRows {
public:
    // Writes the group's row of `event` (for the PDU at pduIdx where the
    // event names one) carrying `moment`, after the rows of the group that
    // wait; a row the database refuses waits. `step` names it in the log.
    void write(uctlADO &database, LogCategory category, const StepName &step, int group, GroupEvent event,
               const QDateTime &moment, qint16 pduIdx = 0);
    // Writes the rows that wait, each group's in order up to the first that
    // the database refuses again.
    void writeWaiting(uctlADO &database);

private:
    struct Row {
        LogCategory category;
        StepName step;
        GroupEvent event;
        qint16 pdu;
        QDateTime moment;
        // Tried once, or behind one that waits: a failure is not logged
        // again, and the row is late when it is written.
        bool tried = false;
    };
    void writeGroup(uctlADO &database, int group);

    std::array<QList<Row>, GroupCount> m_rows;
};

} // namespace corvantis
