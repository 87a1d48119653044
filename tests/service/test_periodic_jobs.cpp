/*
 * Drives the timer methods of PeriodicJobs by hand and checks which outside steps a tick takes and
 * what it leaves in the INI files. RecordingJobs overrides the steps that would reach the database
 * or the mail control and notes those that act as texts in calls, so a test compares plain strings
 * in order. Input comes from the global tables, from members such as BackupDate and from a manual
 * clock that stands at 2026/03/10 08:30 until a test moves it. A tick is just a method call, so no
 * real time passes. The tables outlive a test, so the fixture empties them before and after.
 */
#include "database/SettingsCache.h"
#include "device_link/ConnectionTable.h"
#include "device_link/IPDongleTable.h"
#include "device_link/mGSini.h"
#include "platform/Clock.h"
#include "service/PeriodicJobs.h"
#include "service/ServiceEnvironment.h"
#include "tests/support/LoggedWarnings.h"
#include "tests/support/TempFolderTest.h"

#include <QDir>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace corvantis;

namespace {

// The jobs with their calls to the database and the mail control recorded
// instead of made; INI files are written for real in the test's folder.
class RecordingJobs : public PeriodicJobs {
public:
    using PeriodicJobs::PeriodicJobs;

    QStringList calls;
    // What exportDay returns when it does not throw; false stands for a day whose files were not
    // all written.
    bool exportsWrite = true;
    // The reason a failed export gives for its files.
    QString exportError;
    bool exportThrows = false;
    // Runs in the middle of an export, where the real one lets events run.
    std::function<void()> duringExport;
    QStringList queuedMails; // "key path", oldest first

protected:
    void writeTimeLog(int group, int pdu) override { calls << QStringLiteral("timelog %1 %2").arg(group).arg(pdu); }
    bool exportDay(const QString &date, QString &error) override
    {
        // Noted before the outcome is decided, so an attempt that fails or throws still shows up
        // in calls and retries can be counted.
        calls << "export " + date;
        if (duringExport)
            duringExport();
        // Handed over before the throw, so a throwing export leaves this text with its caller too;
        // a test that wants no reason must clear exportError.
        error = exportError;
        if (exportThrows)
            throw std::runtime_error("selection failed");
        return exportsWrite;
    }
    void deleteFolder(const QString &path) override { calls << "delete " + path; }
    // Only looks at the oldest entry and leaves it queued; sendMail takes it out. An empty queue
    // gives an empty path and leaves key as it was. Entries are split at the blank, so neither key
    // nor path may contain one.
    QString nextQueuedMail(QString &key) override
    {
        if (queuedMails.isEmpty())
            return {};
        const QStringList parts = queuedMails.first().split(' ');
        key = parts[0];
        return parts[1];
    }
    void sendMail(const QString &key, const QString &path) override
    {
        calls << "send " + key + " " + path;
        // Without this the next tick would find the same mail again and send it twice.
        queuedMails.removeFirst();
    }
};

// Assigns fresh values to the three global tables, so no connection, PDU or setting of one test
// reaches the next.
void clearTables()
{
    ConnectionTable = ConnectionTableArray{};
    IPDongleTable = IPDongleTableArray{};
    SettingsCache = SettingsCacheRecord{};
}

class PeriodicJobsTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        // Has to come before the backup switch is set below, which it would otherwise wipe out.
        clearTables();
        paths = ProgramPaths::under(dir.path());
        config.WWWPath = dir.filePath("www");
        env = std::make_unique<ServiceEnvironment>(paths, clock);
        jobs = std::make_unique<RecordingJobs>(*env, paths, config);
        SettingsCache.BackupSetting.Enable = "1";
    }
    void TearDown() override
    {
        // The jobs were built on the environment, so they are destroyed before it.
        jobs.reset();
        env.reset();
        clearTables();
    }
    // Every tenth tick is an export attempt, so backupTicks(10) from a count of 0 makes exactly
    // one.
    void backupTicks(int count)
    {
        for (int i = 0; i < count; ++i)
            jobs->tmr_Backup_Timer();
    }
    // Reads the file rather than the member, so a test sees that the new date was also written to
    // disk.
    QString storedBackupDate() const { return toGetINI("temp", "data", paths.TempIniFile); }

    platform::ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(8, 30))};
    ProgramPaths paths;
    ConfigValues config;
    std::unique_ptr<ServiceEnvironment> env;
    std::unique_ptr<RecordingJobs> jobs;
};

