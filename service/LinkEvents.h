#pragma once

#include "device_link/DongleConfig.h"
#include "device_link/IPDongleTable.h"
#include "service/ChangedColumns.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace platform {
class Clock;
}

// What the service does when a link reports: the end of a tick drives the
// poll cycle, a status change keeps the group's connection state, log rows,
// connection mails and PDU readings, a verified dongle has its identity
// stored, and request items dropped unsent end. The pure rules come first;
// LinkEvents applies them to the tables, the database, the mail queue and
// the links.

namespace corvantis {

struct ServiceContext;
class uctlIPDongle;

// ---- Connection state ----

// What a status event (0 lost or given up, 1 verified, 2 connecting) does to
// a group's LiveState ("-" not reported since the link was started, "1" up,
// "0" down).
struct LinkStateChange {
    enum Kind {
        None, // any other combination
        FirstContact, // "-" and 1: up, silently
        Reconnection, // "0" and 1: log row 9, reconnection mail
        Disconnection, // "1" and 0: log row 8, disconnection mail
    };
    Kind kind = None;
    QString LiveState; // the state afterwards
};
LinkStateChange linkStateChange(const QString &LiveState, qint32 status);

// "Disconnection - IP dongle group 03", "Reconnection - IP dongle group 03".
QString connectionMailText(LinkStateChange::Kind kind, const QString &PDUGroup);

// Whether a further status 0 repeats the disconnection mail: the last one
// (DisconnectMailTime, a run-time stamp) is more than the mail interval old.
// No stamp, or an interval that is no whole number, repeats nothing.
bool disconnectionMailDue(const QString &DisconnectMailTime, std::optional<qint64> intervalMinutes,
                          const platform::Clock &clock);

// Puts the placeholders of a PDU whose link was lost into its record where
// they differ, and empties its run-time stamps; returns the changes of the
// stored columns, in a fixed order.
ChangedColumns resetLostLinkPDU(PDURecord &pdu);

// ---- Dongle identity ----

// The columns of tb_IPDongle that a verified dongle fills, in order, with
// the values it reported.
struct DongleIdentityField {
    const char *column;
    QString value;
};
using DongleIdentity = std::array<DongleIdentityField, 12>;

// The group key and what the link read from its dongle.
DongleIdentity dongleIdentityOf(const IPDongleProperties &dongle, const QString &PDUGroup);

// Copies each value that differs from the record (exact text) into it and
// returns the changes in order.
ChangedColumns takeDongleIdentity(IPDongleRecord &dongle, const DongleIdentity &identity);

// ---- Starting a group's link ----

// Hands the group (index 0 to 14) the first free link control, stores it as
// the group's LinkControl, points the link at the group and starts it towards
// the group's dongle (Par, port 4000, IPDonglePw); `lost` starts it given up
// (its dongle answered no ping). The link joins the current poll cycle.
// Returns the control, or -1 when none is free. Start-up and enabling a
// group do this in one go, without yielding.
int startGroupLink(ServiceContext &context, int group, bool lost = false);

// Takes the link control out of the poll cycle and frees it, its link halted
// already (a disabled group's), and releases the links that waited for it,
// as a last report would: the cycle goes on for the other groups.
void returnLinkControl(ServiceContext &context, int control);

// ---- The event handlers ----

class LinkEvents : public QObject {
    Q_OBJECT
public:
    explicit LinkEvents(ServiceContext &context, QObject *parent = nullptr);

    // Sends the link's EventProcessCompleted (to storeWaitingStates first),
    // EventUpdateStatus, EventIPDongleConnected and EventRequestsDropped to
    // the handlers below under its control index.
    void attach(int Index, uctlIPDongle &link);

    // Index: the control index of the reporting link. Each catches and logs
    // a failing statement and goes on with its next step. A connection
    // state, a lost link's PDU reset or a dongle identity counts in memory
    // only once stored: one whose store fails is left as it was in the
    // tables, and a later tick stores it.
    void EventProcessCompleted(int Index);
    void EventUpdateStatus(int Index, qint32 status);
    void EventIPDongleConnected(int Index);
    // Ends each dropped item as a given-up command ends, its process row
    // deleted, and names them all in one log line, which says whether they
    // were sent (the command outstanding when the link left its group) or
    // not. The PDUs' give-up tracking is left alone either way.
    void EventRequestsDropped(int Index, const QStringList &items, bool sent);

    // Each tick of a link (its EventProcessCompleted) stores what its group
    // waits for since a store failed: the connection state the link
    // reported last, unless the group's LiveState has changed since (the
    // link was started again), and the identity of the dongle verified
    // last. Only the link that serves the enabled group stores them. A lost
    // link's PDU reset needs no waiting: the link reports it lost at every
    // tick.
    void storeWaitingStates(int Index);

    // Writes what the database refused of the service's group events: the
    // event log rows that wait (ServiceContext::waitingLogRows), each
    // group's in order with the moments of their events, and the alarm and
    // connection mails (ServiceContext::waitingMails), in the order of their
    // events. Rows and mails go apart: a refused row holds back only the
    // later rows of its group, a refused mail only the later mails. The
    // service's one-second timer calls it, whatever the links do; a new
    // event writes after what waits too.
    void writeWaitingEvents();

private:
    // The group index the link serves (its ConnectionIndex), or -1.
    int groupOf(int Index) const;
    void resetLostLinkPDUs(int group);
    void storeConnectionState(int group);
    void storeDongleIdentity(int group);

    // What a group's link reported that is not stored yet.
    struct WaitingState {
        std::optional<QString> ConnStatus;
        int control = -1; // the link that reported it
        QString LiveState; // the group's LiveState after the report
        std::optional<DongleIdentity> identity;
    };
    std::array<WaitingState, GroupCount> m_waiting;

    // Logs and mails a loss or return, after what waits.
    void linkEvent(int group, LinkStateChange::Kind kind);
    // Queues a connection mail after those that wait; a refused one waits.
    void queueConnectionMail(int group, LinkStateChange::Kind kind, bool repeat, const QDateTime &moment);

    ServiceContext &m_context;
};

} // namespace corvantis
