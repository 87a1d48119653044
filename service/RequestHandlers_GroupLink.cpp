#include "service/RequestHandlers_GroupLink.h"

#include "database/uctlADO.h"
#include "device_link/ConnectionTable.h"
#include "device_link/DongleConfig.h"
#include "device_link/IPDongleConfigBlock.h"
#include "device_link/mPasswordEncryption.h"
#include "device_link/uctlIPDongle.h"
#include "service/ChangeChecks.h"
#include "service/ChangedColumns.h"
#include "service/Contained.h"
#include "service/LinkEvents.h"
#include "service/PollCycle.h"
#include "service/ServiceContext.h"
#include "service/ServiceLogging.h"

#include "platform/TextChecks.h"

#include <QDebug>

namespace corvantis {

namespace {

// The group index from field 2, or -1 (logged) when it is no whole number 1
// to 15.
int readGroup(const RequestCall &call)
{
    const RequestCommand command = call.command();
    const std::optional<int> group = toRequestPlace(command.field(2), RequestPlace::Group);
    if (!group) {
        qCWarning(lcServiceRequests).noquote()
            << "request" << platform::logQuoted(call.M_RequestID) << "code" << command.code() << "group"
            << platform::logQuoted(command.field(2)) << "out of bounds or not a number; ignored";
        return -1;
    }
    return *group - 1;
}

// The link of the group in field 2 when that group is enabled, else null.
uctlIPDongle *readGroupLink(ServiceContext &context, const RequestCall &call)
{
    const int group = readGroup(call);
    return group < 0 ? nullptr : context.groupLink(group);
}

// The link state is unknown again until the link reports.
void forgetLinkState(ConnectionRecord &rec)
{
    rec.LiveState = QStringLiteral("-");
    rec.DisconnectMailTime.clear();
}

// A new value of the group's tb_Connection row, for the check of its change.
NewValue connectionValue(const QString &column, const QString &value,
                         ValueCharacters characters = ValueCharacters::Line)
{
    return {QStringLiteral("tb_Connection"), column, value, characters};
}

void store(ServiceContext &context, int group, const QStringList &columns)
{
    context.uc_Database.toSETConnection(qint16(group), columns, qint16(columns.size()));
}

// A new value of a column of the group's record.
struct ConnectionChange {
    QString ConnectionRecord::*member;
    QString value;
    QLatin1StringView column;
};

// Makes the changes to the group's record and stores the columns they
// change. Memory keeps them only once stored: when the store fails, they are
// taken back (to a waiting disable's values, which then still wait) and the
// error goes on to the dispatcher, which logs it, so that the front end's
// retry of the request does the whole change.
void storeChange(ServiceContext &context, int group, std::initializer_list<ConnectionChange> changes)
{
    ConnectionRecord &rec = ConnectionTable[std::size_t(group)];
    ChangedColumns changed;
    for (const ConnectionChange &change : changes)
        changed.set(rec.*change.member, change.value, change.column);
    changed.storeOrUndo([&] { store(context, group, changed.names()); });
    // Stored from memory, they no longer wait for a disable's store.
    context.waitingConnection.stored(group, changed.names());
}

// The request's row in the system log, once its change is made: a failure
// to write it is logged and undoes nothing.
void logChange(ServiceContext &context, const RequestCall &call, SystemEvent event, const ConnectionRecord &rec,
               const char *what)
{
    contained(lcServiceRequests, {what, "of group", rec.PDUGroup},
              [&] { context.uc_Database.toSETOverallSYSLog(event, call.M_UserID, rec.PDUGroup); });
}

void enableGroup(ServiceContext &context, const RequestCall &call, int group, const QString &address,
                 const QString &digest)
{
    // Without a free link control the group could not be served: leave it
    // as it is rather than store it enabled with no link.
    if (context.cycle.lst_IPDongleDead().isEmpty()) {
        qCWarning(lcServiceRequests).noquote()
            << "request" << platform::logQuoted(call.M_RequestID) << "no free link control to enable group"
            << platform::logQuoted(ConnectionTable[std::size_t(group)].PDUGroup) << "; ignored";
        return;
    }
    // Stored before anything else changes, so that a group memory counts as
    // enabled always has a link control of its own.
    storeChange(context, group,
                {{&ConnectionRecord::Mode, QStringLiteral("1"), QLatin1StringView("Mode")},
                 {&ConnectionRecord::Par, address, QLatin1StringView("Par")},
                 {&ConnectionRecord::IPDonglePw, digest, QLatin1StringView("IPDonglePw")}});
    context.waitingConnection.handToLink(group);
    ConnectionRecord &rec = ConnectionTable[std::size_t(group)];
    forgetLinkState(rec);
    logChange(context, call, SystemEvent::GroupActivated, rec, "enable log row");
    const bool answered = !context.pingDongle || context.pingDongle(group);
    startGroupLink(context, group, !answered);
}

void disableGroup(ServiceContext &context, const RequestCall &call, int group)
{
    ConnectionRecord &rec = ConnectionTable[std::size_t(group)];
    // First of all, before anything can yield: the control goes back to the
    // free list and may serve another group next, so it ends the group's
    // commands (while it still names the group) and its connection now.
    if (uctlIPDongle *link = context.groupLink(group))
        link->toFreeIPDongle();
    // The halted link cannot wait for the database, so the rest of memory
    // follows it before anything can fail: a group left enabled with a
    // halted link would hold the poll cycle of every other group. A write
    // that fails leaves only the table row behind, for a while.
    rec.Mode = QStringLiteral("0");
    rec.Par.clear();
    rec.ConnStatus = QStringLiteral("0");
    rec.IPDonglePw.clear();
    forgetLinkState(rec);
    // The freed link ticks no more: were it the last of the cycle still to
    // report, the others would wait for it for good. A tick already under
    // way still reports, and the poll cycle stops it then.
    returnLinkControl(context, rec.LinkControl);
    logChange(context, call, SystemEvent::GroupDeactivated, rec, "disable log row");
    // The row cannot be taken back with the link: when its store fails, the
    // service timer stores it later, with no further request.
    const QStringList columns{QStringLiteral("Mode"), QStringLiteral("Par"), QStringLiteral("ConnStatus"),
                              QStringLiteral("IPDonglePw")};
    if (contained(lcServiceRequests, {"stored disable", "of group", rec.PDUGroup},
                  [&] { store(context, group, columns); }))
        context.waitingConnection.stored(group, columns);
    else
        context.waitingConnection.wait(group, columns);
}

// Stores a new dongle address or password digest and restarts an enabled
// group's link towards it.
void changeDongleAccess(ServiceContext &context, const RequestCall &call, int group, QString ConnectionRecord::*member,
                        const QString &value, QLatin1StringView column)
{
    ConnectionRecord &rec = ConnectionTable[std::size_t(group)];
    if (rec.*member == value || !acceptChange(call, {connectionValue(column, value)}))
        return;
    storeChange(context, group, {{member, value, column}});
    forgetLinkState(rec);
    logChange(context, call, SystemEvent::DongleAccessChanged, rec, "dongle access log row");
    if (uctlIPDongle *link = context.groupLink(group)) {
        link->toStopIPDongle();
        link->toStartIPDongle(rec.Par, IPDongleCommandPort, rec.IPDonglePw);
        // A link that has reported waits for the others: ticking now, it
        // would report from outside the cycle and be stopped for it.
        if (context.cycle.waitsForRelease(rec.LinkControl))
            link->setMainController(false);
    }
}

struct DongleSetting {
    const char *name;
    QString (uctlIPDongle::*get)() const;
    std::optional<QString> DongleConfigChange::*set;
    // The configuration block holds it as four bytes: only a dotted IPv4
    // address can be written. Name and location are cut to their fields.
    bool address;
};

const DongleSetting DongleSettings[] = {
    {"Name", &uctlIPDongle::IPDongleDeviceName, &DongleConfigChange::IPDongleDeviceName, false},
    {"Location", &uctlIPDongle::IPDongleLocation, &DongleConfigChange::IPDongleLocation, false},
    {"Mode", &uctlIPDongle::IPDongleDHCP, &DongleConfigChange::IPDongleDHCP, false},
    {"IPaddress", &uctlIPDongle::IPDongleIPaddress, &DongleConfigChange::IPDongleIPaddress, true},
    {"Subnet", &uctlIPDongle::IPDongleSubnet, &DongleConfigChange::IPDongleSubnet, true},
    {"Gateway", &uctlIPDongle::IPDongleGateway, &DongleConfigChange::IPDongleGateway, true},
};

const DongleSetting *dongleSetting(const QString &name)
{
    for (const DongleSetting &setting : DongleSettings) {
        if (name == QLatin1String(setting.name))
            return &setting;
    }
    return nullptr;
}

} // namespace

bool toSetDongleSetting(const uctlIPDongle &link, DongleConfigChange &change, const QString &name, const QString &value)
{
    const DongleSetting *setting = dongleSetting(name);
    if (!setting || (link.*setting->get)() == value)
        return false;
    change.*setting->set = value;
    return true;
}

bool storeWaitingDisables(ServiceContext &context)
{
    bool stored = true;
    for (int g = 0; g < GroupCount; ++g) {
        const QStringList columns = context.waitingConnection.columns(g);
        if (columns.isEmpty())
            continue;
        const QString &PDUGroup = ConnectionTable[std::size_t(g)].PDUGroup;
        if (contained(lcServiceRequests, {"stored disable", "of group", PDUGroup},
                      [&] { store(context, g, columns); })) {
            context.waitingConnection.stored(g, columns);
            qCInfo(lcServiceRequests).noquote()
                << "waiting disable of group" << platform::logQuoted(PDUGroup) << "stored";
        } else {
            stored = false;
        }
    }
    return stored;
}

void storeWaitingDisablesAtShutdown(ServiceContext &context)
{
    if (storeWaitingDisables(context))
        return;
    for (int g = 0; g < GroupCount; ++g) {
        const QStringList columns = context.waitingConnection.columns(g);
        if (!columns.isEmpty())
            qCWarning(lcServiceRequests).noquote()
                << "group" << platform::logQuoted(ConnectionTable[std::size_t(g)].PDUGroup)
                << "disabled but not stored: tb_Connection keeps" << columns.join(QStringLiteral(", "))
                << "from before the disable";
    }
}

void P0x009(ServiceContext &context, const RequestCall &call)
{
    const int group = readGroup(call);
    if (group < 0)
        return;
    const RequestCommand command = call.command();
    const QString mode = command.field(3);
    const ConnectionRecord &rec = ConnectionTable[std::size_t(group)];
    if (mode == rec.Mode)
        return;
    if (mode == QLatin1String("1")) {
        const QString address = command.field(4);
        const QString digest = toEncryptPassword(command.field(5));
        if (acceptChange(call,
                         {connectionValue(QStringLiteral("Par"), address),
                          connectionValue(QStringLiteral("IPDonglePw"), digest)}))
            enableGroup(context, call, group, address, digest);
    } else if (mode == QLatin1String("0") && rec.Mode == QLatin1String("1"))
        disableGroup(context, call, group);
}

void P0x010(ServiceContext &context, const RequestCall &call)
{
    const int group = readGroup(call);
    if (group >= 0)
        changeDongleAccess(context, call, group, &ConnectionRecord::Par, call.command().field(3),
                           QLatin1StringView("Par"));
}

void P0x011(ServiceContext &context, const RequestCall &call)
{
    const int group = readGroup(call);
    if (group >= 0)
        changeDongleAccess(context, call, group, &ConnectionRecord::IPDonglePw,
                           toEncryptPassword(call.command().field(3)), QLatin1StringView("IPDonglePw"));
}

void P0x012(ServiceContext &context, const RequestCall &call)
{
    const int group = readGroup(call);
    if (group < 0)
        return;
    ConnectionRecord &rec = ConnectionTable[std::size_t(group)];
    const QString value = call.command().field(3);
    // Stored and passed on as the front end sends it: only its width counts.
    if (value == rec.EnablePw
        || !acceptChange(call, {connectionValue(QStringLiteral("EnablePw"), value, ValueCharacters::Any)}))
        return;
    storeChange(context, group, {{&ConnectionRecord::EnablePw, value, QLatin1StringView("EnablePw")}});
    if (value == QLatin1String("1"))
        logChange(context, call, SystemEvent::CommandPasswordEnabled, rec, "command password log row");
    else if (value == QLatin1String("0"))
        logChange(context, call, SystemEvent::CommandPasswordDisabled, rec, "command password log row");
}

void P0x013(ServiceContext &context, const RequestCall &call)
{
    const int group = readGroup(call);
    if (group < 0)
        return;
    ConnectionRecord &rec = ConnectionTable[std::size_t(group)];
    const RequestCommand command = call.command();
    const QString newDigest = toEncryptPassword(command.field(4));
    if (toEncryptPassword(command.field(3)) != rec.CommandPw || newDigest == rec.CommandPw)
        return;
    storeChange(context, group, {{&ConnectionRecord::CommandPw, newDigest, QLatin1StringView("CommandPw")}});
    logChange(context, call, SystemEvent::CommandPasswordChanged, rec, "command password log row");
}

void P0x016(ServiceContext &context, const RequestCall &call)
{
    uctlIPDongle *link = readGroupLink(context, call);
    if (!link)
        return;
    const RequestCommand command = call.command();
    QList<std::pair<QString, QString>> settings;
    for (int f = 3; f < command.fieldCount() - 1; ++f) {
        const QString pair = command.field(f);
        const qsizetype at = pair.indexOf(RequestNameValueSeparator);
        if (at < 0)
            continue;
        settings.append({pair.left(at), pair.mid(at + 1)});
        // Checked whole before any setting changes: every value goes into the
        // dongle's configuration packets.
        if (!platform::isPrintableAscii(settings.last().second)) {
            qCWarning(lcServiceRequests).noquote()
                << "request" << platform::logQuoted(call.M_RequestID) << "code" << command.code() << "dongle setting"
                << platform::logQuoted(settings.last().first) << "holds a character outside printable ASCII; ignored";
            return;
        }
        const DongleSetting *setting = dongleSetting(settings.last().first);
        QByteArray unused;
        if (setting && setting->address && !toDottedIPv4Bytes(settings.last().second, unused)) {
            logRefusedChange(call, QStringLiteral("dongle setting ") + platform::logQuoted(settings.last().first),
                             QStringLiteral("it is no dotted IPv4 address"));
            return;
        }
    }
    DongleConfigChange change;
    bool changed = false;
    for (const auto &[name, value] : std::as_const(settings))
        changed |= toSetDongleSetting(*link, change, name, value);
    if (changed)
        link->toOperateIPDongle(uctlIPDongle::OperateWrite, change);
}

void P0x017(ServiceContext &context, const RequestCall &call)
{
    if (uctlIPDongle *link = readGroupLink(context, call))
        link->toOperateIPDongle(uctlIPDongle::OperateRestart);
}

void P0x018(ServiceContext &context, const RequestCall &call)
{
    uctlIPDongle *link = readGroupLink(context, call);
    if (!link)
        return;
    // Every value is set, whatever the dongle holds now.
    DongleConfigChange factory;
    factory.IPDongleDeviceName = QStringLiteral("PDU_Group 1");
    factory.IPDonglePassword = context.DongleFactoryPassword;
    factory.IPDongleLocation = QStringLiteral("First_PDU_Level");
    factory.IPDongleDHCP = QStringLiteral("0");
    factory.IPDongleIPaddress = QStringLiteral("192.168.0.1");
    factory.IPDongleSubnet = QStringLiteral("255.255.255.0");
    factory.IPDongleGateway = QStringLiteral("192.168.0.254");
    factory.IPDonglePort = QString::number(IPDongleCommandPort);
    link->toOperateIPDongle(uctlIPDongle::OperateWrite, factory);
}

} // namespace corvantis