// Today is 03/10, so a backup date of 03/07 leaves three finished days: 07, 08 and 09. Each
// attempt exports the day BackupDate names and then moves the date on by one, in memory and in the
// file.
TEST_F(PeriodicJobsTest, BacklogIsExportedOneDayPerTenthTickOldestFirst)
{
    jobs->BackupDate = "2026/03/07";
    backupTicks(9);
    EXPECT_TRUE(jobs->calls.isEmpty());
    backupTicks(1);
    // The day's Temp_ folder under WWWPath is deleted before the export runs, and its name is the
    // date without slashes.
    EXPECT_EQ(jobs->calls, QStringList({"delete " + dir.filePath("www") + "/Temp_20260307", "export 2026/03/07"}));
    EXPECT_EQ(jobs->BackupDate, "2026/03/08");
    EXPECT_EQ(storedBackupDate(), "2026/03/08");

    // Twenty ticks are two attempts, for 03/08 and 03/09, which bring the date up to today.
    backupTicks(20);
    EXPECT_EQ(jobs->calls.filter("export"),
              QStringList({"export 2026/03/07", "export 2026/03/08", "export 2026/03/09"}));
    EXPECT_EQ(jobs->BackupDate, "2026/03/10");
    EXPECT_EQ(storedBackupDate(), "2026/03/10");

    // Today is not over yet: nothing more until the clock passes midnight.
    backupTicks(30);
    EXPECT_EQ(jobs->calls.filter("export").size(), 3);
    // One minute past midnight is enough to make 03/10 a finished day.
    clock.setNow(QDateTime(QDate(2026, 3, 11), QTime(0, 1)));
    backupTicks(10);
    EXPECT_EQ(jobs->calls.filter("export").last(), "export 2026/03/10");
    EXPECT_EQ(storedBackupDate(), "2026/03/11");
}

