/*
 * Turns an event number and the caller's values into the event name and description of a log
 * entry. The number is the position of a row in one of two constant tables, and the row's
 * description is a template that expand fills from the group event's subject or from the extra
 * text. groupEventUse reads the same templates to tell which records a group event needs, so a
 * changed template changes that answer too. No state is kept between calls, and a number outside
 * its table ends as nullopt before any text is built.
 */
#include "database/LogEventCodes.h"

#include <iterator>

namespace corvantis {

namespace {

struct EventRow {
    const char *event;
    // Placeholders: {L} DeviceLevel, {O} OutletID, {G} PDUGroup,
    // {C} "Circuit A"/"Circuit B", {S} "off"/"on", {X} the extra text.
    const char *description;
};

// One row for each GroupEvent, in its order. The current alarm stands under
// "PDU configuration" and the sensor alarms under "Sensor configuration": the
// web front end filters on these texts.
constexpr EventRow GroupEvents[] = {
    {"PDU configuration", "Change alarm amp. - PDU Level {L} - {C}"},
    {"PDU configuration", "Change PDU name - PDU Level {L}"},
    {"PDU configuration", "Change PDU location - PDU Level {L}"},
    {"PDU configuration", "Switch outlet {S} - PDU Level {L} - Outlet {O}"},
    {"PDU configuration", "Change outlet name - PDU Level {L} - Outlet {O}"},
    {"PDU configuration", "Amp. alarm - PDU Level {L} - {C}"},
    {"PDU connection", "Disconnection - PDU Level {L}"},
    {"PDU connection", "Reconnection - PDU Level {L}"},
    {"IP dongle connection", "Disconnection - IP dongle group {G}"},
    {"IP dongle connection", "Reconnection - IP dongle group {G}"},
    {"Sensor configuration", "Change temp. alarm - PDU Level {L}"},
    {"Sensor configuration", "Change humid. alarm - PDU Level {L}"},
    {"Sensor configuration", "Activate TH sensor - PDU Level {L}"},
    {"Sensor configuration", "Deactivate TH sensor - PDU Level {L}"},
    {"Sensor connection", "Disconnection - PDU Level {L}"},
    {"Sensor connection", "Reconnection - PDU Level {L}"},
    {"Sensor configuration", "Temp. alarm - PDU Level {L}"},
    {"Sensor configuration", "Humid. alarm - PDU Level {L}"},
};
// Stops a missing or surplus row at compile time, but not two rows in swapped order: each row must
// stand at its enumerator's value, as AmpAlarm = 5 stands at the sixth row.
static_assert(std::size(GroupEvents) == GroupEventCount, "one text row for each GroupEvent");

// One row for each SystemEvent, in its order.
constexpr EventRow SystemEvents[] = {
    {"User", "Add operator - {X}"},
    {"User", "Delete operator - {X}"},
    {"User", "Change user login password - {X}"},
    {"Setup", "Activate IP dongle group {X}"},
    {"Setup", "Deactivate IP dongle group {X}"},
    {"Setup", "Change IP dongle {X} address or password"},
    {"Setup", "Enable IP dongle group {X} command password"},
    {"Setup", "Disable IP dongle group {X} command password"},
    {"Setup", "Change IP dongle group {X} command password"},
    {"Alarm", "Enable alarm"},
    {"Alarm", "Disable alarm"},
    {"Alarm", "Change alarm email server setting - {X}"},
    {"Alarm", "Add alarm mail recipient - {X}"},
    {"Alarm", "Delete alarm mail recipient - {X}"},
    {"Scan", "Change scan mode time rate"},
    {"Refresh", "Change refresh mode time rate"},
    {"Backup", "Enable daily backup"},
    {"Backup", "Disable daily backup"},
    {"Backup", "Change backup path"},
    {"SNMP", "Enable SNMP"},
    {"SNMP", "Disable SNMP"},
    {"SNMP", "Change SNMP server setting - {X}"},
    {"User", "Add administrator - {X}"},
    {"User", "Delete administrator - {X}"},
    {"Temp.", "Change temp. unit - Celsius"},
    {"Temp.", "Change temp. unit - Fahrenheit"},
};
static_assert(std::size(SystemEvents) == SystemEventCount, "one text row for each SystemEvent");

// N is deduced from the array, so the bound follows the table. The result points into constant
// static data and stays valid for the whole run.
template<typename Event, std::size_t N>
const EventRow *rowOf(const EventRow (&rows)[N], Event event)
{
    const int code = int(event);
    // An enum class can hold any value of its underlying qint16, so a cast number can arrive here:
    // for the group table, 18 and -1 both give nullptr.
    return code >= 0 && code < int(N) ? &rows[std::size_t(code)] : nullptr;
}

// Replaces each "{P}" of the template in one pass, so a value that itself
// holds a placeholder is written as it stands.
template<typename Lookup>
QString expand(const char *templateText, Lookup value)
{
    const QString text = QString::fromLatin1(templateText);
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A placeholder is exactly one character between braces. The size test keeps the
        // look-ahead inside the text, and a brace that opens no placeholder is copied like any
        // other character.
        if (text.at(i) == QLatin1Char('{') && i + 2 < text.size() && text.at(i + 2) == QLatin1Char('}')) {
            out += value(text.at(i + 1).toLatin1());
            // With the loop's own increment this passes all three characters: a "{" at position 10
            // resumes at 13.
            i += 2;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

bool names(const EventRow &row, const char *placeholder)
{
    return QString::fromLatin1(row.description).contains(QLatin1String(placeholder));
}

// User "admin" and "Enable alarm" give "[ admin ] : Enable alarm"; with an empty user ID the
// description stands without a prefix.
QString withUser(const QString &userID, const QString &description)
{
    if (userID.isEmpty())
        return description;
    return QStringLiteral("[ ") + userID + QStringLiteral(" ] : ") + description;
}

// Compares text, not numbers: anything but exactly "0" or "1", such as "01", gives an empty string
// and the description is still written, without that word.
QString pick(const QString &exData, const char *ifZero, const char *ifOne)
{
    if (exData == QLatin1String("0"))
        return QString::fromLatin1(ifZero);
    if (exData == QLatin1String("1"))
        return QString::fromLatin1(ifOne);
    return {};
}

} // namespace

std::optional<GroupEventUse> groupEventUse(GroupEvent event)
{
    const EventRow *row = rowOf(GroupEvents, event);
    if (!row)
        return std::nullopt;
    GroupEventUse use;
    use.outlet = names(*row, "{O}");
    // Both templates that name {O} also name {L}; deriving pdu from outlet keeps the pair together
    // even for a template that names the outlet alone. The dongle events name only {G} and leave
    // both flags false.
    use.pdu = use.outlet || names(*row, "{L}");
    return use;
}

std::optional<LogEventText> groupEventText(GroupEvent event, const QString &userID, const GroupEventSubject &subject)
{
    const EventRow *row = rowOf(GroupEvents, event);
    if (!row)
        return std::nullopt;
    // OutletSwitched with level "02", outlet "05" and exData "1" becomes "Switch outlet on - PDU
    // Level 02 - Outlet 05".
    const QString description = expand(row->description, [&](char placeholder) -> QString {
        switch (placeholder) {
        case 'L':
            return subject.level;
        case 'O':
            return subject.outlet;
        case 'G':
            return subject.group;
        case 'C':
            return pick(subject.exData, "Circuit A", "Circuit B");
        case 'S':
            return pick(subject.exData, "off", "on");
        default:
            return {};
        }
    });
    // The user prefix is added after the expansion, so braces in a user ID are never taken for a
    // placeholder.
    return LogEventText{QString::fromLatin1(row->event), withUser(userID, description)};
}

std::optional<LogEventText> systemEventText(SystemEvent event, const QString &userID, const QString &exData)
{
    const EventRow *row = rowOf(SystemEvents, event);
    if (!row)
        return std::nullopt;
    // For a template without {X}, such as that of AlarmEnabled, the lambda is never called and
    // exData is dropped.
    const QString description =
        expand(row->description, [&](char placeholder) { return placeholder == 'X' ? exData : QString(); });
    return LogEventText{QString::fromLatin1(row->event), withUser(userID, description)};
}

} // namespace corvantis
