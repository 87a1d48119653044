// The settings requests against the real server: every settings code with
// a change, the same value again and an unfit value; the recipients; the
// SNMP settings in the agent's control file while a reader of the agent's
// kind reads it in a loop.

#include "database/LogEventCodes.h"
#include "database/SystemUserTable.h"
#include "device_link/mGSini.h"
#include "mail/MailRecipientList.h"
#include "mail/uctlMailEngine.h"
#include "tests/service/HandlerRig.h"
#include "tests/support/FakeIcmpEcho.h"
#include "tests/support/LoggedWarnings.h"
#include "tests/support/SmtpTestServers.h"
#include "tests/support/WaitFor.h"

#include <QFile>

#include <array>
#include <atomic>
#include <functional>
#include <thread>

using namespace corvantis;

namespace {

// One row drives the whole check of a settings code: the request to send, the cache field and
// table cell it must change, and the log entry it must leave.
struct SettingCase {
    const char *code;
    QString &(*field)();
    const char *table;
    const char *column;
    // Needed because several codes share a table and column: AutoRefresh, AutoScan and TempUnit
    // are all in tb_SystemSetup.Value and differ by this key alone.
    const char *rowKey; // Idx of the row
    // Has to differ from the value the field holds when the case runs, or the request would count
    // as no change; the test asserts this first.
    QString good;
    SystemEvent logCode;
    // The detail passed on to systemEventText(); nullptr means the event has no such detail and
    // becomes an empty string.
    const char *logText;
    QString bad; // empty: the code takes any single-line text; CR/LF is always tried
};

// These accessors return references, so one function pointer in the table serves both to read a
// field and to assign to it.
QString &backupEnable() { return SettingsCache.BackupSetting.Enable; }
QString &autoRefresh() { return SettingsCache.SystemSetup.AutoRefresh; }
QString &autoScan() { return SettingsCache.SystemSetup.AutoScan; }
QString &tempUnit() { return SettingsCache.SystemSetup.TempUnit; }
QString &snmpEnable() { return SettingsCache.SNMPConfiguration.Enable; }
QString &snmpPort() { return SettingsCache.SNMPConfiguration.Port; }
QString &snmpCommunity() { return SettingsCache.SNMPConfiguration.CommunityString; }
QString &smtpEnable() { return SettingsCache.SMTPConfiguration.Enable; }
QString &smtpSer() { return SettingsCache.SMTPConfiguration.SMTPSer; }
QString &smtpPort() { return SettingsCache.SMTPConfiguration.SMTPPort; }
QString &pop3Ser() { return SettingsCache.SMTPConfiguration.POP3Ser; }
QString &pop3Port() { return SettingsCache.SMTPConfiguration.POP3Port; }
QString &userEmail() { return SettingsCache.SMTPConfiguration.UserEmail; }
QString &userName() { return SettingsCache.SMTPConfiguration.UserName; }
QString &userPassword() { return SettingsCache.SMTPConfiguration.UserPassword; }
QString &interval() { return SettingsCache.SMTPConfiguration.Interval; }

using enum SystemEvent;

// The rows run in order on one cache and database, and a value set by one row stays for the next.
// The unfit values differ in kind: "65536" is one above the highest port and "5 " has a trailing
// blank. The POP3 port is not checked as a number, so its unfit value is six characters long
// instead.
const SettingCase Cases[] = {
    {"0x021", backupEnable, "tb_BackupSetting", "Enable", "SystemCore", "0", BackupDisabled, nullptr, {}},
    {"0x023", autoRefresh, "tb_SystemSetup", "Value", "AutoRefresh", "30", RefreshRateChanged, nullptr, {}},
    {"0x024", autoScan, "tb_SystemSetup", "Value", "AutoScan", "9", ScanRateChanged, nullptr, {}},
    {"0x025", snmpEnable, "tb_SNMPConfiguration", "Enable", "SystemCore", "1", SNMPEnabled, nullptr, {}},
    {"0x026", snmpPort, "tb_SNMPConfiguration", "Port", "SystemCore", "1161", SNMPServerChanged, "Port", "16x"},
    {"0x027",
     snmpCommunity,
     "tb_SNMPConfiguration",
     "CommunityString",
     "SystemCore",
     "private",
     SNMPServerChanged,
     "Community String",
     {}},
    {"0x028", smtpEnable, "tb_SMTPConfiguration", "Enable", "SystemCore", "1", AlarmEnabled, nullptr, {}},
    {"0x029",
     smtpSer,
     "tb_SMTPConfiguration",
     "SMTPSer",
     "SystemCore",
     "10.1.2.3",
     MailServerChanged,
     "SMTP server",
     {}},
    {"0x030", smtpPort, "tb_SMTPConfiguration", "SMTPPort", "SystemCore", "25", MailServerChanged, "SMTP port",
     "65536"},
    {"0x031",
     pop3Ser,
     "tb_SMTPConfiguration",
     "POP3Ser",
     "SystemCore",
     "10.1.2.4",
     MailServerChanged,
     "POP3 server",
     {}},
    {"0x032", pop3Port, "tb_SMTPConfiguration", "POP3Port", "SystemCore", "110", MailServerChanged, "POP3 port",
     "123456"},
    {"0x033",
     userEmail,
     "tb_SMTPConfiguration",
     "UserEmail",
     "SystemCore",
     "ops@example.org",
     MailServerChanged,
     "User email",
     {}},
    {"0x034",
     userName,
     "tb_SMTPConfiguration",
     "UserName",
     "SystemCore",
     "Ops desk",
     MailServerChanged,
     "User name",
     {}},
    {"0x035",
     userPassword,
     "tb_SMTPConfiguration",
     "UserPassword",
     "SystemCore",
     "s3cret",
     MailServerChanged,
     "User password",
     {}},
    {"0x036", interval, "tb_SMTPConfiguration", "Interval", "SystemCore", "30", MailServerChanged, "Interval", "5 "},
    {"0x045", tempUnit, "tb_SystemSetup", "Value", "TempUnit", "1", TempUnitFahrenheit, nullptr, {}},
};

// Adds snapshots of the tables and of the agent's control file to the rig, so a test can compare
// the whole state before and after a request instead of one field.
class SettingsHandlers : public HandlerRig {
protected:
    // Every row of the settings tables as text, so that a test sees any row
    // a handler touched.
    QStringList settingsRows()
    {
        QStringList out;
        // tb_SYSLog is left out on purpose: an accepted change adds a row there, which would upset
        // the count of changed rows. The tests check it through systemLog().
        for (const char *table : {"tb_BackupSetting", "tb_SystemSetup", "tb_SNMPConfiguration", "tb_SMTPConfiguration",
                                  "tb_MailRecipient", "tb_SYSLogPastLog", "tb_PastLog", "tb_SystemUser"}) {
            // Sorting by the first column keeps the rows in a fixed order, which the comparison by
            // position in the tests relies on.
            for (const QStringList &row : rows(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(table)))
                out << QString::fromLatin1(table) + ':' + row.join('|');
        }
        return out;
    }

