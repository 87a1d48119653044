#pragma once

// The column of each single setting: where its setter writes it, and what
// the request handlers check a new value against (its width comes from the
// schema) before any of the change's effects.

namespace corvantis {

// One column of one settings row. Texts that later go into an INI file, an
// SMTP dialogue or a file path must stay on one line: a CR or LF there would
// start a key, a command or a header of its own, so their setters refuse one.
struct SettingColumn {
    const char *table;
    const char *column;
    const char *key; // value of Idx
    bool singleLine = false;
};

namespace settingColumns {
inline constexpr SettingColumn BackupEnable{"tb_BackupSetting", "Enable", "SystemCore"};
inline constexpr SettingColumn BackupPath{"tb_BackupSetting", "LogPath", "SystemCore", true};
inline constexpr SettingColumn AutoRefresh{"tb_SystemSetup", "Value", "AutoRefresh"};
inline constexpr SettingColumn AutoScan{"tb_SystemSetup", "Value", "AutoScan"};
inline constexpr SettingColumn TempUnit{"tb_SystemSetup", "Value", "TempUnit"};
inline constexpr SettingColumn SNMPEnable{"tb_SNMPConfiguration", "Enable", "SystemCore"};
inline constexpr SettingColumn SNMPServer{"tb_SNMPConfiguration", "IPAddress", "SystemCore"};
inline constexpr SettingColumn SNMPPort{"tb_SNMPConfiguration", "Port", "SystemCore", true};
inline constexpr SettingColumn SNMPCommunity{"tb_SNMPConfiguration", "CommunityString", "SystemCore", true};
inline constexpr SettingColumn SMTPEnable{"tb_SMTPConfiguration", "Enable", "SystemCore"};
inline constexpr SettingColumn SMTPServer{"tb_SMTPConfiguration", "SMTPSer", "SystemCore", true};
inline constexpr SettingColumn SMTPPort{"tb_SMTPConfiguration", "SMTPPort", "SystemCore", true};
inline constexpr SettingColumn POP3Server{"tb_SMTPConfiguration", "POP3Ser", "SystemCore"};
inline constexpr SettingColumn POP3Port{"tb_SMTPConfiguration", "POP3Port", "SystemCore"};
inline constexpr SettingColumn SMTPUserEmail{"tb_SMTPConfiguration", "UserEmail", "SystemCore", true};
inline constexpr SettingColumn SMTPUserName{"tb_SMTPConfiguration", "UserName", "SystemCore", true};
inline constexpr SettingColumn SMTPUserPassword{"tb_SMTPConfiguration", "UserPassword", "SystemCore"};
inline constexpr SettingColumn SMTPInterval{"tb_SMTPConfiguration", "Interval", "SystemCore"};
// Key of every recipient row is its Idx; the column is what counts here.
inline constexpr SettingColumn MailRecipient{"tb_MailRecipient", "EmailAddress", nullptr, true};
} // namespace settingColumns

} // namespace corvantis
