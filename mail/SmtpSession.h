#pragma once

#include "mail/SmtpDialogue.h"
#include "mail/SmtpReply.h"
#include "platform/SocketControl.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace corvantis {

// Runs one SMTP dialogue over the mail socket, driven by the socket's events
// and a reply timer alone: it never waits in a nested event loop, so a slow
// server holds up no poll, request or other wait of the program, however
// long its answer takes. One dialogue at a time.
class SmtpSession : public QObject {
    Q_OBJECT
public:
    explicit SmtpSession(QObject *parent = nullptr);

    // How long a server reply may take before the server counts as silent.
    void setReplyTimeout(int ms) { m_replyTimeoutMs = ms; }
    // The same for the answer to the message data, which a server may give
    // only once it has checked the mail; far longer.
    void setDataReplyTimeout(int ms) { m_dataReplyTimeoutMs = ms; }
    // The name sent with HELO; the local host name unless set.
    void setHeloName(const QString &name) { m_heloName = name; }

    // Starts delivering the message and returns; finished() tells how it
    // ended, once, and reason() then says why, for the log. A message that
    // cannot be sent at all finishes before this returns. Ignored while a
    // dialogue runs.
    void toSendSMTP(const QString &server, quint16 port, const SmtpMessage &message);
    // Ends a running dialogue at once (the program closes): a mail not yet
    // accepted is Deferred with that reason; finished() follows before this
    // returns.
    void toAbandon(const QString &reason);
    QString reason() const { return m_reason; }
    QStringList refusedRecipients() const { return m_refusedRecipients; }
    QStringList deferredRecipients() const { return m_deferredRecipients; }
    bool isRunning() const { return m_running; }

signals:
    void finished(SmtpDialogue::Outcome outcome);

private:
    void wsk_MailEngine_DataArrival();
    // A close by the server and a failed or lost connection alike: for the
    // dialogue the server is gone.
    void wsk_MailEngine_Error(const QString &why);
    void tmr_Reply_Timer();
    void transmit(const QByteArray &bytes);
    // After each step: ends the session when the dialogue is done, else
    // waits for the next reply.
    void goOn();
    void finish();

    platform::TcpSocketControl wsk_MailEngine;
    QTimer tmr_Reply;
    SmtpReplyReader m_replies;
    std::optional<SmtpDialogue> m_dialogue;
    bool m_running = false;
    QString m_closeReason;
    int m_replyTimeoutMs = 20000;
    int m_dataReplyTimeoutMs = 600000;
    QString m_heloName;
    QString m_reason;
    QStringList m_refusedRecipients;
    QStringList m_deferredRecipients;
};

} // namespace corvantis
