#include "service/RequestHandlers_Settings.h"

#include "database/SettingsCache.h"
#include "database/uctlADO.h"
#include "device_link/mGSini.h"
#include "service/RequestCodes.h"
#include "service/ServiceContext.h"
#include "service/ServiceLogging.h"

namespace corvantis {

namespace {

// SystemEventCode numbers of the settings.
constexpr qint16 AlarmEnabled = 9;
constexpr qint16 AlarmDisabled = 10;
constexpr qint16 MailServerChanged = 11;
constexpr qint16 RecipientAdded = 12;
constexpr qint16 RecipientDeleted = 13;
constexpr qint16 ScanRateChanged = 14;
constexpr qint16 RefreshRateChanged = 15;
constexpr qint16 BackupEnabled = 16;
constexpr qint16 BackupDisabled = 17;
constexpr qint16 BackupPathChanged = 18;
constexpr qint16 SNMPEnabled = 19;
constexpr qint16 SNMPDisabled = 20;
constexpr qint16 SNMPServerChanged = 21;
constexpr qint16 UnitCelsius = 24;
constexpr qint16 UnitFahrenheit = 25;
constexpr qint16 NoLogRow = -1;

// What a value must be before it is taken. Values the service only stores
// and passes on are any single-line text; those it uses as numbers must be
// whole numbers within the column's reach.
enum class SettingValue { Text, Port, MailInterval };

// What goes into the agent's control file after the settings row.
enum class ControlFile { None, SNMPService, SNMPPort, SNMPCommunity };

struct SingleSetting {
    QString &(*field)();
    bool (uctlADO::*store)(const QString &);
    SettingValue value;
    // The log row of a new value: its SystemEventCode (NoLogRow: none) and
    // extra text.
    qint16 (*logCode)(const QString &value);
    const char *logText;
    ControlFile controlFile;
};

qint16 switchCode(const QString &value, qint16 on, qint16 off)
{
    if (value == QLatin1String("1"))
        return on;
    if (value == QLatin1String("0"))
        return off;
    return NoLogRow;
}

bool acceptable(const SingleSetting &setting, const QString &value)
{
    if (!isSingleLineText(value))
        return false;
    switch (setting.value) {
    case SettingValue::Text:
        return true;
    case SettingValue::Port:
        return toStrictNumber(value, 0, 65535).has_value();
    case SettingValue::MailInterval:
        // Minutes, as many as the settings column holds.
        return toStrictNumber(value, 0, 99).has_value();
    }
    return false;
}

void setControlFileKey(const ServiceContext &context, const char *section, const char *key, const QString &value)
{
    if (context.SNMPSettingFile.isEmpty())
        return;
    if (toSetINI(QLatin1String(section), QLatin1String(key), value, context.SNMPSettingFile) == 0)
        qCWarning(lcServiceRequests) << "could not write" << key << "into" << context.SNMPSettingFile;
}

void writeControlFile(const ServiceContext &context, ControlFile what, const QString &value)
{
    switch (what) {
    case ControlFile::None:
        return;
    case ControlFile::SNMPService:
        setControlFileKey(context, SNMPApplicationSection, "Service", value);
        setControlFileKey(context, SNMPApplicationSection, "AutoService",
                          SettingsCache.SNMPConfiguration.Enable == QLatin1String("1") ? QStringLiteral("10")
                                                                                       : QStringLiteral("0"));
        return;
    case ControlFile::SNMPPort:
        // Service "0" stops the agent's listener; the SNMP timer writes it
        // again from the enable setting, and the agent restarts with the
        // new port or community.
        setControlFileKey(context, SNMPSettingsSection, "Port", value);
        setControlFileKey(context, SNMPApplicationSection, "Service", QStringLiteral("0"));
        return;
    case ControlFile::SNMPCommunity:
        setControlFileKey(context, SNMPSettingsSection, "Community", value);
        setControlFileKey(context, SNMPApplicationSection, "Service", QStringLiteral("0"));
        return;
    }
}

void changeSetting(ServiceContext &context, const RequestCall &call, const SingleSetting &setting, const QString &value)
{
    if (!acceptable(setting, value)) {
        qCWarning(lcServiceRequests) << "request" << call.M_RequestID << "carries an unfit value for"
                                     << call.command().code() << "; nothing changed";
        return;
    }
    QString &held = setting.field();
    if (value == held)
        return;
    uctlADO &db = context.uc_Database;
    const qint16 code = setting.logCode(value);
    if (code != NoLogRow)
        db.toSETOverallSYSLog(code, call.M_UserID, setting.logText ? QString::fromLatin1(setting.logText) : QString());
    held = value;
    (db.*setting.store)(value);
    writeControlFile(context, setting.controlFile, value);
}

// clang-format off
const SingleSetting BackupEnable{
    [] () -> QString & { return SettingsCache.BackupSetting.Enable; }, &uctlADO::toChangeBackupSettingEnable,
    SettingValue::Text, [](const QString &v) { return switchCode(v, BackupEnabled, BackupDisabled); }, nullptr,
    ControlFile::None};
const SingleSetting BackupPath{
    [] () -> QString & { return SettingsCache.BackupSetting.LogPath; }, &uctlADO::toChangeBackupSettingPath,
    SettingValue::Text, [](const QString &) { return BackupPathChanged; }, nullptr, ControlFile::None};
const SingleSetting AutoRefresh{
    [] () -> QString & { return SettingsCache.SystemSetup.AutoRefresh; },
    &uctlADO::toChangeSystemSettingAutoRefresh, SettingValue::Text,
    [](const QString &) { return RefreshRateChanged; }, nullptr, ControlFile::None};
const SingleSetting AutoScan{
    [] () -> QString & { return SettingsCache.SystemSetup.AutoScan; }, &uctlADO::toChangeSystemSettingAutoScan,
    SettingValue::Text, [](const QString &) { return ScanRateChanged; }, nullptr, ControlFile::None};
const SingleSetting SNMPEnable{
    [] () -> QString & { return SettingsCache.SNMPConfiguration.Enable; }, &uctlADO::toChangeSNMPEnable,
    SettingValue::Text, [](const QString &v) { return switchCode(v, SNMPEnabled, SNMPDisabled); }, nullptr,
    ControlFile::SNMPService};
const SingleSetting SNMPPort{
    [] () -> QString & { return SettingsCache.SNMPConfiguration.Port; }, &uctlADO::toChangeSNMPPort,
    SettingValue::Port, [](const QString &) { return SNMPServerChanged; }, "Port", ControlFile::SNMPPort};
const SingleSetting SNMPCommunity{
    [] () -> QString & { return SettingsCache.SNMPConfiguration.CommunityString; },
    &uctlADO::toChangeSNMPCommunityString, SettingValue::Text, [](const QString &) { return SNMPServerChanged; },
    "Community String", ControlFile::SNMPCommunity};
const SingleSetting SMTPEnable{
    [] () -> QString & { return SettingsCache.SMTPConfiguration.Enable; }, &uctlADO::toChangeSMTPEnable,
    SettingValue::Text, [](const QString &v) { return switchCode(v, AlarmEnabled, AlarmDisabled); }, nullptr,
    ControlFile::None};
const SingleSetting TempUnit{
    [] () -> QString & { return SettingsCache.SystemSetup.TempUnit; }, &uctlADO::toChangeSystemSettingTempUnit,
    SettingValue::Text,
    [](const QString &v) { return v == QLatin1String("0") ? UnitCelsius : UnitFahrenheit; }, nullptr,
    ControlFile::None};

qint16 mailServerCode(const QString &) { return MailServerChanged; }
#define MAIL_SERVER_SETTING(NAME, FIELD, STORE, VALUE, TEXT)                                                     \
    const SingleSetting NAME{[]() -> QString & { return SettingsCache.SMTPConfiguration.FIELD; }, &uctlADO::STORE, \
                             VALUE, mailServerCode, TEXT, ControlFile::None};
MAIL_SERVER_SETTING(SMTPSer, SMTPSer, toChangeSMTPServer, SettingValue::Text, "SMTP server")
MAIL_SERVER_SETTING(SMTPPort, SMTPPort, toChangeSMTPPort, SettingValue::Port, "SMTP port")
MAIL_SERVER_SETTING(POP3Ser, POP3Ser, toChangePOP3Server, SettingValue::Text, "POP3 server")
MAIL_SERVER_SETTING(POP3Port, POP3Port, toChangePOP3Port, SettingValue::Port, "POP3 port")
MAIL_SERVER_SETTING(UserEmail, UserEmail, toChangeSMTPUserEmail, SettingValue::Text, "User email")
MAIL_SERVER_SETTING(UserName, UserName, toChangeSMTPUserName, SettingValue::Text, "User name")
// The log row names the setting, never the password.
MAIL_SERVER_SETTING(UserPassword, UserPassword, toChangeSMTPUserPassword, SettingValue::Text, "User password")
MAIL_SERVER_SETTING(Interval, Interval, toChangeSMTPInterval, SettingValue::MailInterval, "Interval")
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
    QString path = call.command().field(2);
    path.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    changeSetting(context, call, BackupPath, path);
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

void P0x038(ServiceContext &context, const RequestCall &call)
{
    const RequestCommand command = call.command();
    const std::optional<int> slot = toRequestPlace(command.field(2), RequestPlace::Recipient);
    const QString address = command.field(3);
    if (!slot || !isSingleLineText(address)) {
        qCWarning(lcServiceRequests) << "request" << call.M_RequestID << "names no recipient slot or an unfit address;"
                                     << "nothing changed";
        return;
    }
    const int index = *slot - 1;
    MailRecipientRecord &entry = SettingsCache.MailRecipient[std::size_t(index)];
    if (address == entry.EmailAddress)
        return;
    uctlADO &db = context.uc_Database;
    if (!entry.EmailAddress.isEmpty())
        db.toSETOverallSYSLog(RecipientDeleted, call.M_UserID, entry.EmailAddress);
    if (!address.isEmpty())
        db.toSETOverallSYSLog(RecipientAdded, call.M_UserID, address);
    entry.EmailAddress = address;
    // The settings table holds rows for slots 1 to 9 only: slot 10 has no
    // Idx, matches no row and lives in memory until the next start.
    db.toChangeSMTPRecipient(qint16(index), address);
}

} // namespace corvantis
