#pragma once

#include "service/ProgramSettings.h"

#include <QList>
#include <QObject>
#include <QString>

namespace corvantis {

class ServiceEnvironment;

// The service's four periodic jobs, each one tick of its timer: the reading
// log of every answering PDU, the daily backup export, the agent's service
// switch and the dispatch of one queued mail. Tests call the ticks directly
// with a settable clock; the main form connects them to its timers. What a
// job reaches outside the environment goes through the virtual calls below,
// which tests replace.
class PeriodicJobs : public QObject {
    Q_OBJECT

public:
    // Ticks before the backup looks at its date.
    static constexpr int BackupTickCount = 10;

    PeriodicJobs(ServiceEnvironment &environment, const ProgramPaths &paths, const ConfigValues &config,
                 QObject *parent = nullptr);

    // The oldest day whose logs are not yet exported ("YYYY/MM/DD").
    QString BackupDate;
    // Start-up: the backup date from temp.ini; a missing or broken one
    // becomes today and is written back.
    void loadBackupDate();

    // tmr_TimeLog: one reading row for every answering PDU of every connected
    // group.
    void tmr_TimeLog_Timer();
    // tmr_Backup: every tenth tick, exports the backup date's day when it lies
    // before today and moves the date on by one day.
    void tmr_Backup_Timer();
    // tmr_SNMPSer: mirrors the SNMP enable setting into the agent's control
    // file.
    void tmr_SNMPSer_Timer();
    // tmr_SMTPSer: hands the oldest queued mail to the mail control's sender.
    void tmr_SMTPSer_Timer() { SendQueuedMail(); }
    void SendQueuedMail();

    int backupTicks() const { return m_backupTicks; }
    bool backupRunning() const { return m_backupRunning; }

protected:
    // The PDU's reading row joins its group's minute; writeGroupTimeLog
    // writes the group's rows together once every PDU of it was looked at.
    virtual void writeTimeLog(int group, int pdu);
    void writeGroupTimeLog(int group);
    // The three daily exports of the day, in order; false when a file could
    // not be written, the first such file's reason then in `error`.
    virtual bool exportDay(const QString &date, QString &error);
    virtual void deleteFolder(const QString &path);
    // The path of the oldest queued mail and its row key, or an empty path.
    virtual QString nextQueuedMail(QString &key);
    virtual void sendMail(const QString &key, const QString &path);

private:
    ServiceEnvironment &m_env;
    QString m_tempIniFile;
    QString m_SNMPSettingFile;
    QString m_webRoot;
    qint16 m_backupTicks = 0;
    bool m_backupRunning = false;
    QList<qint16> m_minutePDUs;
};

// Whether a setting reads as true: a nonzero number or the word true, in any
// case.
bool settingReadsTrue(const QString &value);

} // namespace corvantis
