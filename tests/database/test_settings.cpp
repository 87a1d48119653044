/*
 * Checks the settings loaders and setters of uctlADO against a scratch PostgreSQL database. The
 * toGET methods copy rows into the global caches SettingsCache, PastLogTable and SystemUserTable;
 * the toChange methods write back to the tables. The setter tests mostly take a snapshot with
 * cells(), call a setter and compare through changes(), so a stray write to a neighbouring cell
 * fails as well. Setters that work on a table entry take their row key from the cache, so their
 * tests call loadAll() first.
 */
#include "tests/support/ServiceDatabaseTest.h"
#include "tests/support/ProcessTables.h"
#include "database/core/DatabaseError.h"
#include "database/core/DatabaseSettings.h"
#include "tests/support/DbTestEnv.h"
#include "database/PastLogTable.h"
#include "database/core/SchemaStatements.h"
#include "database/core/SchemaTables.h"
#include "tests/support/ServiceDatabase.h"
#include "database/SettingsCache.h"
#include "database/SystemUserTable.h"
#include "database/uctlADO.h"
#include "platform/TextFormats.h"

#include <QMap>

#include <gtest/gtest.h>

#include <functional>

using namespace corvantis;

namespace {

// The tables that cells() reads. A setter's write to a table that is not listed here would go
// unnoticed by changes().
const QStringList kSettingsTables{"tb_SNMPConfiguration", "tb_SystemSetup", "tb_SMTPConfiguration",
                                  "tb_BackupSetting",     "tb_PastLog",     "tb_MailRecipient",
                                  "tb_SYSLogPastLog",     "tb_SystemUser"};

// A scratch service database with its default rows, and empty caches, as at
// process start.
class Settings : public dbtest::ServiceDatabaseTest<> {
protected:
    Settings()
        : ServiceDatabaseTest("settings")
    { }

    // Changes rows behind the loaders' and setters' backs. The values fill the question marks in
    // order, and a failing statement raises DatabaseError, which ends the test.
    void exec(const QString &sql, const QStringList &values = {}) { m_ado.runStatement(sql, values); }

    // Runs the loaders one after another. It can write as well: toGETTempUnit adds its row when
    // that is missing, so a snapshot taken before this call stays valid only while the row exists.
    void loadAll()
    {
        m_ado.toGETBackupSetting();
        m_ado.toGETAutoRefresh();
        m_ado.toGETAutoScan();
        m_ado.toGETTempUnit();
        m_ado.toGETSNMP();
        m_ado.toGETSMTP();
        m_ado.toGETSMTPRecipient();
        m_ado.toGETPastLog();
        m_ado.toGETSystemUser();
        m_ado.toGETLogPastLog();
    }

    // Every cell of the settings tables, keyed "table/row key/column".
    QMap<QString, QString> cells()
    {
        QMap<QString, QString> all;
        for (const QString &name : kSettingsTables) {
            const SchemaTable &table = schemaTable(name);
            const StatementResult result =
                m_ado.runStatement(QStringLiteral("SELECT * FROM %1").arg(quoteIdentifier(name)));
            for (const StatementRow &row : result.rows) {
                // The first primary key column alone names the row. In a table keyed by several
                // columns, rows could share a name here and overwrite each other in the map.
                const QString key = row.text(table.primaryKey.first());
                for (const QString &column : table.columnNames())
                    all.insert(QStringLiteral("%1/%2/%3").arg(name, key, column), row.text(column));
            }
        }
        return all;
    }

