#pragma once

#include "database/LogEventCodes.h"
#include "device_link/IPDongleTable.h"
#include "service/Contained.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <functional>

// The event log rows and mails of the groups' events (a link lost or back,
// a PDU gone, an alarm) that the database refused: each waits, in the order
// of its events, until the database takes it, rather than being lost with
// the outage. A database error leaves a write waiting, its failure logged
// at the first try only, as the service's timer tries it again every
// second; any other error is logged and ends it, as it would end the same
// way again.
namespace corvantis {

class uctlADO;
class uctlMailEngine;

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

// The alarm and connection mails that wait, in the order of their events,
// whatever their group: the mail queue is one.
class WaitingMails {
public:
    // Queues the mail through the mail control (null queues none) while
    // alarm mails are on, with `moment` as its event time, after the mails
    // that wait; one the database refuses waits. `queued` runs once the mail
    // is queued, and not when it was not (mail off, no recipients): such a
    // mail waits no more. `group` is the group index it tells of, -1 for
    // none; `step` names it in the log.
    void queue(uctlMailEngine *mail, LogCategory category, const StepName &step, int group, const QString &text,
               const QDateTime &moment, const std::function<void()> &queued = {});
    // Queues the mails that wait, in order up to the first that the
    // database refuses again.
    void queueWaiting(uctlMailEngine *mail);
    // Whether a mail of the group waits.
    bool waits(int group) const;

private:
    struct Mail {
        LogCategory category;
        StepName step;
        int group;
        QString text;
        QDateTime moment;
        std::function<void()> queued;
        // As Row::tried.
        bool tried = false;
    };

    QList<Mail> m_mails;
};

} // namespace corvantis