    // Writes each section, key and value into the agent's control file.
    bool seedControlFile(std::initializer_list<std::array<const char *, 3>> keys)
    {
        // A result of 0 from toSetINI() is taken as failure. The loop stops there, and keys
        // written before it stay in the file.
        for (const auto &[section, key, value] : keys) {
            if (toSetINI(section, key, value, m_context.SNMPSettingFile) == 0)
                return false;
        }
        return true;
    }

    QString column(const SettingCase &c)
    {
        // Table and column names cannot be bound as parameters, so they are put into the text,
        // while the key is bound. The two value(0) calls give an empty string when there is no
        // row, instead of reading past the end.
        return rows(QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE \"Idx\" = ?").arg(c.column, c.table), {c.rowKey})
            .value(0)
            .value(0);
    }
};

} // namespace

TEST_F(SettingsHandlers, EveryCodeWritesOnlyAChangeAndRefusesUnfitValues)
{
    for (const SettingCase &c : Cases) {
        SCOPED_TRACE(c.code);
        // Both snapshots are taken anew for each code, since the changes made by earlier codes
        // stay in place.
        const SettingsCacheRecord cacheBefore = SettingsCache;
        const QStringList rowsBefore = settingsRows();
        ASSERT_NE(c.field(), c.good);

        handle(c.code, {c.good});
        SettingsCacheRecord expected = cacheBefore;
        {
            // The same field of the copy: the accessor names a field of the
            // process-wide cache, so swap to reach the copy's.
            std::swap(SettingsCache, expected);
            // While the two are swapped, `expected` holds the live cache, so this assignment
            // reaches the copy. The second swap has to follow before anything else uses
            // SettingsCache.
            c.field() = c.good;
            std::swap(SettingsCache, expected);
        }
        EXPECT_TRUE(SettingsCache == expected) << "only the one field of the cache changes";
        EXPECT_EQ(column(c), c.good);
        QStringList rowsAfter = settingsRows();
        EXPECT_EQ(rowsAfter.size(), rowsBefore.size());
        int changed = 0;
        // Rows are compared by position up to the shorter list, so a missing or additional row
        // shows up as a failed size check and not as an access out of range.
        for (qsizetype i = 0; i < qMin(rowsAfter.size(), rowsBefore.size()); ++i)
            changed += rowsAfter.at(i) != rowsBefore.at(i);
        EXPECT_EQ(changed, 1) << "only the setting's own row changes";
        // The expected entry is built with the same function from the event code, the user
        // "webadmin" and the detail text, so the test does not repeat the wording.
        const auto text = systemEventText(c.logCode, QStringLiteral("webadmin"),
                                          c.logText ? QString::fromLatin1(c.logText) : QString());
        ASSERT_TRUE(text);
        EXPECT_EQ(systemLog(), QList<QStringList>({{text->Event, text->Description}}));

        // The same value again costs nothing.
        handle(c.code, {c.good});
        // The row of the first request is still the only one, so a repeated value is not logged.
        EXPECT_EQ(systemLog().size(), 1);
        EXPECT_EQ(settingsRows(), rowsAfter);

        // Unfit values change nothing.
        QStringList bad{c.good + QStringLiteral("\r\n"), QStringLiteral("a\nb")};
        // The two values with line breaks are tried on every code; the row's own unfit value joins
        // them when there is one.
        if (!c.bad.isEmpty())
            bad << c.bad;
        for (const QString &value : bad) {
            handle(c.code, {value});
            EXPECT_EQ(c.field(), c.good) << value.toStdString();
            EXPECT_EQ(settingsRows(), rowsAfter) << value.toStdString();
            EXPECT_EQ(systemLog().size(), 1) << value.toStdString();
        }
        // Empties the log so that the next code again finds exactly one row.
        m_ado.runStatement(QStringLiteral("DELETE FROM \"tb_SYSLog\""));
    }
}

