#pragma once

#include "mail/MailFile.h"
#include "mail/MailQueueTable.h"
#include "mail/MailServerSettings.h"
#include "mail/SmtpSession.h"
#include "platform/Clock.h"

#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QTimer>

namespace corvantis {

// The mail control: keeps the queue of alarm mails (each a MailFile in the
// mail cache folder and a tb_MailList row on its own database connection) and
// sends one queued mail each time it is told to, through the sender state
// machine on tmr_MailControl.
//
// Sender states: 0 load, 1 ping, 2 send, 3 delete, 4 stop; any other value
// makes a tick do nothing. In state 2 the ticks rest while the SMTP dialogue
// runs on its socket's events; its end sets 3 (the mail taken, or refused
// for good) or 4 (kept queued) and starts them again.
class uctlMailEngine : public QObject {
    Q_OBJECT
public:
    // cacheFolder: where queued mail files live (EmailServ/Cache/ beside the
    // program); created when missing.
    explicit uctlMailEngine(const QString &cacheFolder, QObject *parent = nullptr);

    // Where the sender reads the SMTP settings at each send. The main form
    // points this at SettingsCache.
    void setSettingsSource(MailSettingsSource source) { m_settings = std::move(source); }
    // How long the sender waits for each reply of the mail server, and for
    // the answer to the message data (ten minutes unless set).
    void setReplyTimeout(int ms) { m_session.setReplyTimeout(ms); }
    void setDataReplyTimeout(int ms) { m_session.setDataReplyTimeout(ms); }
    // Where the queueing time, the mail keys and the Date header come from:
    // the system clock unless a test sets another that outlives the control.
    void setClock(platform::Clock &clock) { m_clock = &clock; }

    // Opens the control's own connection; vDataSource is not used. Throws
    // DatabaseError when the connection cannot be opened.
    void toOpenConn(const QString &vPassword, const QString &vUser, const QString &vDataSource,
                    const QString &vDatabase);
    void toCloseConn();

    // The file of the mail queued first (or of the row with that file name),
    // its key stored in vTableKEY; "" with vTableKEY untouched when there is
    // none. Throws DatabaseError on a failing statement.
    QString toGetFileName(QString &vTableKEY, const QString &vFileName = {});

    // Starts sending the mail with that key and file. Ignored while a send is
    // running: the running one goes on undisturbed, and the next dispatch
    // brings the queue's oldest mail again. The dialogue with the server
    // runs on socket events: this and every tick return at once.
    void toSendMail(const QString &vMailIndex, const QString &vFileame);
    // The program closes: a dialogue that runs ends at once, its mail stays
    // queued, and no further send starts.
    void toStopSending();

    // Queues one mail and returns the path of its file; "" when nothing was
    // queued (no recipients, a value with a line break, an event time that is
    // not "YYYY/MM/DD HH:NN:SS", or a file that could not be written). Throws
    // DatabaseError when the row cannot be inserted; the file is then
    // removed again.
    QString toOutputMailFile(const QString &vDateTime, const QString &vTO, const QString &vCC, const QString &vBCC,
                             const QString &vTitle, const QString &vBody, const QString &vATT, const QString &vFH = {},
                             const QString &vFP = {});

    void toUpdateStatus(int VAL) { m_status = VAL; }
    int status() const { return m_status; }
    // A send has been started and has not come to its end yet.
    bool isSending() const { return tmr_MailControl.isActive() || m_inTick || m_session.isRunning(); }
    QString cacheFolder() const { return m_cacheFolder; }

private:
    void tmr_MailControl_Timer();
    void step();
    void toLoadMailFile();
    void toPingMailServer();
    void sendLoadedMail();
    void sendFinished(SmtpDialogue::Outcome outcome);
    // After a mail some recipients took, it stays queued for those the
    // server refused for now: its file rewritten for them alone, or left
    // whole where it cannot be.
    void keepForDeferredRecipients(const QStringList &deferred);
    bool isQueuedFileInCache(const QFileInfo &file) const;
    void toDropMailRow(const QString &key, const QString &file);
    void toAddMailToQueue(const QString &path);
    QString toNewMailIdx(const QDateTime &time) const;
    bool toMailIdxExists(const QString &key) { return m_table.contains(key); }
    void toInsertMailRow(const QString &key, const QString &file, const QString &time);
    bool removeQueuedFile(const QString &path) const;

    QString m_cacheFolder;
    MailSettingsSource m_settings = mailSettingsFromCache;
    MailQueueTable m_table;
    platform::Clock *m_clock = &platform::systemClock();
    SmtpSession m_session;
    QTimer tmr_MailControl;
    bool m_inTick = false;
    bool m_stopped = false;
    int m_status = 0;

    // The mail being sent.
    QString m_mailKey;
    QString m_mailFile;
    MailFile m_mail;
    QString m_sentBody;
};

} // namespace corvantis