// Each case runs a full ten ticks, so the attempt comes due and is turned down by the switch or
// the date. The date must stay untouched, or days would be skipped once backup is switched on.
TEST_F(PeriodicJobsTest, NothingIsExportedWhenSwitchedOffOrDateNotBeforeToday)
{
    struct Case {
        const char *name;
        QString enable;
        QString date;
    };
    const Case cases[] = {
        {"backup off", "0", "2026/03/01"},
        {"backup setting empty", "", "2026/03/01"},
        {"date today", "1", "2026/03/10"},
        {"date ahead", "1", "2026/04/01"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        jobs->calls.clear();
        SettingsCache.BackupSetting.Enable = c.enable;
        jobs->BackupDate = c.date;
        backupTicks(10);
        EXPECT_TRUE(jobs->calls.isEmpty());
        EXPECT_EQ(jobs->BackupDate, c.date);
        // The count is back at 0, so the next case needs ten ticks again.
        EXPECT_EQ(jobs->backupTicks(), 0);
    }
}

// Ticks count while backup is off, and the switch is looked at when the tenth comes. Here 4 ticks
// off and 5 on make 9 and export nothing; the next one exports. If only ticks with backup on
// counted, four more would be needed.
TEST_F(PeriodicJobsTest, SwitchingBackupOnTakesEffectAtNextTenthTick)
{
    jobs->BackupDate = "2026/03/09";
    SettingsCache.BackupSetting.Enable = "0";
    backupTicks(4);
    SettingsCache.BackupSetting.Enable = "1";
    backupTicks(5);
    EXPECT_TRUE(jobs->calls.isEmpty());
    backupTicks(1);
    EXPECT_EQ(jobs->calls.filter("export"), QStringList({"export 2026/03/09"}));
}

TEST_F(PeriodicJobsTest, FailedExportKeepsBackupDateAndIsRetried)
{
    jobs->BackupDate = "2026/03/08";
    // Puts the date in the file beforehand, so the later check shows that neither failure
    // overwrote it.
    toSetINI("temp", "data", "2026/03/08", paths.TempIniFile);
    jobs->exportsWrite = false;
    backupTicks(10);
    // Back to true, so that the exception alone makes the second attempt fail.
    jobs->exportsWrite = true;
    jobs->exportThrows = true;
    backupTicks(10);
    EXPECT_EQ(jobs->BackupDate, "2026/03/08");
    EXPECT_EQ(storedBackupDate(), "2026/03/08");
    // The running flag must be cleared after an exception as well, or no later tick could export.
    EXPECT_FALSE(jobs->backupRunning());

    jobs->exportThrows = false;
    backupTicks(10);
    EXPECT_EQ(jobs->calls.filter("export"),
              QStringList({"export 2026/03/08", "export 2026/03/08", "export 2026/03/08"}));
    EXPECT_EQ(storedBackupDate(), "2026/03/09");
}

// However many files failed, an attempt writes one line, which names the
// backup folder (the front end's text, quoted) and the files' reason.
TEST_F(PeriodicJobsTest, FailedExportLogsOneLinePerAttemptNamingTheFolderAndTheReason)
{
    jobs->BackupDate = "2026/03/08";
    // The path holds a real line break and two backslashes. In the logged line the break appears
    // as a backslash and an n, which keeps it one line, and the two backslashes appear as two.
    SettingsCache.BackupSetting.LogPath = "/srv/back\nup\\\\x/";
    jobs->exportsWrite = false;
    jobs->exportError = "Permission denied";
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A new capture for each round, so lines holds this attempt's output alone and the second
        // failure is seen to be logged again.
        LoggedWarnings warnings;
        backupTicks(10);
        EXPECT_EQ(warnings.lines,
                  QStringList({"backup of 2026/03/08 incomplete; the backup date stays: the daily log files could not "
                               "be written into the backup folder \"/srv/back\\nup\\\\x/\": Permission denied"}));
    }

    // A failure without a file's reason (a selection that failed) says only
    // what became of the day, after the failure's own line.
    jobs->exportError.clear();
    jobs->exportThrows = true;
    LoggedWarnings warnings;
    backupTicks(10);
    // Stops the test here on a wrong count, since the next check reads the second entry.
    ASSERT_EQ(warnings.lines.size(), 2) << warnings.lines.join('\n').toStdString();
    EXPECT_EQ(warnings.lines[1], "backup of 2026/03/08 incomplete; the backup date stays");
    EXPECT_EQ(jobs->BackupDate, "2026/03/08");
}

TEST_F(PeriodicJobsTest, TickDuringRunningExportDoesNotExportAgain)
{
    jobs->BackupDate = "2026/03/05";
    // A whole ten minutes pass inside the export's event waits.
    int nested = 0;
    // Ticks only on its first call; if the guard failed, nesting on every call would recurse
    // without end.
    jobs->duringExport = [&] {
        if (nested++ == 0)
            backupTicks(10);
    };
    backupTicks(10);
    // Eleven or more exports are not needed to show a fault: one nested export would already add a
    // second entry and move the date past 03/06.
    EXPECT_EQ(jobs->calls.filter("export"), QStringList({"export 2026/03/05"}));
    EXPECT_EQ(jobs->BackupDate, "2026/03/06");
    EXPECT_EQ(storedBackupDate(), "2026/03/06");
    EXPECT_FALSE(jobs->backupRunning());

    // The guard is released: the next tenth tick exports the next day.
    backupTicks(10);
    EXPECT_EQ(jobs->calls.filter("export").last(), "export 2026/03/06");
    EXPECT_EQ(jobs->BackupDate, "2026/03/07");
}