    // The cells that differ, as "table/key/column=new value"; a vanished or
    // new cell shows its value or "<none>".
    static QStringList changes(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
    {
        QStringList changed;
        // Both key lists are needed: the first finds rows that vanished, the second rows that are
        // new. A cell present in both is listed twice, so without removing duplicates its change
        // would be reported twice.
        QStringList keys = before.keys() + after.keys();
        keys.removeDuplicates();
        // Expected lists must follow this order. It is by character code, so capitals come before
        // small letters: "Type" precedes "fromDate".
        keys.sort();
        for (const QString &key : keys) {
            if (before.value(key, "<none>") != after.value(key, "<none>"))
                changed.append(key + "=" + after.value(key, "<none>"));
        }
        return changed;
    }
};

} // namespace

// Needs no database: backupFolder() works from the cached path. With the C++ escapes resolved,
// D:\\Logs\\Daily and D:\Logs\Daily both give D:\Logs\Daily, while a path with forward slashes and
// an empty one pass unchanged.
TEST(SettingsCacheHelpers, BackupFolderTakesEitherBackslashForm)
{
    const QList<std::pair<QString, QString>> cases{
        {"C:\\", "C:\\"},
        {"C:\\\\", "C:\\"},
        {"D:\\\\Logs\\\\Daily", "D:\\Logs\\Daily"},
        {"D:\\Logs\\Daily", "D:\\Logs\\Daily"},
        {"/var/log/corvantis", "/var/log/corvantis"},
        {"", ""},
    };
    for (const auto &[cached, folder] : cases) {
        SettingsCache.BackupSetting.LogPath = cached;
        EXPECT_EQ(backupFolder(), folder) << cached.toStdString();
    }
    // The cache is global and outlives this test, so it is reset for whichever test runs next in
    // the process.
    SettingsCache = SettingsCacheRecord{};
}

TEST_F(Settings, StartupLoadFillsEveryCacheFromTheDefaultRows)
{
    // Start-up stores the PC's own address before the caches are loaded.
    EXPECT_TRUE(m_ado.toChangeSNMPServer("192.168.10.7"));
    loadAll();

    const auto &s = SettingsCache;
    EXPECT_EQ(s.SNMPConfiguration,
              (SettingsCacheRecord::SNMPConfigurationFields{"0", "192.168.10.7", "161", "public", "C:\\"}));
    EXPECT_EQ(s.BackupSetting, (SettingsCacheRecord::BackupSettingFields{"1", "C:\\"}));
    EXPECT_EQ(backupFolder(), "C:\\");
    EXPECT_EQ(s.SystemSetup, (SettingsCacheRecord::SystemSetupFields{"20", "5", "0"}));
    EXPECT_EQ(s.SMTPConfiguration,
              (SettingsCacheRecord::SMTPConfigurationFields{"0", "0.0.0.0", "0", "0.0.0.0", "0", "user@example.com",
                                                            "User name", "", "15"}));
    // The default rows have the keys 01 to 09 and fill entries 0 to 8. No tenth row exists, so
    // entry 9 must still be as it was before loading.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s.MailRecipient[i], (MailRecipientRecord{QStringLiteral("0%1").arg(i + 1), ""})) << i;
    EXPECT_EQ(s.MailRecipient[9], MailRecipientRecord{});
    EXPECT_EQ(s.SYSLogPastLog, (SettingsCacheRecord::SYSLogPastLogFields{"2011", "01", "01", "2011", "01", "01"}));

    for (int i = 0; i < PastLogCount; ++i) {
        EXPECT_EQ(PastLogTable[i],
                  (PastLogRecord{platform::twoDigits(i + 1), "0", "01", "2011", "01", "01", "2011", "01", "01"}))
            << i;
    }

    // User keys start at 00 and so equal the index, whereas recipient and past-log keys are one
    // higher than theirs. Row 00 is the enabled administrator; the others are disabled slots with
    // an empty name and digest.
    const QString stamp = "2011/01/01 00:00:00";
    EXPECT_EQ(
        SystemUserTable[0],
        (SystemUserRecord{"00", "1", "admin", DatabaseSettings().administratorPasswordDigest, "1", stamp, stamp}));
    for (int i = 1; i < SystemUserCount; ++i)
        EXPECT_EQ(SystemUserTable[i], (SystemUserRecord{QStringLiteral("0%1").arg(i), "0", "", "", "0", stamp, stamp}))
            << i;
}

TEST_F(Settings, TempUnitRowIsAddedWhenMissingAndLeftAloneWhenPresent)
{
    // With the row gone the loader has to supply the default "0" twice, in the cache and as a new
    // row in the table.
    exec("DELETE FROM \"tb_SystemSetup\" WHERE \"Idx\" = ?", {"TempUnit"});
    m_ado.toGETTempUnit();
    EXPECT_EQ(SettingsCache.SystemSetup.TempUnit, "0");
    EXPECT_EQ(cells().value("tb_SystemSetup/TempUnit/Value"), "0");

    // A value other than the default is needed here. With "0" in the row, a loader that overwrote
    // it with the default would look the same as one that left it alone.
    exec("UPDATE \"tb_SystemSetup\" SET \"Value\" = ? WHERE \"Idx\" = ?", {"1", "TempUnit"});
    const auto before = cells();
    m_ado.toGETTempUnit();
    EXPECT_EQ(SettingsCache.SystemSetup.TempUnit, "1");
    EXPECT_EQ(changes(before, cells()), QStringList{});
}

TEST_F(Settings, MissingRowLeavesItsFieldsAsTheyWere)
{
    exec("DELETE FROM \"tb_SMTPConfiguration\"");
    exec("DELETE FROM \"tb_BackupSetting\"");
    // Set after the rows are deleted and before loading, so the loader meets a non-empty field.
    // Enable is left empty, and the two together show that a missing row neither clears a field
    // nor fills in a default.
    SettingsCache.BackupSetting.LogPath = "kept";

    m_ado.toGETSMTP();
    m_ado.toGETBackupSetting();

    EXPECT_EQ(SettingsCache.SMTPConfiguration, SettingsCacheRecord::SMTPConfigurationFields{})
        << "an empty switch counts as off";
    EXPECT_EQ(SettingsCache.BackupSetting, (SettingsCacheRecord::BackupSettingFields{"", "kept"}));
}

TEST_F(Settings, TableEntriesFollowKeyOrderAndKeepWhatLiesPastTheLastRow)
{
    // Removes the default rows so that three known keys remain. Key 05 then lands in entry 2, not
    // in entry 4, because the loader counts rows and does not turn the key into an index.
    exec("DELETE FROM \"tb_MailRecipient\"");
    // Inserted out of order: the entry is the position in key order.
    exec("INSERT INTO \"tb_MailRecipient\" VALUES (?, ?), (?, ?), (?, ?)",
         {"05", "five@example.com", "01", "one@example.com", "02", ""});
    // Entry 3 is the first one past the three rows, so a loader that cleared the rest of the array
    // would be caught here.
    SettingsCache.MailRecipient[3] = {"xx", "stale@example.com"};

    m_ado.toGETSMTPRecipient();

    const auto &r = SettingsCache.MailRecipient;
    EXPECT_EQ(r[0], (MailRecipientRecord{"01", "one@example.com"}));
    EXPECT_EQ(r[1], (MailRecipientRecord{"02", ""}));
    EXPECT_EQ(r[2], (MailRecipientRecord{"05", "five@example.com"}));
    EXPECT_EQ(r[3], (MailRecipientRecord{"xx", "stale@example.com"})) << "no loader clears an entry";
    for (int i = 4; i < MailRecipientCount; ++i)
        EXPECT_EQ(r[i], MailRecipientRecord{}) << i;
}

TEST_F(Settings, RowsBeyondTheCacheAreLeftOut)
{
    // Together with the nine default rows this makes twelve for ten entries: key 10 takes entry 9,
    // and 11 and 12 find no place. A loader without an upper bound would write past the array.
    for (const char *key : {"10", "11", "12"})
        exec("INSERT INTO \"tb_MailRecipient\" VALUES (?, ?)", {key, QStringLiteral("r%1@example.com").arg(key)});
    // A sixth user for a table of five. It sorts after 04, so the last entry must still be 04.
    exec("INSERT INTO \"tb_SystemUser\" VALUES (?, ?, ?, ?, ?, ?, ?)",
         {"05", "1", "extra", "", "0", "2011/01/01 00:00:00", "2011/01/01 00:00:00"});

    m_ado.toGETSMTPRecipient();
    m_ado.toGETSystemUser();

    EXPECT_EQ(SettingsCache.MailRecipient[8].Idx, "09");
    EXPECT_EQ(SettingsCache.MailRecipient[9], (MailRecipientRecord{"10", "r10@example.com"}));
    EXPECT_EQ(SystemUserTable[4].SystemUserID, "04");
}

// A broken settings table must not stop the start-up: its cache stays as it
// was, whole, and the loaders after it still run.
TEST_F(Settings, FailingLoaderLeavesItsCacheAndTheOthersLoad)
{
    struct Case {
        const char *breakage;
        // Reads the global cache when called, not when the case is built, so it can be evaluated
        // after loading.
        std::function<bool()> untouched;
    };
    // Two cases drop just one column. The remaining columns stay readable, so a loader that filled
    // its fields one by one would leave a half-filled cache, which the comparison with an empty
    // one detects. CASCADE also removes whatever depends on the user table, which would otherwise
    // block the drop.
    const QList<Case> cases{
        {"ALTER TABLE \"tb_SMTPConfiguration\" DROP COLUMN \"Interval\"",
         [] { return SettingsCache.SMTPConfiguration == SettingsCacheRecord::SMTPConfigurationFields{}; }},
        {"ALTER TABLE \"tb_PastLog\" DROP COLUMN \"toDate\"", [] { return PastLogTable == PastLogTableArray{}; }},
        {"DROP TABLE \"tb_SystemUser\" CASCADE", [] { return SystemUserTable == SystemUserTableArray{}; }},
        {"DROP TABLE \"tb_SystemSetup\"",
         [] { return SettingsCache.SystemSetup == SettingsCacheRecord::SystemSetupFields{}; }},
    };
    // The damage is done in full before the single load, so loaders fail at several points of the
    // same run. tb_SystemSetup alone serves three of them: AutoRefresh, AutoScan and TempUnit.
    for (const Case &c : cases)
        exec(c.breakage);

    EXPECT_NO_THROW(loadAll());

    for (const Case &c : cases)
        EXPECT_TRUE(c.untouched()) << c.breakage;
    // These caches belong to loaders around the failing ones. The backup settings load first and
    // the system log range last, so the final check shows that the run reached its end.
    EXPECT_EQ(SettingsCache.BackupSetting.Enable, "1");
    EXPECT_EQ(SettingsCache.SNMPConfiguration.Port, "161");
    EXPECT_EQ(SettingsCache.MailRecipient[8].Idx, "09");
    EXPECT_EQ(SettingsCache.SYSLogPastLog.toYear, "2011");
}

TEST_F(Settings, EachSingleSetterChangesExactlyItsCellAndNoCache)
{
    struct Case {
        const char *name;
        // A pointer to member lets one loop drive setters that share this signature.
        bool (uctlADO::*setter)(const QString &);
        QString value;
        QString cell; // table/key/column
        // Differs from the value passed in for the backup path alone, whose doubled backslashes
        // are stored as single ones. The community string keeps its quote and backslash as given.
        QString stored;
    };
    // Each value has to differ from the one in the row, for example 30 against the default 20 for
    // AutoRefresh. Otherwise changes() would return an empty list and the case would fail.
    const QList<Case> cases{
        {"BackupSettingEnable", &uctlADO::toChangeBackupSettingEnable, "0", "tb_BackupSetting/SystemCore/Enable", "0"},
        {"BackupSettingPath", &uctlADO::toChangeBackupSettingPath, "D:\\\\Logs\\\\",
         "tb_BackupSetting/SystemCore/LogPath", "D:\\Logs\\"},
        {"AutoRefresh", &uctlADO::toChangeSystemSettingAutoRefresh, "30", "tb_SystemSetup/AutoRefresh/Value", "30"},
        {"AutoScan", &uctlADO::toChangeSystemSettingAutoScan, "9", "tb_SystemSetup/AutoScan/Value", "9"},
        {"TempUnit", &uctlADO::toChangeSystemSettingTempUnit, "1", "tb_SystemSetup/TempUnit/Value", "1"},
        {"SNMPEnable", &uctlADO::toChangeSNMPEnable, "1", "tb_SNMPConfiguration/SystemCore/Enable", "1"},
        {"SNMPServer", &uctlADO::toChangeSNMPServer, "10.0.0.2", "tb_SNMPConfiguration/SystemCore/IPAddress",
         "10.0.0.2"},
        {"SNMPPort", &uctlADO::toChangeSNMPPort, "1161", "tb_SNMPConfiguration/SystemCore/Port", "1161"},
        {"SNMPCommunity", &uctlADO::toChangeSNMPCommunityString, "it's \\ mine",
         "tb_SNMPConfiguration/SystemCore/CommunityString", "it's \\ mine"},
        {"SMTPEnable", &uctlADO::toChangeSMTPEnable, "1", "tb_SMTPConfiguration/SystemCore/Enable", "1"},
        {"SMTPServer", &uctlADO::toChangeSMTPServer, "127.0.0.1", "tb_SMTPConfiguration/SystemCore/SMTPSer",
         "127.0.0.1"},
        {"SMTPPort", &uctlADO::toChangeSMTPPort, "2525", "tb_SMTPConfiguration/SystemCore/SMTPPort", "2525"},
        {"POP3Server", &uctlADO::toChangePOP3Server, "127.0.0.2", "tb_SMTPConfiguration/SystemCore/POP3Ser",
         "127.0.0.2"},
        {"POP3Port", &uctlADO::toChangePOP3Port, "110", "tb_SMTPConfiguration/SystemCore/POP3Port", "110"},
        {"SMTPUserEmail", &uctlADO::toChangeSMTPUserEmail, "ops@example.com",
         "tb_SMTPConfiguration/SystemCore/UserEmail", "ops@example.com"},
        {"SMTPUserName", &uctlADO::toChangeSMTPUserName, "O'Hara", "tb_SMTPConfiguration/SystemCore/UserName",
         "O'Hara"},
        {"SMTPUserPassword", &uctlADO::toChangeSMTPUserPassword, "p;w'd",
         "tb_SMTPConfiguration/SystemCore/UserPassword", "p;w'd"},
        {"SMTPInterval", &uctlADO::toChangeSMTPInterval, "", "tb_SMTPConfiguration/SystemCore/Interval", ""},
    };
    // Fills the caches first, so the comparison below is made against real values rather than
    // empty fields.
    loadAll();
    const SettingsCacheRecord cache = SettingsCache;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, because the changes of earlier cases stay in the database.
        const auto before = cells();
        EXPECT_TRUE((m_ado.*c.setter)(c.value));
        EXPECT_EQ(changes(before, cells()), QStringList{c.cell + "=" + c.stored});
        EXPECT_EQ(SettingsCache, cache) << "setters leave the cache to their caller";

        // Storing the value the row already holds still counts its row.
        const auto now = cells();
        EXPECT_TRUE((m_ado.*c.setter)(c.value));
        EXPECT_EQ(changes(now, cells()), QStringList{});
    }
}