// ---- Changes checked whole ----

namespace {

// One code with values it must refuse and one it takes afterwards. The
// value goes into the fields where `fields` puts it.
struct RefusedCase {
    const char *code;
    // Given as table.column, the form in which the refusal line quotes it.
    const char *column; // as the refusal names it
    QStringList refused;
    QString good;
    // Requests differ in how many fields they carry, so a function builds the list around the
    // value under test.
    QStringList (*fields)(const QString &value);
};

// The fields these helpers add are fit ones, as the accepted request at the end of each case
// shows. A refusal can therefore only come from the value itself.
QStringList alone(const QString &value) { return {value}; }
QStringList inSlot3(const QString &value) { return {"3", value}; }
QStringList asUser1(const QString &value) { return {"1", value, "pw1"}; }
QStringList enablingUser2(const QString &value) { return {"2", "1", value, "pw2"}; }

// U+20AC lies outside Latin-1, so one such character makes a short and otherwise ordinary text
// unfit.
const QString Euro = QString(QChar(0x20AC));
// A name that clears the terminal that shows it, rings and rubs out a
// character: ESC [2J, BEL, BS.
const QString TerminalReset = QStringLiteral("x\x1b[2J\x07\x08y");

// Each list mixes different reasons for refusal: too long (17 characters for the 16 of UserID), a
// line break, a character outside Latin-1, a control character. QChar(0x85) is a control character
// inside Latin-1, so the Latin-1 rule alone would let it pass. The log path with the escape
// character is written in two pieces because "\x1b" directly followed by "b" would be read as one
// longer hex escape.
const RefusedCase RefusedCases[] = {
    {"0x021", "tb_BackupSetting.Enable", {"10", "1\n"}, "0", alone},
    {"0x022",
     "tb_BackupSetting.LogPath",
     {QString(5001, 'p'), "C:\\a\nb", "C:\\" + Euro, "C:\\a\x1b" + QStringLiteral("b")},
     "D:\\Logs\\",
     alone},
    {"0x023", "tb_SystemSetup.Value", {QString(21, '9'), "30\r"}, "30", alone},
    {"0x024", "tb_SystemSetup.Value", {QString(21, '9')}, "9", alone},
    {"0x025", "tb_SNMPConfiguration.Enable", {"10"}, "1", alone},
    {"0x026", "tb_SNMPConfiguration.Port", {"70000", "16x", "161\n"}, "1161", alone},
    {"0x027",
     "tb_SNMPConfiguration.CommunityString",
     {QString(51, 'c'), "pub" + Euro, "x\r\n[Settings]"},
     "private",
     alone},
    {"0x028", "tb_SMTPConfiguration.Enable", {"10"}, "1", alone},
    {"0x029", "tb_SMTPConfiguration.SMTPSer", {QString(16, '1'), "10.0.0.1\n"}, "10.1.2.3", alone},
    {"0x030", "tb_SMTPConfiguration.SMTPPort", {"65536", "x"}, "25", alone},
    {"0x031", "tb_SMTPConfiguration.POP3Ser", {QString(16, '1')}, "10.1.2.4", alone},
    {"0x032", "tb_SMTPConfiguration.POP3Port", {"123456", "1\n10"}, "pop", alone},
    {"0x033",
     "tb_SMTPConfiguration.UserEmail",
     {"evil@x> SIZE=999999999 <x", "<ops@example.org>", "ops @example.org", "ops\t@example.org",
      QString(251, 'a') + "@x.org", "ops@example.org" + Euro, "ops@example.org\r\nRCPT TO:<x@y>"},
     "ops@example.org",
     alone},
    {"0x034",
     "tb_SMTPConfiguration.UserName",
     {QString(101, 'n'), "Ops\r\nBcc: x@y", "Ops" + Euro, "Ops" + TerminalReset},
     "Ops desk",
     alone},
    {"0x035", "tb_SMTPConfiguration.UserPassword", {"a-very-long-secret", "pass" + Euro + "word"}, "s3cret", alone},
    {"0x036", "tb_SMTPConfiguration.Interval", {"100", "5 "}, "30", alone},
    {"0x038",
     "tb_MailRecipient.EmailAddress",
     {"a@x>", "a b@x", "<a@x", "a@x\r\nRCPT TO:<y@x>", "a" + Euro + "@x"},
     "a@example.org",
     inSlot3},
    {"0x039",
     "tb_SystemUser.UserID",
     {QString(17, 'u'), "eve\n", "eve\r", Euro + "ve", TerminalReset, "eve\t", QStringLiteral("eve") + QChar(127),
      QStringLiteral("eve") + QChar(0x85)},
     "operator1",
     asUser1},
    {"0x041", "tb_SystemUser.UserID", {QString(17, 'u'), "eve\n"}, "operator2", enablingUser2},
    {"0x045", "tb_SystemSetup.Value", {QString(21, '1')}, "1", alone},
};

// Gives an empty array when the file cannot be opened, so a file that vanished differs from the
// seeded one it is compared with.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Every refused value, and the same request again: the refusal's line in
// the service's log (never the value itself), and no event-log row, cache,
// user table, settings row, login or control-file key changed. A valid
// change afterwards goes through.
TEST_F(SettingsHandlers, EveryChangeIsCheckedWholeBeforeAnyEffect)
{
    const QString file = m_context.SNMPSettingFile;
    // Seeds the file with the keys that the SNMP codes 0x025 to 0x027 write, so a write before the
    // refusal would show in the bytes.
    ASSERT_TRUE(seedControlFile(
        {{"Settings", "Community", "public"}, {"Settings", "Port", "161"}, {"Application", "Service", "1"}}));
    const auto logins = [&] { return rows("SELECT * FROM \"tb_SystemUserLoggedin\" ORDER BY 1"); };
    // Without this row the login table would be empty before and after, and a login removed by a
    // refused user change would go unnoticed.
    frontEnd("INSERT INTO \"tb_SystemUserLoggedin\" VALUES ('passport-1', '01', '1', '2026/03/01 10:00:00');");

    for (const RefusedCase &c : RefusedCases) {
        SCOPED_TRACE(c.code);
        // Taken per case and not once, because the accepted value at the end of the case before
        // has changed cache, rows or users.
        const SettingsCacheRecord cacheBefore = SettingsCache;
        const auto usersBefore = SystemUserTable;
        const QStringList rowsBefore = settingsRows();
        const auto loginsBefore = logins();
        const QByteArray fileBefore = fileBytes(file);
        for (const QString &value : c.refused) {
            SCOPED_TRACE(value.left(40).toStdString());
            // Created anew for each value, so the count below covers just the two requests that
            // follow.
            LoggedWarnings warnings;
            handle(c.code, c.fields(value));
            // The repeat shows that a refused value is not remembered as the current one: it is
            // refused and logged a second time, hence two lines.
            handle(c.code, c.fields(value));
            EXPECT_TRUE(SettingsCache == cacheBefore);
            EXPECT_TRUE(SystemUserTable == usersBefore);
            EXPECT_EQ(settingsRows(), rowsBefore);
            EXPECT_EQ(logins(), loginsBefore);
            EXPECT_EQ(fileBytes(file), fileBefore);
            EXPECT_TRUE(systemLog().isEmpty());
            ASSERT_EQ(warnings.lines.size(), 2) << warnings.lines.join('\n').toStdString();
            for (const QString &line : warnings.lines) {
                EXPECT_TRUE(
                    line.startsWith(QStringLiteral("request \"R1\" code %1: %2 refused, ").arg(c.code, c.column)))
                    << line.toStdString();
                EXPECT_TRUE(line.endsWith("; nothing changed")) << line.toStdString();
                // Values of up to three characters can occur in the line by chance, as "x" does in
                // "code 0x030", so they are left out of this check.
                if (value.size() > 3) {
                    EXPECT_FALSE(line.contains(value)) << "the line never quotes the value";
                }
            }
        }
        handle(c.code, c.fields(c.good));
        // The user codes 0x039 and 0x041 change SystemUserTable and the others the settings cache,
        // so a change in either one is enough.
        EXPECT_FALSE(SettingsCache == cacheBefore && SystemUserTable == usersBefore);
        EXPECT_NE(settingsRows(), rowsBefore);
        m_ado.runStatement(QStringLiteral("DELETE FROM \"tb_SYSLog\""));
    }
}

TEST_F(SettingsHandlers, ARefusalSaysWhatWasRefusedAndWhy)
{
    // These cases pin the full wording, one per kind of reason. "Ops\nBcc: x@y" is reported as a
    // line break and not as a control character, although LF is one too, so the more precise
    // reason comes first.
    const struct {
        const char *code;
        QStringList fields;
        const char *line;
    } cases[] = {
        {"0x039",
         {"1", QString(17, 'u'), "pw"},
         "request \"R1\" code 0x039: tb_SystemUser.UserID refused, 17 characters, the column holds 16; nothing "
         "changed"},
        {"0x027",
         {"pub" + Euro},
         "request \"R1\" code 0x027: tb_SNMPConfiguration.CommunityString refused, it holds a character outside "
         "Latin-1; "
         "nothing changed"},
        {"0x033",
         {"evil@x> SIZE=999999999 <x"},
         "request \"R1\" code 0x033: tb_SMTPConfiguration.UserEmail refused, the address holds \"<\", \">\", a blank "
         "or a "
         "character below 32; nothing changed"},
        {"0x034",
         {"Ops\nBcc: x@y"},
         "request \"R1\" code 0x034: tb_SMTPConfiguration.UserName refused, it holds a line break (CR or LF); nothing "
         "changed"},
        {"0x039",
         {"1", TerminalReset, "pw"},
         "request \"R1\" code 0x039: tb_SystemUser.UserID refused, it holds a control character; nothing changed"},
        {"0x030",
         {"25x"},
         "request \"R1\" code 0x030: tb_SMTPConfiguration.SMTPPort refused, it is no whole number 0 to 65535; nothing "
         "changed"},
    };
    for (const auto &c : cases) {
        LoggedWarnings warnings;
        handle(c.code, c.fields);
        // Comparing the whole list also proves that one request leaves exactly one warning.
        EXPECT_EQ(warnings.lines, QStringList({c.line}));
    }
}

TEST_F(SettingsHandlers, ThePOP3PortIsStoredAsGiven)
{
    // This port is free text: a word, a number with a letter, an empty string and a negative
    // number are all kept as given.
    for (const char *port : {"pop", "995x", "", "-1"}) {
        handle("0x032", {port});
        EXPECT_EQ(SettingsCache.SMTPConfiguration.POP3Port, port);
        EXPECT_EQ(rows("SELECT \"POP3Port\" FROM \"tb_SMTPConfiguration\"").value(0).value(0), port);
    }
    // Four rows for four requests: each value differs from the one before it, so each counts as a
    // change.
    EXPECT_EQ(systemLog().size(), 4);
}

// A sender that would add parameters to MAIL FROM is refused, so the alarm
// mail goes out with the sender before it.
TEST_F(SettingsHandlers, AnAlarmMailIsDeliveredAfterARefusedSenderChange)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.started()) << sink.error().toStdString();
    FakeIcmpEcho echo;
    // Server and port of the sink are set through the same requests a user would send, so the mail
    // below depends on the handlers having stored them.
    handle("0x029", {"127.0.0.1"});
    handle("0x030", {QString::number(sink.port())});
    handle("0x033", {"pdu@corvantis.test"});
    // Sent after a fit sender, so the assertion below can tell a refusal, which keeps the old
    // address, from a value that was stored or cleared.
    handle("0x033", {"evil@x> SIZE=999999999 <x"});
    handle("0x038", {"1", "ops@corvantis.test> NOTIFY=NEVER"});
    ASSERT_EQ(SettingsCache.SMTPConfiguration.UserEmail, "pdu@corvantis.test");

    uctlMailEngine engine(m_folder.filePath(QStringLiteral("EmailServ/Cache/")));
    // The engine opens a database connection of its own to the test database, where the handlers
    // have stored the settings.
    engine.toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), m_db->name());
    engine.setReplyTimeout(1000);
    ASSERT_FALSE(engine
                     .toOutputMailFile(QStringLiteral("2026/03/01 10:00:00"),
                                       BuildRecipientList({QStringLiteral("ops@corvantis.test")}), {}, {},
                                       QStringLiteral("Amp. alarm - IP dongle group 01"), QStringLiteral("Amp. alarm"),
                                       {})
                     .isEmpty());
    QString key;
    // Fills `key` and returns the name of the waiting mail; toSendMail() needs both.
    const QString mail = engine.toGetFileName(key);
    ASSERT_FALSE(mail.isEmpty());
    engine.toSendMail(key, mail);
    // Sending goes on after toSendMail() returns, so the test waits for it to end before it closes
    // the connection and reads the deliveries. If the wait runs out, the check on their number
    // fails.
    testsupport::waitFor([&] { return !engine.isSending(); }, 20000);
    engine.toCloseConn();

    const auto deliveries = sink.deliveries();
    // Has to be an ASSERT, since the lines after it read the first delivery.
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_EQ(deliveries[0].sender, "pdu@corvantis.test");
    EXPECT_EQ(deliveries[0].recipients, QStringList({"ops@corvantis.test"}));
}

