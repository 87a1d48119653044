/*
 * Turns the reports of the dongle links into table changes, database rows, log rows and mails.
 * attach binds each link's signals to handlers that know the link by its index, and groupOf finds
 * the group it serves. A reported state or identity is first kept in m_waiting and dropped once it
 * is stored; after a failed store, storeWaitingStates tries again when the link next completes a
 * process. startGroupLink and returnLinkControl take link controls from the poll cycle and give
 * them back.
 */
#include "service/LinkEvents.h"

#include "service/AlarmMail.h"
#include "service/Contained.h"
#include "service/PDUStatusEvaluation.h"
#include "service/PollCycle.h"
#include "service/RequestCommand.h"
#include "service/RunTimeStamp.h"
#include "service/ServiceContext.h"
#include "service/ServiceLogging.h"

#include "database/SettingsCache.h"
#include "database/core/SchemaTables.h"
#include "database/uctlADO.h"
#include "device_link/ConnectionTable.h"
#include "device_link/DongleConfig.h"
#include "device_link/DongleItems.h"
#include "device_link/uctlIPDongle.h"
#include "platform/Clock.h"
#include "platform/TextChecks.h"
#include "platform/TextFormats.h"

namespace corvantis {

namespace {

// One field of a lost PDU: its column name, its member in the record and the text it gets. Column
// and member must name the same field, as memory is set through one and the row through the other.
struct Placeholder {
    const char *column;
    QString PDURecord::*member;
    const char *value;
};

// In the order their names reach the row.
const Placeholder LostLinkPlaceholders[] = {
    {"PDUStatus", &PDURecord::PDUStatus, "0"},
    {"CircuitAStatus", &PDURecord::CircuitAStatus, "0"},
    {"CircuitALoading", &PDURecord::CircuitALoading, "---"},
    {"CircuitAThreshold", &PDURecord::CircuitAThreshold, "---"},
    {"CircuitBStatus", &PDURecord::CircuitBStatus, "0"},
    {"CircuitBLoading", &PDURecord::CircuitBLoading, "---"},
    {"CircuitBThreshold", &PDURecord::CircuitBThreshold, "---"},
    {"CircuitCStatus", &PDURecord::CircuitCStatus, "0"},
    {"TempStatus", &PDURecord::TempStatus, "-"},
    {"TempLoading", &PDURecord::TempLoading, "----"},
    {"TempThreshold", &PDURecord::TempThreshold, "----"},
    {"HumidityLoading", &PDURecord::HumidityLoading, "---"},
    {"HumidityThreshold", &PDURecord::HumidityThreshold, "---"},
    {"isAlive", &PDURecord::isAlive, "-"},
    {"CriticalEvent", &PDURecord::CriticalEvent, "0"},
    {"ControlTime", &PDURecord::ControlTime, ""},
};

} // namespace

// Only three pairs change the state. A "-" with status 0 stays "-", so a link that has not yet
// made contact raises no disconnection, and a repeated status, such as "0" with 0, raises no
// second event. A status other than 0 and 1 leaves the state as it is.
LinkStateChange linkStateChange(const QString &LiveState, qint32 status)
{
    if (LiveState == QLatin1String("0") && status == 1)
        return {LinkStateChange::Reconnection, QStringLiteral("1")};
    if (LiveState == QLatin1String("1") && status == 0)
        return {LinkStateChange::Disconnection, QStringLiteral("0")};
    if (LiveState == QLatin1String("-") && status == 1)
        return {LinkStateChange::FirstContact, QStringLiteral("1")};
    return {LinkStateChange::None, LiveState};
}

QString connectionMailText(LinkStateChange::Kind kind, const QString &PDUGroup)
{
    const QString event =
        kind == LinkStateChange::Reconnection ? QStringLiteral("Reconnection") : QStringLiteral("Disconnection");
    return event + QStringLiteral(" - ") + QStringLiteral("IP dongle group ") + PDUGroup;
}

// The age is in seconds and must exceed the interval: with 30 minutes, 1800 seconds are not yet
// due and 1801 are. Without a readable stamp or interval no repeat is due.
bool disconnectionMailDue(const QString &DisconnectMailTime, std::optional<qint64> intervalMinutes,
                          const platform::Clock &clock)
{
    const std::optional<qint64> age = runTimeStampAge(DisconnectMailTime, clock);
    return age && intervalMinutes && *age > *intervalMinutes * 60;
}

ChangedColumns resetLostLinkPDU(PDURecord &pdu)
{
    ChangedColumns changed;
    // A PDU that already holds these texts yields no names, so repeated resets of a lost group
    // cause no further database calls.
    for (const Placeholder &p : LostLinkPlaceholders)
        changed.set(pdu.*p.member, QLatin1String(p.value), QLatin1StringView(p.column));
    // The fields from StoredFieldCount on are cleared outside the change list: the store is not
    // told of them, and an undo does not bring them back.
    for (int i = PDURecord::StoredFieldCount; i < PDURecord::FieldCount; ++i)
        pdu.field(i).clear();
    return changed;
}

DongleIdentity dongleIdentityOf(const IPDongleProperties &dongle, const QString &PDUGroup)
{
    // The dongle holds a location of up to 48 characters, its column 16: a
    // longer one is kept as its start rather than failing the whole row.
    const int locationWidth = schemaTable(QStringLiteral("tb_IPDongle")).columnWidth(QStringLiteral("Location"));
    return {{
        {"PDUGroup", PDUGroup},
        {"Name", dongle.IPDongleDeviceName},
        {"Password", dongle.IPDonglePassword},
        {"Location", dongle.IPDongleLocation.left(locationWidth)},
        {"DHCP", dongle.IPDongleDHCP},
        {"DeviceIPAddress", dongle.IPDongleIPaddress},
        {"Subnet", dongle.IPDongleSubnet},
        {"Gateway", dongle.IPDongleGateway},
        {"Port", dongle.IPDonglePort},
        {"IPDongleID", dongle.IPDongleSerialNumber},
        {"MACAddress", dongle.IPDongleMACaddress},
        {"FirmwareVersion", dongle.IPDongleFirmware},
    }};
}

ChangedColumns takeDongleIdentity(IPDongleRecord &dongle, const DongleIdentity &identity)
{
    ChangedColumns changed;
    // Source and field are matched by column name. A name without a field in the record is passed
    // over silently, so the names in dongleIdentityOf must be spelled exactly as in
    // IPDongleRecord::Fields.
    for (const DongleIdentityField &source : identity) {
        for (const IPDongleRecord::Field &field : IPDongleRecord::Fields) {
            if (qstrcmp(field.name, source.column) != 0)
                continue;
            changed.set(dongle.*field.member, source.value, QLatin1StringView(source.column));
            break;
        }
    }
    return changed;
}

namespace {

// Stores the changes as one contained step; when the store fails they are
// taken back, so that a later step finds them missing and stores them. True
// when nothing is left to store.
template<typename Store>
bool storeChanges(ChangedColumns &changed, const StepName &step, Store &&store)
{
    if (changed.isEmpty())
        return true;
    // The undo sits inside the containment: the fields are put back first, then the exception is
    // logged and turned into false.
    return contained(lcServiceLinks, step, [&] { changed.storeOrUndo([&] { store(changed.names()); }); });
}

} // namespace

LinkEvents::LinkEvents(ServiceContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{ }

void LinkEvents::attach(int Index, uctlIPDongle &link)
{
    // Stores first, as the tick's report can stop links and yield.
    connect(&link, &uctlIPDongle::EventProcessCompleted, this, [this, Index] { storeWaitingStates(Index); });
    // Connected after the store above, since Qt runs the slots of a signal in the order they were
    // connected.
    connect(&link, &uctlIPDongle::EventProcessCompleted, this, [this, Index] { EventProcessCompleted(Index); });
    connect(&link, &uctlIPDongle::EventUpdateStatus, this,
            [this, Index](qint32 status) { EventUpdateStatus(Index, status); });
    connect(&link, &uctlIPDongle::EventIPDongleConnected, this, [this, Index] { EventIPDongleConnected(Index); });
    connect(&link, &uctlIPDongle::EventRequestsDropped, this,
            [this, Index](const QStringList &items, bool sent) { EventRequestsDropped(Index, items, sent); });
}

// Gives -1 when there is no such link or its connection index is not a number from 0 to GroupCount
// - 1. Handlers have to test for it before they index a table with the result.
int LinkEvents::groupOf(int Index) const
{
    uctlIPDongle *link = m_context.link(Index);
    if (!link)
        return -1;
    const auto group = toStrictNumber(link->ConnectionIndex(), 0, GroupCount - 1);
    return group ? *group : -1;
}

namespace {

// Each for one tick, in the cycle's order.
void releaseLinks(ServiceContext &context, const QList<int> &controls)
{
    for (int control : controls) {
        if (uctlIPDongle *link = context.link(control))
            link->setMainController(true);
    }
}

} // namespace

void LinkEvents::EventProcessCompleted(int Index)
{
    // The lists change before any link is touched: stopping the reporter
    // yields, and a report that comes in meanwhile must find them whole.
    const PollCycleStep step = m_context.cycle.processCompleted(Index);
    // The stop comes before the release, so the next links get their tick only after the call that
    // stops the reporter has returned.
    if (step.stopReporter) {
        if (uctlIPDongle *link = m_context.link(Index))
            link->toStopIPDongle();
    }
    releaseLinks(m_context, step.release);
}

void LinkEvents::EventUpdateStatus(int Index, qint32 status)
{
    const int g = groupOf(Index);
    if (g < 0) {
        qCWarning(lcServiceLinks) << "status" << status << "from link" << Index << "that serves no group";
        return;
    }
    ConnectionRecord &rec = ConnectionTable[std::size_t(g)];

    // Worked out from the old LiveState, which the next line replaces. The new state is in place
    // before linkEvent runs, because the callback of a queued mail reads it.
    const LinkStateChange change = linkStateChange(rec.LiveState, status);
    rec.LiveState = change.LiveState;
    switch (change.kind) {
    case LinkStateChange::Reconnection:
    case LinkStateChange::Disconnection:
        linkEvent(g, change.kind);
        break;
    case LinkStateChange::FirstContact:
    case LinkStateChange::None:
        break;
    }

    // Any status but 0 ends the repeats by removing the stamp they are counted from.
    if (status != 0) {
        rec.DisconnectMailTime.clear();
    } else {
        // With mails off the stamp is dropped, so switching them on later does not set off a
        // repeat for an old loss. When this same report has just raised the disconnection, the
        // stamp is empty or fresh and no repeat follows the first mail.
        if (!alarmMailOn()) {
            rec.DisconnectMailTime.clear();
        } else if (!m_context.waitingMails.waits(g)
                   && disconnectionMailDue(rec.DisconnectMailTime,
                                           mailIntervalMinutes(SettingsCache.SMTPConfiguration.Interval),
                                           m_context.clock)) {
            // While a mail of the group waits, the repeat would go ahead of
            // it or make a second one wait.
            queueConnectionMail(g, LinkStateChange::Disconnection, true, m_context.clock.now());
        }
        // Runs on every report of status 0, not just on the change to it, so a PDU whose store
        // failed last time is tried again.
        resetLostLinkPDUs(g);
    }

    // The control and the live state are kept beside the status, so that storeWaitingStates can
    // tell whether the report still fits the link.
    WaitingState &waiting = m_waiting[std::size_t(g)];
    waiting.ConnStatus = QString::number(status);
    waiting.control = Index;
    waiting.LiveState = rec.LiveState;
    storeConnectionState(g);
}

// Needs a waiting ConnStatus, which is read without a test. It stays waiting when the store fails
// and is dropped when it has been stored or the row already holds it.
void LinkEvents::storeConnectionState(int group)
{
    WaitingState &waiting = m_waiting[std::size_t(group)];
    ChangedColumns changed;
    changed.set(ConnectionTable[std::size_t(group)].ConnStatus, *waiting.ConnStatus, QLatin1StringView("ConnStatus"));
    // After an enable the row may hold another state than memory: the first
    // report is stored whatever memory holds.
    const QStringList columns{QStringLiteral("ConnStatus")};
    if (changed.isEmpty() && !m_context.waitingConnection.connStatusUnknown(group)) {
        waiting.ConnStatus.reset();
        return;
    }
    // A failure puts the old status back into memory, so the next try finds the difference again.
    if (contained(lcServiceLinks, {"connection state", "of group index", group}, [&] {
            changed.storeOrUndo(
                [&] { m_context.uc_Database.toSETConnection(qint16(group), columns, qint16(columns.size())); });
        })) {
        waiting.ConnStatus.reset();
        // Tells the waiting connection that the row now holds the status in memory, which ends the
        // need to store an unchanged one.
        m_context.waitingConnection.stored(group, columns);
    }
}

void LinkEvents::resetLostLinkPDUs(int group)
{
    IPDongleRecord &dongle = IPDongleTable[std::size_t(group)];
    for (int p = 0; p < PDUCount; ++p) {
        PDURecord &pdu = dongle.PDUs[std::size_t(p)];
        // PDUs with an empty isAlive are left alone. The reset itself writes "-", so a PDU once
        // reset is still looked at on later reports.
        if (pdu.isAlive.isEmpty())
            continue;
        ChangedColumns changed = resetLostLinkPDU(pdu);
        // The result is not needed: each PDU is its own contained step, so one failing row does
        // not keep the others from being reset.
        storeChanges(changed, {"reset of a PDU", "of group index", group}, [&](const QStringList &columns) {
            m_context.uc_Database.toSETPDU(qint16(group), qint16(p), columns, qint16(columns.size()));
        });
    }
}

// Returns the control that now serves the group, or -1 when the group index is out of range or no
// link can be had; nothing in the group's record has changed then.
int startGroupLink(ServiceContext &context, int group, bool lost)
{
    if (group < 0 || group >= GroupCount)
        return -1;
    const int control = context.cycle.takeFreeControl();
    uctlIPDongle *link = context.link(control);
    if (!link) {
        // A control was taken but has no link behind it; it goes back to the cycle, which would
        // otherwise count it as in use.
        if (control >= 0)
            returnLinkControl(context, control);
        qCWarning(lcServiceLinks) << "no free link control for group index" << group;
        return -1;
    }
    ConnectionRecord &rec = ConnectionTable[std::size_t(group)];
    // Control and group are tied both ways before the start: groupOf reads the link's connection
    // index and storeWaitingStates compares LinkControl, so a report raised by the start already
    // finds its group.
    rec.LinkControl = qint16(control);
    link->setConnectionIndex(QString::number(group));
    link->toStartIPDongle(rec.Par, IPDongleCommandPort, rec.IPDonglePw, lost);
    return control;
}

void returnLinkControl(ServiceContext &context, int control)
{
    // Giving a control back can make other links due for their tick; those are released at once.
    releaseLinks(context, context.cycle.returnControl(control));
}

void LinkEvents::EventIPDongleConnected(int Index)
{
    const int g = groupOf(Index);
    if (g < 0) {
        qCWarning(lcServiceLinks) << "dongle identity from link" << Index << "that serves no group";
        return;
    }
    // Not null here: groupOf gives a group only for a link that exists.
    uctlIPDongle *link = m_context.link(Index);
    // A newer identity replaces one that is still waiting, so only the latest is stored.
    m_waiting[std::size_t(g)].identity =
        dongleIdentityOf(link->dongleProperties(), ConnectionTable[std::size_t(g)].PDUGroup);
    storeDongleIdentity(g);
}

void LinkEvents::storeDongleIdentity(int group)
{
    WaitingState &waiting = m_waiting[std::size_t(group)];
    // The changes are worked out anew at each try. After a failure the record holds its old texts
    // again while the identity still waits, so the same differences are found.
    ChangedColumns changed = takeDongleIdentity(IPDongleTable[std::size_t(group)], *waiting.identity);
    // Also true when the record already matches; the identity is then dropped without a database
    // call.
    if (storeChanges(changed, {"dongle identity", "of group index", group}, [&](const QStringList &columns) {
            m_context.uc_Database.toSETIPDongle(qint16(group), columns, qint16(columns.size()));
        }))
        waiting.identity.reset();
}

void LinkEvents::storeWaitingStates(int Index)
{
    const int g = groupOf(Index);
    if (g < 0)
        return;
    const ConnectionRecord &rec = ConnectionTable[std::size_t(g)];
    // Only the control that the group's record names may store for it, and only in Mode "1".
    // Otherwise what waits is left as it is.
    if (rec.Mode != QLatin1String("1") || rec.LinkControl != Index)
        return;
    WaitingState &waiting = m_waiting[std::size_t(g)];
    if (waiting.ConnStatus) {
        // Reported before the link was started again, the state is no
        // longer the link's: the next report gives it.
        if (waiting.control != Index || waiting.LiveState != rec.LiveState)
            waiting.ConnStatus.reset();
        else
            storeConnectionState(g);
    }
    if (waiting.identity)
        storeDongleIdentity(g);
}

namespace {

StepName mailStep(LinkStateChange::Kind kind, bool repeat, int group)
{
    // A repeat is named as such before the kind is looked at.
    return {repeat                                       ? "repeated disconnection mail"
                : kind == LinkStateChange::Disconnection ? "disconnection mail"
                                                         : "reconnection mail",
            "of group index", group};
}

} // namespace

void LinkEvents::linkEvent(int group, LinkStateChange::Kind kind)
{
    // Taken once, so that the mail and the log row of one event carry the same time, even when one
    // of them is written later.
    const QDateTime moment = m_context.clock.now();
    // The repeat stamp is set once a disconnection mail is queued, which may
    // be later, when the database takes it.
    ConnectionTable[std::size_t(group)].DisconnectMailTime.clear();
    if (alarmMailOn())
        queueConnectionMail(group, kind, false, moment);
    const bool lost = kind == LinkStateChange::Disconnection;
    // The log row is written whether mails are on or not.
    m_context.waitingLogRows.write(m_context.uc_Database, lcServiceLinks,
                                   {lost ? "disconnection log row" : "reconnection log row", "of group index", group},
                                   group, lost ? GroupEvent::DongleDisconnection : GroupEvent::DongleReconnection,
                                   moment);
}

void LinkEvents::queueConnectionMail(int group, LinkStateChange::Kind kind, bool repeat, const QDateTime &moment)
{
    // The callback can run after this method has returned. It therefore holds the context's clock
    // by reference and the group by index, and no pointer to this object; the context must outlive
    // any waiting mail.
    const platform::Clock &clock = m_context.clock;
    // The repeats count from the last mail that was queued.
    const auto queued = [group, kind, &clock] {
        // Read when the mail is queued, not when the event came, so the state tested below is the
        // current one.
        ConnectionRecord &rec = ConnectionTable[std::size_t(group)];
        // A disconnection mail that gets queued only after the link is back sets no stamp, as
        // repeats would then start for a live link. The stamp is the time of queueing, not the
        // moment of the event.
        if (kind == LinkStateChange::Reconnection)
            rec.DisconnectMailTime.clear();
        else if (rec.LiveState != QLatin1String("1"))
            rec.DisconnectMailTime = runTimeStamp(clock);
    };
    m_context.waitingMails.queue(m_context.uc_MailEngine, lcServiceLinks, mailStep(kind, repeat, group), group,
                                 connectionMailText(kind, ConnectionTable[std::size_t(group)].PDUGroup), moment,
                                 queued);
}

void LinkEvents::writeWaitingEvents()
{
    // Tries the held-back events again, log rows before mails.
    m_context.waitingLogRows.writeWaiting(m_context.uc_Database);
    m_context.waitingMails.queueWaiting(m_context.uc_MailEngine);
}

void LinkEvents::EventRequestsDropped(int Index, const QStringList &items, bool sent)
{
    // A link without a group is not turned away here, unlike in the other handlers: the dropped
    // commands still have process rows to delete. The log then shows "(none)" for the group.
    const int g = groupOf(Index);
    // Each by its process token and command word only: the parameters are
    // the user's texts.
    QStringList named;
    QStringList tokens;
    for (const QString &text : items) {
        const DongleRequestItem item = DongleRequestItem::fromText(text);
        tokens << DongleRequestId::fromText(item.idPart).token;
        named << platform::logQuoted(tokens.last()) + u' ' + item.commandWord;
    }
    // People count groups from 1: index 0 is logged as "01".
    const QString group = g >= 0 ? platform::twoDigits(g + 1) : QStringLiteral("(none)");
    const QString dropped = named.join(QStringLiteral(", ")) + QStringLiteral("; their process rows are deleted");
    qCWarning(lcServiceLinks).noquote() << "link" << Index << "of group" << group
                                        << (sent ? "dropped sent and not answered:" : "dropped unsent:") << dropped;
    for (const QString &token : std::as_const(tokens)) {
        // An empty token or the internal one names no request whose process row could be deleted.
        if (token.isEmpty() || token == QLatin1String(InternalRequestId))
            continue;
        // One step per token, so a failing delete is logged and the remaining rows are still dealt
        // with.
        contained(lcServiceLinks, {"deleting the process row of a dropped command", "of group index", g},
                  [&] { m_context.uc_Database.toSETRequest(token); });
    }
}

} // namespace corvantis