// SMTP ends each command with a line break, so a stored address or name containing one could be
// read as a further command. The setters refuse such text with an exception and write nothing.
TEST_F(Settings, LineBreaksAreRefusedWhereTheValueLeavesTheDatabase)
{
    using Setter = bool (uctlADO::*)(const QString &);
    const QList<std::pair<const char *, Setter>> setters{
        {"BackupSettingPath", &uctlADO::toChangeBackupSettingPath},
        {"SNMPPort", &uctlADO::toChangeSNMPPort},
        {"SNMPCommunity", &uctlADO::toChangeSNMPCommunityString},
        {"SMTPServer", &uctlADO::toChangeSMTPServer},
        {"SMTPPort", &uctlADO::toChangeSMTPPort},
        {"SMTPUserEmail", &uctlADO::toChangeSMTPUserEmail},
        {"SMTPUserName", &uctlADO::toChangeSMTPUserName},
    };
    const auto before = cells();
    for (const auto &[name, setter] : setters) {
        // The break stands in the middle, at the end and at the start, as CR LF, LF alone and CR
        // alone. Either character by itself must be enough for a refusal.
        for (const QString value : {"a\r\nRCPT TO:<x@example.com>", "25\n", "\rpublic"}) {
            SCOPED_TRACE(std::string(name) + " " + value.toStdString());
            EXPECT_THROW((m_ado.*setter)(value), DatabaseError);
        }
    }

    // The recipient setter needs the row key from its cache entry. Without loading, the entry
    // would have no key and the call would return false instead of reaching the refusal.
    loadAll();
    // This setter writes the address held in the cache, so the line break has to be placed there
    // and not just in the argument.
    SettingsCache.MailRecipient[2].EmailAddress = "x@example.com\r\nDATA";
    EXPECT_THROW(m_ado.toChangeSMTPRecipient(2, SettingsCache.MailRecipient[2].EmailAddress), DatabaseError);

    EXPECT_EQ(changes(before, cells()), QStringList{});
}

