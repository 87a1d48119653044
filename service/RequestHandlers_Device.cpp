#include "service/RequestHandlers_Device.h"

#include "database/core/SchemaTables.h"
#include "database/uctlADO.h"
#include "device_link/ConnectionTable.h"
#include "device_link/DongleItems.h"
#include "device_link/IPDongleTable.h"
#include "device_link/mPDUCmd.h"
#include "device_link/uctlIPDongle.h"
#include "service/ChangeChecks.h"
#include "service/ServiceContext.h"
#include "service/ServiceLogging.h"

#include "platform/TextChecks.h"
#include "platform/TextFormats.h"

#include <QDebug>

namespace corvantis {

namespace {

const QString NoOutlet = QStringLiteral("--");

using platform::twoDigits;

// The places a device command names, each already an index.
struct DeviceTarget {
    int group = -1;
    int pdu = -1;
    int outlet = -1;
};

// Reads the group from field 2 and, as asked, the level from field 3 and the
// outlet from field 4; nullopt (and a log line) when one is out of bounds or
// not a number, so the command changes nothing.
std::optional<DeviceTarget> readTarget(const RequestCall &call, bool withLevel, bool withOutlet)
{
    const RequestCommand command = call.command();
    DeviceTarget target;
    const auto refuse = [&](const char *what, int field) {
        qCWarning(lcServiceRequests).noquote()
            << "request" << platform::logQuoted(call.M_RequestID) << "code" << command.code() << what
            << platform::logQuoted(command.field(field)) << "out of bounds or not a number; ignored";
        return std::nullopt;
    };
    const std::optional<int> group = toRequestPlace(command.field(2), RequestPlace::Group);
    if (!group)
        return refuse("group", 2);
    target.group = *group - 1;
    if (withLevel) {
        const std::optional<int> level = toRequestPlace(command.field(3), RequestPlace::Level);
        if (!level)
            return refuse("level", 3);
        target.pdu = *level - 1;
    }
    if (withOutlet) {
        const std::optional<int> outlet = toRequestPlace(command.field(4), RequestPlace::Outlet);
        if (!outlet)
            return refuse("outlet", 4);
        target.outlet = *outlet - 1;
    }
    return target;
}

// Logs a field that makes its command change nothing. The value is quoted
// with its control characters escaped, so that it cannot forge a log line.
void refuseField(const RequestCall &call, const char *what, const QString &value, const QString &why)
{
    qCWarning(lcServiceRequests).noquote()
        << "request" << platform::logQuoted(call.M_RequestID) << "code" << call.command().code() << what
        << platform::logQuoted(value) << why + QStringLiteral("; ignored");
}

// The target and the link of its group, when the fields are good and the
// group is enabled.
struct DeviceLink {
    DeviceTarget target;
    uctlIPDongle *link = nullptr;
};
std::optional<DeviceLink> readTargetLink(ServiceContext &context, const RequestCall &call, bool withLevel,
                                         bool withOutlet)
{
    const std::optional<DeviceTarget> target = readTarget(call, withLevel, withOutlet);
    if (!target)
        return std::nullopt;
    uctlIPDongle *link = context.groupLink(target->group);
    if (!link)
        return std::nullopt;
    return DeviceLink{*target, link};
}

// Queues one item on the group's link with its own tb_Process row. The row
// goes in first: a failing insert then leaves nothing queued that no row
// tracks; an item the link refuses takes its row away again, so that the
// front end does not wait for a command that never goes out. idPart builds
// the item's id part from the token.
template<typename IdPart>
void queueItem(ServiceContext &context, const RequestCall &call, uctlIPDongle &link, int group, IdPart idPart,
               const QString &commandWord, int pdu, const QString &outletField, const QString &parameter)
{
    const QString token =
        context.uc_Database.toAddProcessRow(call.M_RequestID, ConnectionTable[std::size_t(group)].PDUGroup);
    if (!link.toAddRequest(toDongleRequestItem(idPart(token).toText(), commandWord, pdu, outletField, parameter)))
        context.uc_Database.toSETRequest(token);
}

// A command of one item with the logged id form (token and user). A
// parameter that cannot go into a frame is refused by the link.
void queueLogged(ServiceContext &context, const RequestCall &call, bool withOutlet, const QString &commandWord,
                 const QString &outletField, int parameterField)
{
    const std::optional<DeviceLink> found = readTargetLink(context, call, true, withOutlet);
    if (!found)
        return;
    const DeviceTarget *target = &found->target;
    uctlIPDongle *link = found->link;
    queueItem(
        context, call, *link, target->group,
        [&](const QString &token) { return DongleRequestId::withUser(token, call.M_UserID); }, commandWord, target->pdu,
        withOutlet ? twoDigits(target->outlet) : outletField, call.command().field(parameterField));
}

// Whether the parameter passes its rule; a refusal is logged.
bool parameterAllowed(const RequestCall &call, const DeviceItemRule &rule, const QString &value)
{
    switch (rule.parameter) {
    case DeviceParameter::FrameText:
        if (platform::isPrintableAscii(value))
            return true;
        refuseField(call, rule.what, value, QStringLiteral("holds a character outside printable ASCII"));
        return false;
    case DeviceParameter::State:
        if (value == QLatin1String("0") || value == QLatin1String("1"))
            return true;
        refuseField(call, rule.what, value, QStringLiteral("is neither 0 nor 1"));
        return false;
    case DeviceParameter::Number: {
        const int width = deviceNumberWidth(rule);
        if (value.size() <= width && toStrictNumber(value, 0, 999999999))
            return true;
        refuseField(call, rule.what, value, QStringLiteral("is not a number of 1 to %1 decimal digits").arg(width));
        return false;
    }
    }
    return false;
}

void queueDeviceItem(ServiceContext &context, const RequestCall &call)
{
    const std::optional<DeviceItem> item = toDeviceItem(call);
    if (!item)
        return;
    uctlIPDongle *link = context.groupLink(item->group);
    if (!link)
        return;
    queueItem(
        context, call, *link, item->group,
        [&](const QString &token) {
            return item->logValue ? DongleRequestId::withValue(token, call.M_UserID, *item->logValue)
                                  : DongleRequestId::withUser(token, call.M_UserID);
        },
        item->commandWord, item->pdu, item->outletField, item->parameter);
}

// clang-format off
constexpr DeviceItemRule DeviceItemRules[] = {
    {"0x002", PDUCommandOf("0x11P").word, DeviceOutlet::Circuit, nullptr, 5, DeviceParameter::Number, "alarm current", "CircuitAThreshold"},
    {"0x004", PDUCommandOf("0x06P").word, DeviceOutlet::Fixed, "00", 4, DeviceParameter::FrameText, "name", nullptr},
    {"0x005", PDUCommandOf("0x09P").word, DeviceOutlet::Fixed, "--", 4, DeviceParameter::FrameText, "location", nullptr},
    {"0x008", PDUCommandOf("0x08P").word, DeviceOutlet::Outlet, nullptr, 5, DeviceParameter::State, "state", nullptr},
    {"0x047", PDUCommandOf("0x24T").word, DeviceOutlet::Fixed, "00", 4, DeviceParameter::Number, "temperature threshold", "TempThreshold"},
    {"0x048", PDUCommandOf("0x24T").word, DeviceOutlet::Fixed, "01", 4, DeviceParameter::Number, "humidity threshold", "HumidityThreshold"},
};
// clang-format on

} // namespace

std::span<const DeviceItemRule> deviceItemRules() { return DeviceItemRules; }

int deviceNumberWidth(const DeviceItemRule &rule)
{
    return rule.pduColumn ? schemaTable(QStringLiteral("tb_PDU")).columnWidth(QLatin1String(rule.pduColumn)) : 0;
}

std::optional<DeviceItem> toDeviceItem(const RequestCall &call)
{
    const RequestCommand command = call.command();
    const DeviceItemRule *rule = nullptr;
    for (const DeviceItemRule &r : DeviceItemRules) {
        if (command.code() == QLatin1String(r.code))
            rule = &r;
    }
    if (!rule)
        return std::nullopt;
    const std::optional<DeviceTarget> target = readTarget(call, true, rule->outlet == DeviceOutlet::Outlet);
    if (!target)
        return std::nullopt;
    DeviceItem item;
    item.group = target->group;
    item.pdu = target->pdu;
    item.commandWord = QLatin1String(rule->commandWord);
    switch (rule->outlet) {
    case DeviceOutlet::Fixed:
        item.outletField = QLatin1String(rule->fixedOutlet);
        break;
    case DeviceOutlet::Outlet:
        item.outletField = twoDigits(target->outlet);
        break;
    case DeviceOutlet::Circuit: {
        const std::optional<int> circuit = toStrictNumber(command.field(4), 0, 1);
        if (!circuit) {
            qCWarning(lcServiceRequests).noquote()
                << "request" << platform::logQuoted(call.M_RequestID) << "circuit"
                << platform::logQuoted(command.field(4)) << "is neither 0 nor 1; ignored";
            return std::nullopt;
        }
        item.logValue = QString::number(*circuit);
        item.outletField = QStringLiteral("0") + *item.logValue;
        break;
    }
    }
    item.parameter = command.field(rule->parameterField);
    if (!parameterAllowed(call, *rule, item.parameter))
        return std::nullopt;
    if (rule->parameter == DeviceParameter::State)
        item.logValue = item.parameter;
    return item;
}

std::optional<QString> defaultAlarmCurrent(const QString &rating)
{
    static const std::pair<const char *, const char *> Defaults[] = {
        {"200", "160"}, {"160", "130"}, {"130", "100"}, {"100", "080"}};
    for (const auto &[from, to] : Defaults) {
        if (rating == QLatin1String(from))
            return QString::fromLatin1(to);
    }
    return std::nullopt;
}

ResetRecipe toResetRecipe(const PDURecord &pdu)
{
    ResetRecipe recipe;
    recipe.commands << ResetCommand{PDUWord("0x06P"), QStringLiteral("00"), QStringLiteral("PDU_name")}
                    << ResetCommand{PDUWord("0x09P"), NoOutlet, QStringLiteral("New_location")};
    const auto circuit = [&](const QString &status, const QString &rating, const char *outletField) {
        if (status == QLatin1String("0"))
            return;
        // A rating without a default of its own is left as it is rather than
        // sent an empty or borrowed current.
        if (const std::optional<QString> current = defaultAlarmCurrent(rating))
            recipe.commands << ResetCommand{PDUWord("0x11P"), QLatin1String(outletField), *current};
        else
            qCWarning(lcServiceRequests).noquote()
                << "PDU reset: no default alarm current for the rating" << platform::logQuoted(rating);
    };
    circuit(pdu.CircuitAStatus, pdu.CircuitAMax, "00");
    circuit(pdu.CircuitBStatus, pdu.CircuitBMax, "01");
    // An outlet count that is no whole number 0 to 24 names no outlets.
    const int outlets = toStrictNumber(pdu.TotalOutletNum, 0, OutletCount).value_or(0);
    for (int o = 0; o < outlets; ++o) {
        const QString name = QStringLiteral("DeviceName_") + twoDigits(o + 1);
        const OutletRecord &outlet = pdu.Outlets[std::size_t(o)];
        if (outlet.OutletControl == QLatin1String("1"))
            recipe.commands << ResetCommand{PDUWord("0x10P"), twoDigits(o), name};
        else if (outlet.OutletName != name)
            recipe.databaseNames << std::pair{o, name};
    }
    return recipe;
}

void P0x001(ServiceContext &context, const RequestCall &call)
{
    const std::optional<DeviceLink> found = readTargetLink(context, call, false, false);
    if (!found)
        return;
    const DeviceTarget *target = &found->target;
    uctlIPDongle *link = found->link;
    for (int p = 0; p < PDUCount; ++p) {
        queueItem(
            context, call, *link, target->group, [](const QString &token) { return DongleRequestId::ofToken(token); },
            statusReadWord(target->group, p), p, NoOutlet, QStringLiteral("-"));
    }
}

void P0x002(ServiceContext &context, const RequestCall &call) { queueDeviceItem(context, call); }

void P0x003(ServiceContext &context, const RequestCall &call)
{
    if (const std::optional<DeviceLink> found = readTargetLink(context, call, false, false))
        found->link->toTerminateConnection(false);
}

void P0x004(ServiceContext &context, const RequestCall &call) { queueDeviceItem(context, call); }

void P0x005(ServiceContext &context, const RequestCall &call) { queueDeviceItem(context, call); }

void P0x006(ServiceContext &context, const RequestCall &call)
{
    const std::optional<DeviceTarget> target = readTarget(call, true, true);
    if (!target)
        return;
    OutletRecord &outlet =
        IPDongleTable[std::size_t(target->group)].PDUs[std::size_t(target->pdu)].Outlets[std::size_t(target->outlet)];
    const QString name = call.command().field(5);
    const QString table = QStringLiteral("tb_Outlet");
    const QString column = QStringLiteral("OutletName");
    if (outlet.OutletControl == QLatin1String("1")) {
        // The device keeps this name and reports it back into the column.
        // The frame pads it to 16 characters and cuts a longer one there, as
        // it does the PDU's name and location.
        if (acceptChange(call, {{table, column, name, ValueCharacters::Frame, ValueWidth::CutWhereItGoes}}))
            queueLogged(context, call, true, PDUWord("0x10P"), QString(), 5);
        return;
    }
    // The device does not hold this outlet's name: the database keeps it,
    // whether or not the group is enabled. Memory follows the row, so a
    // failing write leaves the two alike and a repeat tries again.
    if (outlet.OutletName == name || !acceptChange(call, {{table, column, name}}))
        return;
    const bool stored = context.uc_Database.toChangeMTOutletName(qint16(target->group), qint16(target->pdu),
                                                                 qint16(target->outlet), name);
    outlet.OutletName = name;
    if (stored)
        context.uc_Database.toSETSYSLog(GroupEvent::OutletNameChanged, call.M_UserID, qint16(target->group),
                                        qint16(target->pdu), qint16(target->outlet));
}

void P0x007(ServiceContext &context, const RequestCall &call)
{
    const std::optional<DeviceLink> found = readTargetLink(context, call, true, false);
    if (!found)
        return;
    const DeviceTarget *target = &found->target;
    uctlIPDongle *link = found->link;
    PDURecord &pdu = IPDongleTable[std::size_t(target->group)].PDUs[std::size_t(target->pdu)];
    const ResetRecipe recipe = toResetRecipe(pdu);
    for (const ResetCommand &c : recipe.commands) {
        queueItem(
            context, call, *link, target->group,
            [](const QString &token) { return DongleRequestId::withoutLog(token); }, c.commandWord, target->pdu,
            c.outletField, c.parameter);
    }
    for (const auto &[o, name] : recipe.databaseNames) {
        pdu.Outlets[std::size_t(o)].OutletName = name;
        context.uc_Database.toChangeMTOutletName(qint16(target->group), qint16(target->pdu), qint16(o), name);
    }
}

void P0x008(ServiceContext &context, const RequestCall &call) { queueDeviceItem(context, call); }

void P0x047(ServiceContext &context, const RequestCall &call) { queueDeviceItem(context, call); }

void P0x048(ServiceContext &context, const RequestCall &call) { queueDeviceItem(context, call); }

} // namespace corvantis
