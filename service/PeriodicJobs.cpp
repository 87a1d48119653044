#include "service/PeriodicJobs.h"

#include "database/SettingsCache.h"
#include "database/uctlADO.h"
#include "device_link/ConnectionTable.h"
#include "device_link/IPDongleTable.h"
#include "device_link/mFileControl.h"
#include "mail/uctlMailEngine.h"
#include "platform/Clock.h"
#include "platform/SNMPSettingFile.h"
#include "platform/TextChecks.h"
#include "service/Contained.h"
#include "service/ServiceEnvironment.h"
#include "service/ServiceLogging.h"

#include <QDate>

#include <utility>

namespace corvantis {

namespace {

const QString kBackupDateFormat = QStringLiteral("yyyy/MM/dd");
// Where temp.ini keeps the backup date.
const QString kTempSection = QStringLiteral("temp");
const QString kTempKey = QStringLiteral("data");

bool answering(const PDURecord &pdu)
{
    return !pdu.PDUID.isEmpty() && !pdu.ModelNumber.isEmpty() && pdu.LinkageCheck == QLatin1String("1");
}

} // namespace

bool settingReadsTrue(const QString &value)
{
    const QString text = value.trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    return isNumber && number != 0.0;
}

PeriodicJobs::PeriodicJobs(ServiceEnvironment &environment, const ProgramPaths &paths, const ConfigValues &config,
                           QObject *parent)
    : QObject(parent)
    , m_env(environment)
    , m_tempIniFile(paths.TempIniFile)
    , m_SNMPSettingFile(paths.SNMPSettingFile)
    , m_webRoot(config.WWWPath)
{ }

void PeriodicJobs::loadBackupDate()
{
    const QString stored = m_env.getIni(kTempSection, kTempKey, m_tempIniFile);
    BackupDate = repairedBackupDate(stored, m_env.clock().today());
    if (BackupDate != stored) {
        qCInfo(lcService).noquote() << "temp.ini holds no backup date; starting from" << BackupDate;
        m_env.setIni(kTempSection, kTempKey, BackupDate, m_tempIniFile);
    }
}

void PeriodicJobs::tmr_TimeLog_Timer()
{
    for (int group = 0; group < GroupCount; ++group) {
        if (ConnectionTable[group].ConnStatus != QLatin1String("1"))
            continue;
        for (int pdu = 0; pdu < PDUCount; ++pdu) {
            if (answering(IPDongleTable[group].PDUs[pdu]))
                writeTimeLog(group, pdu);
        }
        writeGroupTimeLog(group);
    }
}

void PeriodicJobs::tmr_Backup_Timer()
{
    if (++m_backupTicks < BackupTickCount)
        return;
    m_backupTicks = 0;
    if (SettingsCache.BackupSetting.Enable != QLatin1String("1"))
        return;
    // The exports let events run after every row, so the next tenth tick can
    // arrive while a long day is still being written; a second export then
    // would write the same day again and move the date on twice.
    if (m_backupRunning) {
        qCInfo(lcService) << "backup export still running; this tick is passed over";
        return;
    }
    const QDate date = QDate::fromString(BackupDate, kBackupDateFormat);
    if (!date.isValid() || date.daysTo(m_env.clock().today()) <= 0)
        return;

    m_backupRunning = true;
    const QString day = BackupDate;
    // A document root that was never configured would put the folder
    // beside the program's working folder instead.
    if (!m_webRoot.isEmpty() && m_webRoot != QLatin1String("0"))
        deleteFolder(m_webRoot + QStringLiteral("/Temp_") + date.toString(QStringLiteral("yyyyMMdd")));
    bool written = false;
    QString error;
    contained(lcService, {"backup export", "of", day}, [&] { written = exportDay(day, error); });
    m_backupRunning = false;
    // A day whose files could not be written is tried again at the next
    // tenth tick rather than counted as backed up. One line says so for the
    // whole attempt, however many files failed.
    if (!written) {
        QString line = QStringLiteral("backup of %1 incomplete; the backup date stays").arg(day);
        if (!error.isEmpty())
            line += QStringLiteral(": the daily log files could not be written into the backup folder %1: %2")
                        .arg(platform::logQuoted(backupFolder()), error);
        qCWarning(lcService).noquote() << line;
        return;
    }
    BackupDate = date.addDays(1).toString(kBackupDateFormat);
    m_env.setIni(kTempSection, kTempKey, BackupDate, m_tempIniFile);
}

void PeriodicJobs::tmr_SNMPSer_Timer()
{
    const bool enabled = settingReadsTrue(SettingsCache.SNMPConfiguration.Enable);
    m_env.setIni(platform::snmpsetting::Application::Section, platform::snmpsetting::Application::Service,
                 enabled ? QStringLiteral("1") : QStringLiteral("0"), m_SNMPSettingFile);
}

void PeriodicJobs::SendQueuedMail()
{
    contained(lcService, "dispatching a queued mail", [&] {
        QString key;
        const QString path = nextQueuedMail(key);
        if (!path.isEmpty())
            sendMail(key, path);
    });
}

void PeriodicJobs::writeTimeLog(int, int pdu) { m_minutePDUs.append(qint16(pdu)); }

void PeriodicJobs::writeGroupTimeLog(int group)
{
    const QList<qint16> pdus = std::exchange(m_minutePDUs, {});
    if (pdus.isEmpty())
        return;
    contained(lcService, {"reading log", "of group index", group}, [&] {
        const auto failures = m_env.uc_Database().toSETTimeLogs(qint16(group), pdus);
        for (const uctlADO::TimeLogFailure &failure : failures)
            qCWarning(lcService).noquote() << "reading log of group" << group << "PDU" << failure.pdu
                                           << "not written:" << platform::logQuoted(failure.reason);
    });
}

bool PeriodicJobs::exportDay(const QString &date, QString &error)
{
    uctlADO &database = m_env.uc_Database();
    // Every export runs even when one before it failed, so that as much of
    // the day as possible is on disk.
    bool written = database.toExportPDULog_TxttLog(date, &error);
    written = database.toExportSysLog_TxttLog(date, &error) && written;
    written = database.toExportOverallSysLog_TxttLog(date, &error) && written;
    return written;
}

void PeriodicJobs::deleteFolder(const QString &path) { toDeleteFile(path); }

QString PeriodicJobs::nextQueuedMail(QString &key) { return m_env.uc_MailEngine().toGetFileName(key); }

void PeriodicJobs::sendMail(const QString &key, const QString &path) { m_env.uc_MailEngine().toSendMail(key, path); }

} // namespace corvantis