TEST_F(SettingsHandlers, SwitchesStoreOtherValuesWithoutALogRow)
{
    // For this switch "0" has a log event, but "2" has none: the value is stored in cache and
    // table and the log stays empty.
    handle("0x021", {"2"});
    EXPECT_EQ(SettingsCache.BackupSetting.Enable, "2");
    EXPECT_EQ(rows("SELECT \"Enable\" FROM \"tb_BackupSetting\"").value(0).value(0), "2");
    EXPECT_TRUE(systemLog().isEmpty());

    handle("0x021", {"0"});
    handle("0x028", {"1"});
    handle("0x028", {"0"});
    handle("0x045", {"7"}); // any unit but "0" is Fahrenheit
    handle("0x045", {"0"});
    QList<QStringList> expected;
    // The order follows the requests above; the "2" sent first has no entry, and "7" stands as
    // Fahrenheit.
    for (SystemEvent code : {BackupDisabled, AlarmEnabled, AlarmDisabled, TempUnitFahrenheit, TempUnitCelsius})
        expected << QStringList{systemEventText(code, "webadmin", {})->Event,
                                systemEventText(code, "webadmin", {})->Description};
    EXPECT_EQ(systemLog(), expected);
}

TEST_F(SettingsHandlers, TheBackupPathIsComparedWithDoubledBackslashes)
{
    // Sets the state after a start, with single backslashes in cache and table alike.
    SettingsCache.BackupSetting.LogPath = "C:\\Logs\\";
    m_ado.runStatement("UPDATE \"tb_BackupSetting\" SET \"LogPath\" = ?", {"C:\\Logs\\"});

    // The first request after a start always counts as a change.
    handle("0x022", {"C:\\Logs\\"});
    EXPECT_EQ(SettingsCache.BackupSetting.LogPath, "C:\\\\Logs\\\\");
    EXPECT_EQ(rows("SELECT \"LogPath\" FROM \"tb_BackupSetting\"").value(0).value(0), "C:\\Logs\\");
    EXPECT_EQ(systemLog().size(), 1);
    handle("0x022", {"C:\\Logs\\"});
    EXPECT_EQ(systemLog().size(), 1);
    // A path with a line break is refused, so cache and log stay as they were.
    handle("0x022", {"D:\\Other\nC:\\"});
    EXPECT_EQ(SettingsCache.BackupSetting.LogPath, "C:\\\\Logs\\\\");
    EXPECT_EQ(systemLog().size(), 1);
}

