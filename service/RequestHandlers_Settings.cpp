/*
 * Takes changed settings from requests into the log, SettingsCache, the settings row and, for
 * SNMP, the agent's control file. Constant SingleSetting records describe each setting, and most
 * handlers only pair a record with field 2 of the command. The shared changeSetting then checks
 * the value, stops if the cache already holds it, and otherwise logs, caches, stores and writes
 * the control file in that order. The backup path differs by having separate cached and column
 * forms. Mail recipients follow the same sequence in a handler of their own, because they live in
 * numbered slots.
 */
#include "service/RequestHandlers_Settings.h"

#include "database/SettingsCache.h"
#include "database/uctlADO.h"
#include "device_link/mGSini.h"
#include "platform/SNMPSettingFile.h"
#include "service/ChangeChecks.h"
#include "service/RequestCall.h"
#include "service/ServiceContext.h"
#include "service/ServiceLogging.h"
#include "platform/TextChecks.h"

namespace corvantis {

namespace {

namespace snmpsetting = platform::snmpsetting;

// What a value must be before it is taken, beyond its column's width and
// characters. Values the service only stores and passes on are any text;
// those it uses as numbers must be whole numbers within the column's reach.
enum class SettingValue { Text, Port, MailInterval };

// What goes into the agent's control file after the settings row.
enum class ControlFile { None, SNMPService, SNMPPort, SNMPCommunity };

// Everything changeSetting needs to know about one setting. The records are constants that hold no
// value themselves; the current value stays in SettingsCache and is reached through `field`.
struct SingleSetting {
    // A function returning the reference, so the cache is looked up when a request runs and not
    // while these constants are being initialised.
    QString &(*field)();
    // The setter is given the form the cache keeps, which for the backup path is not the form that
    // was checked against the column.
    bool (uctlADO::*store)(const QString &);
    // Held by reference, so the column description must outlive the record.
    const SettingColumn &column;
    SettingValue value;
    ValueCharacters characters;
    // The log row of a new value: its event (nullopt: none) and extra text.
    std::optional<SystemEvent> (*logCode)(const QString &value);
    // May be null, in which case the log row gets an empty extra text. Otherwise it is read as
    // Latin-1.
    const char *logText;
    ControlFile controlFile;
};

// Maps an on/off value to its event. Any other text yields no event, and changeSetting then takes
// an accepted value without writing a log row.
std::optional<SystemEvent> switchCode(const QString &value, SystemEvent on, SystemEvent off)
{
    if (value == QLatin1String("1"))
        return on;
    if (value == QLatin1String("0"))
        return off;
    return std::nullopt;
}

// The event of a setting whose every new value writes the same row.
template<SystemEvent event>
std::optional<SystemEvent> always(const QString &)
{
    // The event is a template argument and not a captured value, so each instantiation is a plain
    // function that fits the logCode pointer.
    return event;
}

// Why a number setting's value is not one, or an empty text.
QString numberRefusal(SettingValue kind, const QString &value)
{
    // An empty result means the value may be taken. A port of "8080" gives an empty text, while
    // "70000" lies above 65535 and gives the reason that ends up in the refusal log.
    switch (kind) {
    case SettingValue::Text:
        return QString();
    case SettingValue::Port:
        return toStrictNumber(value, 0, 65535) ? QString() : QStringLiteral("it is no whole number 0 to 65535");
    case SettingValue::MailInterval:
        // Minutes, as many as the settings column holds.
        return toStrictNumber(value, 0, 99) ? QString() : QStringLiteral("it is no whole number 0 to 99");
    }
    // Reached only for a value outside the enumeration, as each listed kind returns above.
    return QString();
}

void setControlFileKey(const ServiceContext &context, const QString &section, const QString &key, const QString &value)
{
    // Without a configured file path the control file step is skipped silently; the cache and the
    // settings row have been written by then.
    if (context.SNMPSettingFile.isEmpty())
        return;
    // A result of 0 counts as failure. It is only logged, so the caller goes on to its next key
    // and the setting itself stays changed.
    if (toSetINI(section, key, value, context.SNMPSettingFile) == 0)
        qCWarning(lcServiceRequests) << "could not write" << qPrintable(key) << "into" << context.SNMPSettingFile;
}

// Runs as the last step of changeSetting, because one of its cases reads the new state back from
// the cache.
void writeControlFile(const ServiceContext &context, ControlFile what, const QString &value)
{
    switch (what) {
    case ControlFile::None:
        return;
    case ControlFile::SNMPService:
        setControlFileKey(context, snmpsetting::Application::Section, snmpsetting::Application::Service, value);
        // Derived from the cache and not from `value`, so the cache must already hold the new
        // state. Enabling with "1" writes "1" to Service and "10" to AutoService; disabling with
        // "0" writes "0" to both.
        setControlFileKey(context, snmpsetting::Application::Section, snmpsetting::Application::AutoService,
                          SettingsCache.SNMPConfiguration.Enable == QLatin1String("1") ? QStringLiteral("10")
                                                                                       : QStringLiteral("0"));
        return;
    case ControlFile::SNMPPort:
        // Service "0" stops the agent's listener; the SNMP timer writes it
        // again from the enable setting, and the agent restarts with the
        // new port or community.
        setControlFileKey(context, snmpsetting::Settings::Section, snmpsetting::Settings::Port, value);
        // Written after the port, so that the new number is already in the file when the listener
        // is told to stop. The community case below keeps the same order.
        setControlFileKey(context, snmpsetting::Application::Section, snmpsetting::Application::Service,
                          QStringLiteral("0"));
        return;
    case ControlFile::SNMPCommunity:
        setControlFileKey(context, snmpsetting::Settings::Section, snmpsetting::Settings::Community, value);
        setControlFileKey(context, snmpsetting::Application::Section, snmpsetting::Application::Service,
                          QStringLiteral("0"));
        return;
    }
}

// `stored` is the value in the form its column keeps, when that differs
// from the form the cache keeps.
void changeSetting(ServiceContext &context, const RequestCall &call, const SingleSetting &setting, const QString &value,
                   const QString &stored)
{
    // Only describes the candidate for the column, using the form the column keeps; acceptChange
    // below decides on it. The number test that follows looks at `value` instead, and the two
    // texts differ only for the backup path.
    const NewValue checked = newSettingValue(setting.column, stored, setting.characters);
    const QString notANumber = numberRefusal(setting.value, value);
    // Tested before acceptChange, so a bad number is refused with its own reason, logged under the
    // table and column name, and nothing has been changed yet.
    if (!notANumber.isEmpty()) {
        logRefusedChange(call, checked.table + QLatin1Char('.') + checked.column, notANumber);
        return;
    }
    if (!acceptChange(call, {checked}))
        return;
    // A reference into SettingsCache: the assignment to it further down is what updates the cache.
    QString &held = setting.field();
    // The comparison comes after the checks, so an unfit value is refused before it is ever
    // compared. An unchanged value ends here without a log row, a store or a control file write,
    // which also means that sending the same SNMP port again does not stop the agent's listener.
    if (value == held)
        return;
    uctlADO &db = context.uc_Database;
    if (const std::optional<SystemEvent> event = setting.logCode(value))
        db.toSETOverallSYSLog(*event, call.M_UserID,
                              setting.logText ? QString::fromLatin1(setting.logText) : QString());
    // Must stay ahead of writeControlFile, which reads the SNMP enable state from the cache.
    held = value;
    (db.*setting.store)(value);
    writeControlFile(context, setting.controlFile, value);
}

// For settings whose column and cache keep the same text.
void changeSetting(ServiceContext &context, const RequestCall &call, const SingleSetting &setting, const QString &value)
{
    changeSetting(context, call, setting, value, value);
}

namespace columns = settingColumns;
constexpr ValueCharacters Line = ValueCharacters::Line;

// clang-format off
const SingleSetting BackupEnable{
    [] () -> QString & { return SettingsCache.BackupSetting.Enable; }, &uctlADO::toChangeBackupSettingEnable,
    columns::BackupEnable, SettingValue::Text, Line,
    [](const QString &v) { return switchCode(v, SystemEvent::BackupEnabled, SystemEvent::BackupDisabled); }, nullptr,
    ControlFile::None};
// Used only through P0x022, which passes a separate text for the column check. The log row carries
// no extra text, so it does not show the new path.
const SingleSetting BackupPath{
    [] () -> QString & { return SettingsCache.BackupSetting.LogPath; }, &uctlADO::toChangeBackupSettingPath,
    columns::BackupPath, SettingValue::Text, Line, always<SystemEvent::BackupPathChanged>, nullptr,
    ControlFile::None};
// The refresh and scan rates are checked as text, not as numbers, and each accepted change writes
// the same event whatever the value is.
const SingleSetting AutoRefresh{
    [] () -> QString & { return SettingsCache.SystemSetup.AutoRefresh; },
    &uctlADO::toChangeSystemSettingAutoRefresh, columns::AutoRefresh, SettingValue::Text, Line,
    always<SystemEvent::RefreshRateChanged>, nullptr, ControlFile::None};
const SingleSetting AutoScan{
    [] () -> QString & { return SettingsCache.SystemSetup.AutoScan; }, &uctlADO::toChangeSystemSettingAutoScan,
    columns::AutoScan, SettingValue::Text, Line, always<SystemEvent::ScanRateChanged>, nullptr,
    ControlFile::None};
// The only record whose control file step copies the setting's own state into the Service key; the
// port and community records write "0" there.
const SingleSetting SNMPEnable{
    [] () -> QString & { return SettingsCache.SNMPConfiguration.Enable; }, &uctlADO::toChangeSNMPEnable,
    columns::SNMPEnable, SettingValue::Text, Line,
    [](const QString &v) { return switchCode(v, SystemEvent::SNMPEnabled, SystemEvent::SNMPDisabled); }, nullptr,
    ControlFile::SNMPService};
// Port and community share one event, so the extra text is what tells their log rows apart.
const SingleSetting SNMPPort{
    [] () -> QString & { return SettingsCache.SNMPConfiguration.Port; }, &uctlADO::toChangeSNMPPort,
    columns::SNMPPort, SettingValue::Port, Line, always<SystemEvent::SNMPServerChanged>, "Port",
    ControlFile::SNMPPort};
const SingleSetting SNMPCommunity{
    [] () -> QString & { return SettingsCache.SNMPConfiguration.CommunityString; },
    &uctlADO::toChangeSNMPCommunityString, columns::SNMPCommunity, SettingValue::Text, Line,
    always<SystemEvent::SNMPServerChanged>, "Community String", ControlFile::SNMPCommunity};
// The switch for alarm mail: it logs the alarm events, not MailServerChanged as the other mail
// settings do.
const SingleSetting SMTPEnable{
    [] () -> QString & { return SettingsCache.SMTPConfiguration.Enable; }, &uctlADO::toChangeSMTPEnable,
    columns::SMTPEnable, SettingValue::Text, Line,
    [](const QString &v) { return switchCode(v, SystemEvent::AlarmEnabled, SystemEvent::AlarmDisabled); }, nullptr,
    ControlFile::None};
const SingleSetting TempUnit{
    [] () -> QString & { return SettingsCache.SystemSetup.TempUnit; }, &uctlADO::toChangeSystemSettingTempUnit,
    columns::TempUnit, SettingValue::Text, Line,
    [](const QString &v) -> std::optional<SystemEvent> {
        // Only "0" counts as Celsius; any other accepted text is logged as Fahrenheit. Unlike the
        // on/off switches, a changed unit therefore always gets a log row.
        return v == QLatin1String("0") ? SystemEvent::TempUnitCelsius : SystemEvent::TempUnitFahrenheit;
    },
    nullptr, ControlFile::None};

// Fixes what the mail server settings share: a field of SMTPConfiguration, the MailServerChanged
// event and no control file. TEXT is the part of the log row that says which of them changed.
#define MAIL_SERVER_SETTING(NAME, FIELD, STORE, COLUMN, VALUE, CHARACTERS, TEXT)                                   \
    const SingleSetting NAME{[]() -> QString & { return SettingsCache.SMTPConfiguration.FIELD; }, &uctlADO::STORE, \
                             columns::COLUMN, VALUE, CHARACTERS, always<SystemEvent::MailServerChanged>, TEXT,      \
                             ControlFile::None};
// Expands to a record that reads SMTPConfiguration.SMTPSer, stores through toChangeSMTPServer and
// is checked against columns::SMTPServer. The names of field, setter and column differ in places,
// so a new line must give each of them separately.
MAIL_SERVER_SETTING(SMTPSer, SMTPSer, toChangeSMTPServer, SMTPServer, SettingValue::Text, Line, "SMTP server")
MAIL_SERVER_SETTING(SMTPPort, SMTPPort, toChangeSMTPPort, SMTPPort, SettingValue::Port, Line, "SMTP port")
MAIL_SERVER_SETTING(POP3Ser, POP3Ser, toChangePOP3Server, POP3Server, SettingValue::Text, Line, "POP3 server")
// The service never uses the POP3 port: stored as given.
MAIL_SERVER_SETTING(POP3Port, POP3Port, toChangePOP3Port, POP3Port, SettingValue::Text, Line, "POP3 port")
MAIL_SERVER_SETTING(UserEmail, UserEmail, toChangeSMTPUserEmail, SMTPUserEmail, SettingValue::Text,
                    ValueCharacters::MailAddress, "User email")
MAIL_SERVER_SETTING(UserName, UserName, toChangeSMTPUserName, SMTPUserName, SettingValue::Text, Line, "User name")
// The log row names the setting, never the password.
MAIL_SERVER_SETTING(UserPassword, UserPassword, toChangeSMTPUserPassword, SMTPUserPassword, SettingValue::Text, Line,
                    "User password")
MAIL_SERVER_SETTING(Interval, Interval, toChangeSMTPInterval, SMTPInterval, SettingValue::MailInterval, Line,
                    "Interval")
#undef MAIL_SERVER_SETTING
// clang-format on

void changeFromField2(ServiceContext &context, const RequestCall &call, const SingleSetting &setting)
{
    changeSetting(context, call, setting, call.command().field(2));
}

} // namespace

void P0x021(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, BackupEnable); }

