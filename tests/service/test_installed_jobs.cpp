// The installed service's minute jobs on the real server: an alarm of a
// simulated PDU mailed through a real SMTP server after the alarm gate, a
// mail kept queued while that server is down and sent once it is back, and
// the reading log written each minute for every answering PDU. The checks
// share one service run, as each of them waits for whole minutes.

#include "tests/support/DbTestEnv.h"
#include "tests/support/InstalledService.h"
#include "tests/support/SmtpTestServers.h"
#include "tests/support/WaitFor.h"
#include "tools/DongleSimulator.h"
#include "platform/TextFormats.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using namespace corvantis;
using dbtest::InstalledService;

namespace {

bool waitForDb(const std::function<bool()> &condition, int ms) { return testsupport::waitFor(condition, ms, 100); }

// The alarm gate, and how long a queued mail may wait for the next mail
// minute, with room for a loaded machine.
constexpr qint64 AlarmGateMs = 30000;
constexpr qint64 MailMinuteMs = 60000;
constexpr qint64 SlackMs = 15000;
constexpr int StatusRead = 0x16;

QDateTime rowTime(const QStringList &row) { return platform::fromStampText(row.value(0) + ' ' + row.value(1)); }

} // namespace

class InstalledJobs : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        rig = std::make_unique<InstalledService>();
        ASSERT_TRUE(rig->error().isEmpty()) << rig->error().toStdString();
        rig->resetRunState();
        rig->writeConfig();
        rig->installStandIns();
    }
    void TearDown() override
    {
        if (!rig)
            return;
        InstalledService::stop(service);
        EXPECT_EQ(rig->db.takeErrors(), QString());
        if (!HasFailure())
            return;
        std::cerr << "service output:\n" << rig->output(service).toStdString() << std::endl;
        for (const QStringList &row : rig->db.rows("SELECT \"PDUGroup\", \"DeviceLevel\", \"PDUID\", "
                                                   "\"ModelNumber\", \"LinkageCheck\", \"isAlive\" FROM \"tb_PDU\""))
            std::cerr << "tb_PDU " << row.join(' ').toStdString() << std::endl;
    }

    QString value(const QString &sql, const QStringList &values = {}) { return rig->db.value(sql, values); }
    QStringList queuedMailFiles()
    {
        QStringList files;
        for (const QStringList &row : rig->db.rows("SELECT \"FileName\" FROM \"tb_MailList\" ORDER BY \"Idx\""))
            files << row.value(0);
        return files;
    }
    // The Date and Time of a PDU's reading-log rows, oldest first.
    QList<QStringList> readingRows(const QString &group, const QString &level)
    {
        return rig->db.rows("SELECT \"Date\", \"Time\" FROM \"tb_PDUGroup" + group
                                + "Log\" WHERE \"DeviceLevel\" = ? ORDER BY \"Date\", \"Time\"",
                            {level});
    }

    std::unique_ptr<InstalledService> rig;
    QProcess service;
};