TEST_F(SettingsHandlers, RecipientsLogTheDeletionBeforeTheAddition)
{
    const auto row = [](SystemEvent code, const char *address) {
        const auto text = systemEventText(code, "webadmin", address);
        return QStringList{text->Event, text->Description};
    };
    const auto stored = [&](const char *idx) {
        // The table key has two digits: slot "3" of the request is row "03" here and index 2 in
        // the cache.
        return rows("SELECT \"EmailAddress\" FROM \"tb_MailRecipient\" WHERE \"Idx\" = ?", {idx}).value(0).value(0);
    };

    handle("0x038", {"3", "a@example.org"});
    EXPECT_EQ(SettingsCache.MailRecipient[2].EmailAddress, "a@example.org");
    EXPECT_EQ(stored("03"), "a@example.org");
    handle("0x038", {"3", "a@example.org"});
    handle("0x038", {"3", "b@example.org"});
    handle("0x038", {"3", ""});
    EXPECT_EQ(stored("03"), "");
    EXPECT_EQ(systemLog(),
              QList<QStringList>({row(RecipientAdded, "a@example.org"), row(RecipientDeleted, "a@example.org"),
                                  row(RecipientAdded, "b@example.org"), row(RecipientDeleted, "b@example.org")}));

    // Slot 10 has no row: it lives in memory only.
    m_ado.runStatement("DELETE FROM \"tb_SYSLog\"");
    handle("0x038", {"10", "c@example.org"});
    // Slot 10 is the highest one and maps to index 9; the change is still logged although no row
    // stores it.
    EXPECT_EQ(SettingsCache.MailRecipient[9].EmailAddress, "c@example.org");
    EXPECT_EQ(systemLog().size(), 1);

    // Slots out of bounds and addresses with line breaks change nothing.
    const SettingsCacheRecord before = SettingsCache;
    const QStringList rowsBefore = settingsRows();
    // "0" and "11" lie just outside the slots 1 to 10. "+1" is refused although many number
    // parsers would read it as 1. The last entry has a fit slot, so there the address alone is the
    // reason.
    for (const QStringList &fields : QList<QStringList>{{"0", "x@example.org"},
                                                        {"11", "x@example.org"},
                                                        {"+1", "x@example.org"},
                                                        {"1", "x@example.org\r\nRCPT TO:<y@example.org>"}}) {
        handle("0x038", fields);
        EXPECT_TRUE(SettingsCache == before) << fields.join(',').toStdString();
    }
    EXPECT_EQ(settingsRows(), rowsBefore);
    EXPECT_EQ(systemLog().size(), 1);
}