void P0x022(ServiceContext &context, const RequestCall &call)
{
    // Compared and cached with doubled backslashes, the form the setter
    // takes; after a start the cache holds single ones, so the first such
    // request always counts as a change.
    const QString stored = call.command().field(2);
    // Two forms travel on from here. For D:\logs, `stored` stays as sent and is checked against
    // the column, while `path` becomes D:\\logs and is compared, cached and handed to the setter.
    // Checking the doubled form would count each backslash twice against the column's width.
    QString path = stored;
    path.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    changeSetting(context, call, BackupPath, path, stored);
}

void P0x023(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, AutoRefresh); }
void P0x024(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, AutoScan); }
void P0x025(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, SNMPEnable); }
void P0x026(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, SNMPPort); }
void P0x027(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, SNMPCommunity); }
void P0x028(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, SMTPEnable); }
void P0x029(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, SMTPSer); }
void P0x030(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, SMTPPort); }
void P0x031(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, POP3Ser); }
void P0x032(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, POP3Port); }
void P0x033(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, UserEmail); }
void P0x034(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, UserName); }
void P0x035(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, UserPassword); }
void P0x036(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, Interval); }
void P0x045(ServiceContext &context, const RequestCall &call) { changeFromField2(context, call, TempUnit); }

// Does not use changeSetting, since the value belongs to one of several slots and a single change
// can call for two log rows.
void P0x038(ServiceContext &context, const RequestCall &call)
{
    const RequestCommand command = call.command();
    const std::optional<int> slot = toRequestPlace(command.field(2), RequestPlace::Recipient);
    const QString address = command.field(3);
    if (!slot) {
        qCWarning(lcServiceRequests).noquote()
            << "request" << platform::logQuoted(call.M_RequestID) << "names no recipient slot; nothing changed";
        return;
    }
    // One column description serves all slots, and the check comes before the comparison, as in
    // changeSetting.
    if (!acceptChange(call, {newSettingValue(settingColumns::MailRecipient, address, ValueCharacters::MailAddress)}))
        return;
    // Requests count slots from 1, the cache and the setter from 0: slot 3 becomes index 2 in
    // both.
    const int index = *slot - 1;
    MailRecipientRecord &entry = SettingsCache.MailRecipient[std::size_t(index)];
    if (address == entry.EmailAddress)
        return;
    uctlADO &db = context.uc_Database;
    // Must run before the entry is overwritten, as it logs the old address. Replacing an address
    // writes the deletion and then the addition, filling an empty slot writes only the addition,
    // and emptying a slot writes only the deletion.
    if (!entry.EmailAddress.isEmpty())
        db.toSETOverallSYSLog(SystemEvent::RecipientDeleted, call.M_UserID, entry.EmailAddress);
    if (!address.isEmpty())
        db.toSETOverallSYSLog(SystemEvent::RecipientAdded, call.M_UserID, address);
    entry.EmailAddress = address;
    // The settings table holds rows for slots 1 to 9 only: slot 10 has no
    // Idx, matches no row and lives in memory until the next start.
    db.toChangeSMTPRecipient(qint16(index), address);
}

} // namespace corvantis
