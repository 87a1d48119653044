#pragma once

#include <QString>

#include <array>

// The in-memory copy of the settings rows, shared by the whole process. The
// data access control fills it once at start-up (toGETBackupSetting ...
// toGETLogPastLog) and never reads the rows again; from then on the settings
// request handlers keep it current: they compare a requested value with it,
// store a changed value here and only then call the matching toChange...
// setter, which never touches the cache itself. Readers take single fields:
// the mail control its server, port and sender, the monitoring service its
// switches, mail interval and recipients, the log exports the backup folder
// (through backupFolder()) and the system log's past-log range.
//
// One thread, no locking. Every field is text exactly as its column holds it;
// every field starts empty, and an empty field is what a reader sees when the
// row was missing or its load failed (an empty switch counts as off).

namespace corvantis {

inline constexpr int MailRecipientCount = 10;

// One slot of the alarm-mail recipients (entry = the row's position in Idx
// order, not a number taken from Idx).
struct MailRecipientRecord {
    QString Idx; // the row's key as stored ("01".."09"); the key of toChangeSMTPRecipient
    QString EmailAddress; // empty when the slot holds no recipient

    bool operator==(const MailRecipientRecord &) const = default;
};

struct SettingsCacheRecord {
    // tb_SNMPConfiguration, row "SystemCore"
    struct SNMPConfigurationFields {
        QString Enable; // "1" the SNMP agent serves, "0" not
        QString IPAddress; // the PC's own address, written at every start before the load
        QString Port; // SNMP listening port
        QString CommunityString;
        QString MibPath;

        bool operator==(const SNMPConfigurationFields &) const = default;
    } SNMPConfiguration;

    // tb_BackupSetting, row "SystemCore"
    struct BackupSettingFields {
        QString Enable; // "1": the backup timer exports one past day per run
        // Single backslashes after the load, doubled once the backup-path
        // handler has stored a new path; read it through backupFolder().
        QString LogPath;

        bool operator==(const BackupSettingFields &) const = default;
    } BackupSetting;

    // tb_SystemSetup, column Value of the rows "AutoRefresh", "AutoScan", "TempUnit"
    struct SystemSetupFields {
        QString AutoRefresh;
        QString AutoScan;
        QString TempUnit; // "0" Celsius, anything else Fahrenheit

        bool operator==(const SystemSetupFields &) const = default;
    } SystemSetup;

    // tb_SMTPConfiguration, row "SystemCore"
    struct SMTPConfigurationFields {
        QString Enable; // alarm mails are composed only while this is "1"
        QString SMTPSer;
        QString SMTPPort;
        QString POP3Ser;
        QString POP3Port;
        QString UserEmail; // sender address
        QString UserName; // sender display name
        QString UserPassword; // stored as typed
        QString Interval; // minutes between alarm mails of one alarm

        bool operator==(const SMTPConfigurationFields &) const = default;
    } SMTPConfiguration;

    // tb_MailRecipient, every row in Idx order; with the nine default rows
    // entry 9 stays empty.
    std::array<MailRecipientRecord, MailRecipientCount> MailRecipient;

    // tb_SYSLogPastLog, row "SystemCore": the system log's past-log range
    struct SYSLogPastLogFields {
        QString fromYear;
        QString fromMonth;
        QString fromDate;
        QString toYear;
        QString toMonth;
        QString toDate;

        bool operator==(const SYSLogPastLogFields &) const = default;
    } SYSLogPastLog;

    bool operator==(const SettingsCacheRecord &) const = default;
};

// The process-wide cache. Filled by the data access control's start-up
// loaders (toGETBackupSetting ... toGETSMTPRecipient, toGETLogPastLog); the
// service's request handlers store a changed value here before the setter
// writes it. Read by the setters keyed by it, the daily export and past-log
// reload (backup folder, system-log period) and the mail control (SMTP
// settings at each send). One event loop, no lock.
extern SettingsCacheRecord SettingsCache;

// The path with every doubled backslash made single. The backup folder is
// cached in either form (see BackupSetting.LogPath); both name one folder.
QString withSingleBackslashes(const QString &path);

// SettingsCache.BackupSetting.LogPath in the form to use as a folder.
QString backupFolder();

// False for a text holding CR or LF. Settings that end up in an INI file, an
// SMTP dialogue or a file path must be single-line texts: the setters of
// those settings refuse anything else with DatabaseError. The request
// handlers check a new value whole (service/ChangeChecks.h) before any of
// its effects, so the refusal here is the last guard, never the first.
bool isSingleLineText(const QString &text);

} // namespace corvantis
