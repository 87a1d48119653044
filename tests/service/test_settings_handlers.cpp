// The settings requests against the real server: every settings code with
// a change, the same value again and an unfit value; the recipients; the
// SNMP settings in the agent's control file while a reader of the agent's
// kind reads it in a loop.

#include "database/LogEventCodes.h"
#include "device_link/mGSini.h"
#include "tests/service/HandlerRig.h"

#include <QFile>

#include <atomic>
#include <functional>
#include <thread>

using namespace corvantis;

namespace {

struct SettingCase {
    const char *code;
    QString &(*field)();
    const char *table;
    const char *column;
    const char *rowKey; // Idx of the row
    QString good;
    int logCode; // -1: no row
    const char *logText;
    QString bad; // empty: the code takes any single-line text; CR/LF is always tried
};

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

const SettingCase Cases[] = {
    {"0x021", backupEnable, "tb_BackupSetting", "Enable", "SystemCore", "0", 17, nullptr, {}},
    {"0x023", autoRefresh, "tb_SystemSetup", "Value", "AutoRefresh", "30", 15, nullptr, {}},
    {"0x024", autoScan, "tb_SystemSetup", "Value", "AutoScan", "9", 14, nullptr, {}},
    {"0x025", snmpEnable, "tb_SNMPConfiguration", "Enable", "SystemCore", "1", 19, nullptr, {}},
    {"0x026", snmpPort, "tb_SNMPConfiguration", "Port", "SystemCore", "1161", 21, "Port", "16x"},
    {"0x027",
     snmpCommunity,
     "tb_SNMPConfiguration",
     "CommunityString",
     "SystemCore",
     "private",
     21,
     "Community String",
     {}},
    {"0x028", smtpEnable, "tb_SMTPConfiguration", "Enable", "SystemCore", "1", 9, nullptr, {}},
    {"0x029", smtpSer, "tb_SMTPConfiguration", "SMTPSer", "SystemCore", "10.1.2.3", 11, "SMTP server", {}},
    {"0x030", smtpPort, "tb_SMTPConfiguration", "SMTPPort", "SystemCore", "25", 11, "SMTP port", "65536"},
    {"0x031", pop3Ser, "tb_SMTPConfiguration", "POP3Ser", "SystemCore", "10.1.2.4", 11, "POP3 server", {}},
    {"0x032", pop3Port, "tb_SMTPConfiguration", "POP3Port", "SystemCore", "110", 11, "POP3 port", "-1"},
    {"0x033", userEmail, "tb_SMTPConfiguration", "UserEmail", "SystemCore", "ops@example.org", 11, "User email", {}},
    {"0x034", userName, "tb_SMTPConfiguration", "UserName", "SystemCore", "Ops desk", 11, "User name", {}},
    {"0x035", userPassword, "tb_SMTPConfiguration", "UserPassword", "SystemCore", "s3cret", 11, "User password", {}},
    {"0x036", interval, "tb_SMTPConfiguration", "Interval", "SystemCore", "30", 11, "Interval", "5 "},
    {"0x045", tempUnit, "tb_SystemSetup", "Value", "TempUnit", "1", 25, nullptr, {}},
};

class SettingsHandlers : public HandlerRig {
protected:
    // Every row of the settings tables as text, so that a test sees any row
    // a handler touched.
    QStringList settingsRows()
    {
        QStringList out;
        for (const char *table : {"tb_BackupSetting", "tb_SystemSetup", "tb_SNMPConfiguration", "tb_SMTPConfiguration",
                                  "tb_MailRecipient", "tb_SYSLogPastLog", "tb_PastLog", "tb_SystemUser"}) {
            for (const QStringList &row : rows(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(table)))
                out << QString::fromLatin1(table) + ':' + row.join('|');
        }
        return out;
    }