TEST_F(PeriodicJobsTest, ReadingLogOnlyForAnsweringPDUsOfConnectedGroups)
{
    // Fills the three fields a PDU needs to be logged. The cases below take one away at a time, so
    // each is shown to be required by itself.
    auto answeringPDU = [](int group, int pdu) {
        PDURecord &record = IPDongleTable[group].PDUs[pdu];
        record.PDUID = QStringLiteral("ID%1-%2").arg(group).arg(pdu);
        record.ModelNumber = "MODEL-24";
        record.LinkageCheck = "1";
    };
    ConnectionTable[0].ConnStatus = "1";
    answeringPDU(0, 0);
    answeringPDU(0, 15);
    answeringPDU(0, 3);
    IPDongleTable[0].PDUs[3].LinkageCheck = "0"; // not answering
    answeringPDU(0, 4);
    IPDongleTable[0].PDUs[4].PDUID.clear(); // no identity yet
    answeringPDU(0, 5);
    IPDongleTable[0].PDUs[5].ModelNumber.clear();
    // Not connected, though its records still show answering PDUs.
    ConnectionTable[1].ConnStatus = "0";
    answeringPDU(1, 0);
    ConnectionTable[2].ConnStatus = "";
    answeringPDU(2, 0);
    ConnectionTable[14].ConnStatus = "1";
    answeringPDU(14, 7);

    jobs->tmr_TimeLog_Timer();
    // Results come by group and then by PDU number, not in the order the records were filled.
    EXPECT_EQ(jobs->calls, QStringList({"timelog 0 0", "timelog 0 15", "timelog 14 7"}));
}

TEST_F(PeriodicJobsTest, ServiceSwitchIsMirroredIntoAgentControlFile)
{
    // Any whole number but 0 counts as on, negative ones too, and so does "true" in either
    // spelling; the other texts here, the empty one included, count as off.
    const struct {
        QString setting;
        QString service;
    } cases[] = {
        {"1", "1"},  {"0", "0"}, {"", "0"},      {"true", "1"}, {"True", "1"},
        {"-1", "1"}, {"2", "1"}, {"false", "0"}, {"yes", "0"},  {"0.0", "0"},
    };
    // The agent's control file as installed, with its other keys.
    put("SNMP/SNMPSetting.ini", "[Application]\r\nClose=0\r\nService=0\r\n");
    // Makes sure the file just written is the one the jobs use; otherwise the loop would not be
    // testing an installed file with other keys in it.
    ASSERT_EQ(path("SNMP/SNMPSetting.ini"), paths.SNMPSettingFile);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        SettingsCache.SNMPConfiguration.Enable = c.setting;
        jobs->tmr_SNMPSer_Timer();
        EXPECT_EQ(toGetINI("Application", "Service", paths.SNMPSettingFile), c.service);
        // Only Service may change: Close shares its section and must survive each rewrite.
        EXPECT_EQ(toGetINI("Application", "Close", paths.SNMPSettingFile), "0");
    }
}

TEST_F(PeriodicJobsTest, OneQueuedMailPerTickOldestFirst)
{
    // With an empty queue nothing is sent.
    jobs->SendQueuedMail();
    EXPECT_TRUE(jobs->calls.isEmpty());
    jobs->queuedMails = {"7 /cache/a.eml", "9 /cache/b.eml"};
    jobs->tmr_SMTPSer_Timer();
    EXPECT_EQ(jobs->calls, QStringList({"send 7 /cache/a.eml"}));
    jobs->tmr_SMTPSer_Timer();
    // Third tick for two mails: the queue is empty by now, so no further send is noted.
    jobs->tmr_SMTPSer_Timer();
    EXPECT_EQ(jobs->calls, QStringList({"send 7 /cache/a.eml", "send 9 /cache/b.eml"}));
}

} // namespace