// Separates the two ways a setter fails. An error from the database or a closed connection raises
// DatabaseError, while an update that runs but matches no row returns false.
TEST_F(Settings, FailuresRaiseAndMissingRowsReportFalse)
{
    const auto before = cells();
    EXPECT_THROW(m_ado.toChangeSMTPInterval("100"), DatabaseError) << "wider than its column";
    EXPECT_EQ(changes(before, cells()), QStringList{});

    exec("DELETE FROM \"tb_SNMPConfiguration\"");
    EXPECT_FALSE(m_ado.toChangeSNMPPort("162"));
    exec("DELETE FROM \"tb_SYSLogPastLog\"");
    EXPECT_FALSE(m_ado.toChangeLogPastLog());

    // After a deliberate close the setter does not reconnect on its own; callers must be ready for
    // the exception.
    m_ado.toCloseConn();
    EXPECT_THROW(m_ado.toChangeSMTPEnable("1"), DatabaseError);
}

TEST_F(Settings, PastLogSetterWritesTheEntryIntoItsGroupsRow)
{
    loadAll();
    // The fields are group, type, Par, then year, month and day of the start and of the end.
    PastLogTable[3] = {"04", "1", "07", "2024", "02", "28", "2024", "03", "01"};
    const auto before = cells();

    EXPECT_TRUE(m_ado.toChangePastLog(3));

    // Seven cells change, not eight: the end day is "01" both in the new entry and in the default
    // row, so toDate is missing from the list.
    EXPECT_EQ(changes(before, cells()),
              (QStringList{"tb_PastLog/04/Par=07", "tb_PastLog/04/Type=1", "tb_PastLog/04/fromDate=28",
                           "tb_PastLog/04/fromMonth=02", "tb_PastLog/04/fromYear=2024", "tb_PastLog/04/toMonth=03",
                           "tb_PastLog/04/toYear=2024"}));

    // The key is the entry's group, not the index.
    PastLogTable[5].PDUGroup = "09";
    // Entry 5 normally belongs to group 06. With its group set to 09, the entry's values go to row
    // 09, and row 06 keeps its type "0".
    PastLogTable[5].Type = "1";
    EXPECT_TRUE(m_ado.toChangePastLog(5));
    EXPECT_EQ(cells().value("tb_PastLog/09/Type"), "1");
    EXPECT_EQ(cells().value("tb_PastLog/06/Type"), "0");
}