// ---- The agent's control file ----

namespace {

QString ini(const QString &path, const char *section, const char *key)
{
    return toGetINI(QLatin1String(section), QLatin1String(key), path);
}

} // namespace

TEST_F(SettingsHandlers, SNMPSettingsWriteTheControlFileKeys)
{
    const QString file = m_context.SNMPSettingFile;
    // The Mode key belongs to none of the three requests; it is there to show at the end that
    // writing a setting keeps foreign keys.
    ASSERT_TRUE(
        seedControlFile({{"Application", "Service", "1"}, {"Settings", "Port", "161"}, {"Mode", "Mode", "Voltmere"}}));

    handle("0x025", {"1"});
    EXPECT_EQ(ini(file, "Application", "Service"), "1");
    // Switching on writes two keys, and AutoService becomes "10", not "1".
    EXPECT_EQ(ini(file, "Application", "AutoService"), "10");
    handle("0x025", {"0"});
    EXPECT_EQ(ini(file, "Application", "Service"), "0");
    EXPECT_EQ(ini(file, "Application", "AutoService"), "0");
    // Another value is stored and written; only "1" makes AutoService "10".
    handle("0x025", {"5"});
    EXPECT_EQ(ini(file, "Application", "Service"), "5");
    EXPECT_EQ(ini(file, "Application", "AutoService"), "0");

    // Puts Service back to "1" by hand, because the last request left "5". The port change then
    // visibly sets it to "0"; the community change below is tested the same way.
    ASSERT_NE(toSetINI("Application", "Service", "1", file), 0);
    handle("0x026", {"1161"});
    EXPECT_EQ(ini(file, "Settings", "Port"), "1161");
    EXPECT_EQ(ini(file, "Application", "Service"), "0");

    ASSERT_NE(toSetINI("Application", "Service", "1", file), 0);
    handle("0x027", {"private"});
    EXPECT_EQ(ini(file, "Settings", "Community"), "private");
    EXPECT_EQ(ini(file, "Application", "Service"), "0");

    // Unchanged and refused values leave the file alone.
    ASSERT_NE(toSetINI("Application", "Service", "1", file), 0);
    handle("0x026", {"1161"});
    handle("0x026", {"70000"});
    handle("0x027", {"x\r\n[Settings]"});
    EXPECT_EQ(ini(file, "Settings", "Port"), "1161");
    EXPECT_EQ(ini(file, "Settings", "Community"), "private");
    EXPECT_EQ(ini(file, "Application", "Service"), "1");
    EXPECT_EQ(ini(file, "Mode", "Mode"), "Voltmere");
}