    QString column(const SettingCase &c)
    {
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
        const SettingsCacheRecord cacheBefore = SettingsCache;
        const QStringList rowsBefore = settingsRows();
        ASSERT_NE(c.field(), c.good);

        handle(c.code, {c.good});
        SettingsCacheRecord expected = cacheBefore;
        {
            // The same field of the copy: the accessor names a field of the
            // process-wide cache, so swap to reach the copy's.
            std::swap(SettingsCache, expected);
            c.field() = c.good;
            std::swap(SettingsCache, expected);
        }
        EXPECT_TRUE(SettingsCache == expected) << "only the one field of the cache changes";
        EXPECT_EQ(column(c), c.good);
        QStringList rowsAfter = settingsRows();
        EXPECT_EQ(rowsAfter.size(), rowsBefore.size());
        int changed = 0;
        for (qsizetype i = 0; i < qMin(rowsAfter.size(), rowsBefore.size()); ++i)
            changed += rowsAfter.at(i) != rowsBefore.at(i);
        EXPECT_EQ(changed, 1) << "only the setting's own row changes";
        const auto text = systemEventText(c.logCode, QStringLiteral("webadmin"),
                                          c.logText ? QString::fromLatin1(c.logText) : QString());
        ASSERT_TRUE(text);
        EXPECT_EQ(systemLog(), QList<QStringList>({{text->Event, text->Description}}));

        // The same value again costs nothing.
        handle(c.code, {c.good});
        EXPECT_EQ(systemLog().size(), 1);
        EXPECT_EQ(settingsRows(), rowsAfter);

        // Unfit values change nothing.
        QStringList bad{c.good + QStringLiteral("\r\n"), QStringLiteral("a\nb")};
        if (!c.bad.isEmpty())
            bad << c.bad;
        for (const QString &value : bad) {
            handle(c.code, {value});
            EXPECT_EQ(c.field(), c.good) << value.toStdString();
            EXPECT_EQ(settingsRows(), rowsAfter) << value.toStdString();
            EXPECT_EQ(systemLog().size(), 1) << value.toStdString();
        }
        m_ado.runStatement(QStringLiteral("DELETE FROM \"tb_SYSLog\""));
    }
}

TEST_F(SettingsHandlers, SwitchesStoreOtherValuesWithoutALogRow)
{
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
    for (int code : {17, 9, 10, 25, 24})
        expected << QStringList{systemEventText(code, "webadmin", {})->Event,
                                systemEventText(code, "webadmin", {})->Description};
    EXPECT_EQ(systemLog(), expected);
}

TEST_F(SettingsHandlers, TheBackupPathIsComparedWithDoubledBackslashes)
{
    SettingsCache.BackupSetting.LogPath = "C:\\Logs\\";
    m_ado.runStatement("UPDATE \"tb_BackupSetting\" SET \"LogPath\" = ?", {"C:\\Logs\\"});

    // The first request after a start always counts as a change.
    handle("0x022", {"C:\\Logs\\"});
    EXPECT_EQ(SettingsCache.BackupSetting.LogPath, "C:\\\\Logs\\\\");
    EXPECT_EQ(rows("SELECT \"LogPath\" FROM \"tb_BackupSetting\"").value(0).value(0), "C:\\Logs\\");
    EXPECT_EQ(systemLog().size(), 1);
    handle("0x022", {"C:\\Logs\\"});
    EXPECT_EQ(systemLog().size(), 1);
    handle("0x022", {"D:\\Other\nC:\\"});
    EXPECT_EQ(SettingsCache.BackupSetting.LogPath, "C:\\\\Logs\\\\");
    EXPECT_EQ(systemLog().size(), 1);
}

TEST_F(SettingsHandlers, RecipientsLogTheDeletionBeforeTheAddition)
{
    const auto row = [](int code, const char *address) {
        const auto text = systemEventText(code, "webadmin", address);
        return QStringList{text->Event, text->Description};
    };
    const auto stored = [&](const char *idx) {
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
              QList<QStringList>({row(12, "a@example.org"), row(13, "a@example.org"), row(12, "b@example.org"),
                                  row(13, "b@example.org")}));

    // Slot 10 has no row: it lives in memory only.
    m_ado.runStatement("DELETE FROM \"tb_SYSLog\"");
    handle("0x038", {"10", "c@example.org"});
    EXPECT_EQ(SettingsCache.MailRecipient[9].EmailAddress, "c@example.org");
    EXPECT_EQ(systemLog().size(), 1);

    // Slots out of bounds and addresses with line breaks change nothing.
    const SettingsCacheRecord before = SettingsCache;
    const QStringList rowsBefore = settingsRows();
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
    ASSERT_NE(toSetINI("Application", "Service", "1", file), 0);
    ASSERT_NE(toSetINI("Settings", "Port", "161", file), 0);
    ASSERT_NE(toSetINI("Mode", "Mode", "Voltmere", file), 0);

    handle("0x025", {"1"});
    EXPECT_EQ(ini(file, "Application", "Service"), "1");
    EXPECT_EQ(ini(file, "Application", "AutoService"), "10");
    handle("0x025", {"0"});
    EXPECT_EQ(ini(file, "Application", "Service"), "0");
    EXPECT_EQ(ini(file, "Application", "AutoService"), "0");
    // Another value is stored and written; only "1" makes AutoService "10".
    handle("0x025", {"5"});
    EXPECT_EQ(ini(file, "Application", "Service"), "5");
    EXPECT_EQ(ini(file, "Application", "AutoService"), "0");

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

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> partial{0};
    // The agent reads on its own timer, in a process of its own: a thread
    // that opens the file afresh each time stands in for it.
    std::thread agent([&] {
        while (!stop) {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = in.readAll();
            ++reads;
            if (!bytes.contains("[Settings]") || !bytes.contains("Mode=Voltmere") || !bytes.contains("Key199="))
                ++partial;
        }
    });
    for (int i = 0; i < 40; ++i) {
        handle("0x026", {QString::number(2000 + i)});
        handle("0x027", {QStringLiteral("c%1").arg(i)});
        handle("0x025", {i % 2 ? "1" : "0"});
    }
    stop = true;
    agent.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(partial.load(), 0);
    EXPECT_EQ(ini(file, "Settings", "Port"), "2039");
    EXPECT_EQ(ini(file, "Settings", "Community"), "c39");
}