TEST_F(InstalledJobs, AlarmMailAfterTheGateQueuedWhileTheServerIsDownAndReadingsLoggedEachMinute)
{
    // Group 01 with PDUs at levels 1 and 2, group 02 with one at level 1.
    DongleSimulator dongle1(testLoopbackAddress(111));
    DongleSimulator dongle2(testLoopbackAddress(112));
    dongle1.setPDULevels({1, 2});
    dongle2.setPDULevels({1});
    ASSERT_TRUE(dongle1.start());
    ASSERT_TRUE(dongle2.start());
    rig->enableGroup("01", dongle1.address().toString());
    rig->enableGroup("02", dongle2.address().toString());
    auto sink = std::make_unique<SmtpSink>();
    ASSERT_TRUE(sink->started()) << sink->error().toStdString();
    const quint16 smtpPort = sink->port();
    rig->setMailServer(smtpPort, "ops@example.org");
    rig->db.exec("DELETE FROM \"tb_MailList\"");
    for (const char *group : {"01", "02"})
        rig->db.exec(QStringLiteral("DELETE FROM \"tb_PDUGroup%1Log\"").arg(QLatin1String(group)));

    ASSERT_TRUE(rig->startAndWaitUntilRunning(service)) << rig->output(service).toStdString();
    QElapsedTimer clock;
    clock.start();
    // The front end finds the PDUs of each group by reading every level.
    for (const char *group : {"1", "2"})
        ASSERT_EQ(rig->insertRequest(QStringLiteral("R-scan-") + QLatin1String(group),
                                     InstalledService::command(QStringLiteral("0x001"), {group})),
                  QString());

    // Circuit A of group 01's first PDU goes over its alarm current; the
    // gate runs from the first status reply that shows it.
    dongle1.pduReadings(1).circuitALoading = "170";
    qint64 alarmSeenAt = -1;
    QObject::connect(&dongle1, &DongleSimulator::frameReceived, &dongle1, [&](const QByteArray &frame) {
        if (alarmSeenAt < 0 && DongleSimulator::framePDUIndex(frame) == 0
            && DongleSimulator::frameCommandByte(frame) == StatusRead)
            alarmSeenAt = clock.elapsed();
    });
    ASSERT_TRUE(waitForDb([&] { return !queuedMailFiles().isEmpty(); }, 2 * MailMinuteMs));
    const qint64 queuedAt = clock.elapsed();
    ASSERT_GE(alarmSeenAt, 0);
    EXPECT_GE(queuedAt - alarmSeenAt, AlarmGateMs);
    EXPECT_LE(queuedAt - alarmSeenAt, AlarmGateMs + SlackMs);
    const QString alarmFile = queuedMailFiles().value(0);
    EXPECT_TRUE(QFileInfo(alarmFile).absoluteFilePath().startsWith(rig->program("EmailServ/Cache/")))
        << alarmFile.toStdString();

    ASSERT_TRUE(testsupport::waitFor([&] { return !sink->deliveries().isEmpty(); }, MailMinuteMs + SlackMs, 100));
    const qint64 deliveredAt = clock.elapsed();
    EXPECT_LE(deliveredAt - queuedAt, MailMinuteMs + SlackMs);
    ASSERT_EQ(sink->deliveries().size(), 1);
    const SmtpSink::Delivery alarm = sink->deliveries().first();
    EXPECT_EQ(alarm.recipients, QStringList{"ops@example.org"});
    EXPECT_TRUE(alarm.data.contains("Amp. alarm")) << alarm.data.toStdString();
    EXPECT_TRUE(alarm.data.contains("PDU Level 01")) << alarm.data.toStdString();
    EXPECT_TRUE(waitForDb([&] { return queuedMailFiles().isEmpty(); }, 10000));
    EXPECT_FALSE(QFile::exists(alarmFile));

    // The server goes down; the return to normal is mailed at once, as the
    // alarm lasted more than the gate, but stays queued at the next mail
    // minute.
    sink.reset();
    const int refusalsBefore = int(rig->output(service).count("stays queued"));
    dongle1.pduReadings(1).circuitALoading = "050";
    ASSERT_TRUE(waitForDb([&] { return queuedMailFiles().size() == 1; }, 30000));
    const QString normalFile = queuedMailFiles().value(0);
    ASSERT_TRUE(testsupport::waitFor([&] { return rig->output(service).count("stays queued") > refusalsBefore; },
                                     MailMinuteMs + SlackMs, 100));
    EXPECT_EQ(queuedMailFiles(), QStringList{normalFile});
    EXPECT_TRUE(QFile::exists(normalFile));

    // Back on its port, the server gets it at the following mail minute.
    sink = std::make_unique<SmtpSink>(smtpPort);
    ASSERT_TRUE(sink->started()) << sink->error().toStdString();
    ASSERT_TRUE(testsupport::waitFor([&] { return !sink->deliveries().isEmpty(); }, MailMinuteMs + SlackMs, 100));
    EXPECT_TRUE(sink->deliveries().first().data.contains("Amp. normal"));
    EXPECT_TRUE(waitForDb([&] { return queuedMailFiles().isEmpty(); }, 10000));
    EXPECT_FALSE(QFile::exists(normalFile));

    EXPECT_EQ(sink->deliveries().size(), 1);

    // By now three reading minutes have passed: one row a minute for each
    // answering PDU, none for a level where no PDU answers. The minute timer
    // started within a moment of the running status.
    const qint64 elapsed = clock.elapsed();
    const QList<QStringList> level1 = readingRows("01", "01");
    for (const auto &[group, level] : {std::pair{"01", "02"}, std::pair{"02", "01"}})
        EXPECT_EQ(readingRows(group, level).size(), level1.size()) << group << " " << level;
    EXPECT_GE(level1.size(), (elapsed - 5000) / MailMinuteMs);
    EXPECT_LE(level1.size(), (elapsed + 5000) / MailMinuteMs);
    EXPECT_GE(level1.size(), 2);
    for (qsizetype i = 1; i < level1.size(); ++i) {
        const qint64 gap = rowTime(level1[i - 1]).secsTo(rowTime(level1[i]));
        EXPECT_GE(gap, 55) << i;
        EXPECT_LE(gap, 65) << i;
    }
    EXPECT_EQ(readingRows("01", "03").size(), 0);
}
