// The service's daily backup against a scratch database: the real exports
// into the backup folder that the front end sets, driven through the job's
// tick with a set clock.

#include "database/DailyLogFiles.h"
#include "database/SettingsCache.h"
#include "platform/TextChecks.h"
#include "service/PeriodicJobs.h"
#include "tests/service/HandlerRig.h"
#include "tests/support/LoggedWarnings.h"

#include <QFile>

using namespace corvantis;

namespace {

class BackupJob : public HandlerRig {
protected:
    void SetUp() override
    {
        HandlerRig::SetUp();
        if (!databaseReady())
            return;
        m_clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(8, 30)));
        m_paths = ProgramPaths::under(m_folder.path());
        // No document root: the job then leaves the CSV folder alone.
        m_config.WWWPath = QStringLiteral("0");
        m_env = std::make_unique<ServiceEnvironment>(m_paths, m_clock);
        ASSERT_TRUE(m_env->openDatabase(dbtest::superuserPassword(), QStringLiteral("postgres"), m_db->name()));
        m_jobs = std::make_unique<PeriodicJobs>(*m_env, m_paths, m_config);
        request("0x021", {"1"});
        ASSERT_EQ(SettingsCache.BackupSetting.Enable, "1");
    }
    void TearDown() override
    {
        m_jobs.reset();
        m_env.reset();
        HandlerRig::TearDown();
    }

    // Ten ticks of the backup timer: one attempt at the backup date's day.
    void attempt()
    {
        for (int i = 0; i < PeriodicJobs::BackupTickCount; ++i)
            m_jobs->tmr_Backup_Timer();
    }

    ProgramPaths m_paths;
    ConfigValues m_config;
    std::unique_ptr<ServiceEnvironment> m_env;
    std::unique_ptr<PeriodicJobs> m_jobs;
};

} // namespace

// The folder cannot be written: each attempt writes one line, which names
// the folder and the reason, and the day stays to be exported; once the
// front end names a folder that can be written, the day is exported.
TEST_F(BackupJob, AnUnwritableFolderLogsOneLinePerAttemptAndTheDayFollowsOnceItIsWritable)
{
    // A path through a regular file: no folder can be made below it, also
    // for root, whom file modes do not stop.
    QFile blocker(m_folder.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = blocker.fileName() + QStringLiteral("/backup/");
    request("0x022", {unwritable});
    ASSERT_EQ(backupFolder(), unwritable);
    m_jobs->BackupDate = QStringLiteral("2026/03/08");

    const QString expected = QStringLiteral("backup of 2026/03/08 incomplete; the backup date stays: the daily log "
                                            "files could not be written into the backup folder %1: ")
                                 .arg(platform::logQuoted(unwritable));
    for (int i = 0; i < 2; ++i) {
        LoggedWarnings warnings;
        attempt();
        ASSERT_EQ(warnings.lines.size(), 1) << warnings.lines.size() << " lines, the first:\n"
                                            << warnings.lines.value(0).toStdString();
        EXPECT_TRUE(warnings.lines[0].startsWith(expected)) << warnings.lines[0].toStdString();
        EXPECT_GT(warnings.lines[0].size(), expected.size()) << "the reason follows";
        EXPECT_EQ(m_jobs->BackupDate, "2026/03/08");
    }

    const QString writable = m_folder.filePath(QStringLiteral("backup")) + QLatin1Char('/');
    request("0x022", {writable});
    LoggedWarnings warnings;
    attempt();
    EXPECT_EQ(warnings.lines, QStringList());
    EXPECT_EQ(m_jobs->BackupDate, "2026/03/09");
    EXPECT_TRUE(QFile::exists(dailySystemLogFile(dailyLogRoot(writable), QDate(2026, 3, 8))));
    EXPECT_TRUE(QFile::exists(dailyPDULogFile(dailyLogRoot(writable), "15", QDate(2026, 3, 8), "16")));
}