TEST_F(SettingsHandlers, AnAgentReadingTheControlFileNeverSeesAPartialFile)
{
    const QString file = m_context.SNMPSettingFile;
    // A file of the shipped size, so that a write takes a while.
    for (int i = 0; i < 200; ++i)
        ASSERT_NE(toSetINI("OID", QStringLiteral("Key%1").arg(i), QString(40, 'v'), file), 0);
    ASSERT_NE(toSetINI("Settings", "Port", "161", file), 0);
    ASSERT_NE(toSetINI("Mode", "Mode", "Voltmere", file), 0);

    // Shared between the test and the reader thread, hence atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> partial{0};
    // The agent reads on its own timer, in a process of its own: a thread
    // that opens the file afresh each time stands in for it.
    std::thread agent([&] {
        while (!stop) {
            QFile in(file);
            // A failed open is tried again and counts neither as a read nor as partial; the test
            // is about the content of a file that could be opened.
            if (!in.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = in.readAll();
            ++reads;
            // The markers come from the three sections seeded above, with Key199 as the last of
            // the long run. A read that lacks one of them caught the file incomplete.
            if (!bytes.contains("[Settings]") || !bytes.contains("Mode=Voltmere") || !bytes.contains("Key199="))
                ++partial;
        }
    });
    // Port and community differ in each round, 2000 to 2039 and c0 to c39, so these requests are
    // real changes and write the file; a repeated value would not.
    for (int i = 0; i < 40; ++i) {
        handle("0x026", {QString::number(2000 + i)});
        handle("0x027", {QStringLiteral("c%1").arg(i)});
        handle("0x025", {i % 2 ? "1" : "0"});
    }
    // Set before join(), or the reader would loop on and join() would not return.
    stop = true;
    agent.join();
    // Guards the next check: with no read at all, zero partial reads would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(partial.load(), 0);
    // The value of the last round, i = 39, shows that the writes got through while the file was
    // being read.
    EXPECT_EQ(ini(file, "Settings", "Port"), "2039");
    EXPECT_EQ(ini(file, "Settings", "Community"), "c39");
}