// An entry without a key is an ordinary case and gives false. An index outside the table is a
// caller's mistake and raises, which has to happen before the array is touched.
TEST_F(Settings, EntryKeyedSettersChangeNothingWithoutAKeyOrOutsideTheirTable)
{
    loadAll();
    const auto before = cells();

    PastLogTable[2].PDUGroup.clear();
    PastLogTable[2].Type = "1";
    EXPECT_FALSE(m_ado.toChangePastLog(2));

    // Nine default rows: entry 9 has no key, yet its caller keeps the address.
    SettingsCache.MailRecipient[9].EmailAddress = "tenth@example.com";
    EXPECT_FALSE(m_ado.toChangeSMTPRecipient(9, "tenth@example.com"));
    EXPECT_EQ(SettingsCache.MailRecipient[9].EmailAddress, "tenth@example.com");

    // The indexes tried are -1 and the first one past the end: 15 for the past-log groups, 10 for
    // the recipients and 5 for the users.
    EXPECT_THROW(m_ado.toChangePastLog(-1), DatabaseError);
    EXPECT_THROW(m_ado.toChangePastLog(15), DatabaseError);
    EXPECT_THROW(m_ado.toChangeSMTPRecipient(10, "x@example.com"), DatabaseError);
    EXPECT_THROW(m_ado.toChangeSMTPRecipient(-1, "x@example.com"), DatabaseError);
    EXPECT_THROW(m_ado.toChangeSystemUserName(5, "eve"), DatabaseError);
    EXPECT_THROW(m_ado.toChangeSystemUserPassword(-1, "0123"), DatabaseError);
    EXPECT_THROW(m_ado.toChangeSystemUserEnable(5, "1", "eve", "0123"), DatabaseError);

    EXPECT_EQ(changes(before, cells()), QStringList{});
}

