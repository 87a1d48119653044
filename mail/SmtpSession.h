#pragma once

#include "mail/SmtpDialogue.h"
#include "mail/SmtpReply.h"
#include "platform/SocketControl.h"

#include <QObject>
#include <QString>

class QEventLoop;

namespace corvantis {

// Runs one SMTP dialogue over the mail socket. It waits for each reply in a
// nested event loop, so timers and socket events of the rest of the program
// go on meanwhile; the caller makes sure only one session runs at a time.
class SmtpSession : public QObject {
    Q_OBJECT
public:
    explicit SmtpSession(QObject *parent = nullptr);

    // How long one wait for a server reply may last before the server counts
    // as silent.
    void setReplyTimeout(int ms) { m_replyTimeoutMs = ms; }
    // The name sent with HELO; the local host name unless set.
    void setHeloName(const QString &name) { m_heloName = name; }

    // Delivers the message to the server and tells how it ended; reason() then
    // says why, for the log.
    SmtpDialogue::Outcome toSendSMTP(const QString &server, quint16 port, const SmtpMessage &message);
    QString reason() const { return m_reason; }
    QStringList refusedRecipients() const { return m_refusedRecipients; }
    bool isRunning() const { return m_running; }

private:
    void wsk_MailEngine_DataArrival();
    // A close by the server and a failed or lost connection alike: for the
    // dialogue the server is gone.
    void wsk_MailEngine_Error(const QString &why);
    bool toWaitReply();
    void transmit(SmtpDialogue &dialogue, const QByteArray &bytes);

    platform::TcpSocketControl wsk_MailEngine;
    SmtpReplyReader m_replies;
    QEventLoop *m_waitLoop = nullptr;
    bool m_running = false;
    bool m_closed = false;
    QString m_closeReason;
    int m_replyTimeoutMs = 20000;
    QString m_heloName;
    QString m_reason;
    QStringList m_refusedRecipients;
};

} // namespace corvantis