TEST_F(Settings, RecipientSetterWritesTheEntrysAddress)
{
    loadAll();
    SettingsCache.MailRecipient[2].EmailAddress = "duty@example.com";
    const auto before = cells();

    // The argument and the cache differ on purpose, and the cached address is the one stored. A
    // caller must therefore update the entry before calling; index 2 leads to row 03 through the
    // entry's key.
    EXPECT_TRUE(m_ado.toChangeSMTPRecipient(2, "other@example.com"));

    EXPECT_EQ(changes(before, cells()), QStringList{"tb_MailRecipient/03/EmailAddress=duty@example.com"});
}

// Unlike the recipient setter, these take the new values from their arguments and just the row key
// from the cache.
TEST_F(Settings, UserSettersChangeTheRowOfTheEntrysKey)
{
    loadAll();
    const QString digest = "0123456789ABCDEF0123456789ABCDEF";
    auto before = cells();

    EXPECT_TRUE(m_ado.toChangeSystemUserName(3, "O'Neil"));
    EXPECT_TRUE(m_ado.toChangeSystemUserPassword(3, digest));
    EXPECT_EQ(changes(before, cells()),
              (QStringList{"tb_SystemUser/03/Password=" + digest, "tb_SystemUser/03/UserID=O'Neil"}))
        << "the digest is stored as given, and no time stamp moves";

    before = cells();
    // The digest is already in the row from the call above, so Password does not show up among the
    // changes although it is passed again.
    EXPECT_TRUE(m_ado.toChangeSystemUserEnable(3, "1", "neil", digest));
    EXPECT_EQ(changes(before, cells()), (QStringList{"tb_SystemUser/03/Enable=1", "tb_SystemUser/03/UserID=neil"}));

    before = cells();
    // Disabling with an empty name and digest empties the slot, which leaves it like an unused
    // default row.
    EXPECT_TRUE(m_ado.toChangeSystemUserEnable(3, "0", "", ""));
    EXPECT_EQ(changes(before, cells()),
              (QStringList{"tb_SystemUser/03/Enable=0", "tb_SystemUser/03/Password=", "tb_SystemUser/03/UserID="}));

    // Entry 1 now points at row 04. The name must arrive there, while row 01 keeps its empty name,
    // which shows that the index itself does not choose the row.
    SystemUserTable[1].SystemUserID = "04";
    EXPECT_TRUE(m_ado.toChangeSystemUserName(1, "four"));
    EXPECT_EQ(cells().value("tb_SystemUser/04/UserID"), "four");
    EXPECT_EQ(cells().value("tb_SystemUser/01/UserID"), "");
}

TEST_F(Settings, SystemLogRangeIsWrittenFromTheCache)
{
    loadAll();
    // The setter has no arguments and writes this cached range. The end month "01" equals the
    // default, so five cells change and toMonth is not listed.
    SettingsCache.SYSLogPastLog = {"2023", "12", "30", "2024", "01", "02"};
    const auto before = cells();

    EXPECT_TRUE(m_ado.toChangeLogPastLog());

    EXPECT_EQ(changes(before, cells()),
              (QStringList{"tb_SYSLogPastLog/SystemCore/fromDate=30", "tb_SYSLogPastLog/SystemCore/fromMonth=12",
                           "tb_SYSLogPastLog/SystemCore/fromYear=2023", "tb_SYSLogPastLog/SystemCore/toDate=02",
                           "tb_SYSLogPastLog/SystemCore/toYear=2024"}));
}
