#pragma once

#include "mail/SmtpMessage.h"
#include "mail/SmtpReply.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace corvantis {

// The client side of one SMTP dialogue as a plain state machine: it is given
// each complete server reply and answers with the bytes to send next, so the
// whole protocol is tested without a socket.
//
// A mail counts as sent only when the server accepted its data (2xx after the
// final "."). A mail the server refuses for good (5xx to MAIL, to every RCPT,
// to DATA or to the data) is Refused and leaves the queue; a temporary refusal
// (4xx), an unexpected or malformed reply, silence or a lost connection leave
// it Deferred, queued for the next try. A 5xx greeting or HELO answer rejects
// this client, not the mail, so it defers too.
class SmtpDialogue {
public:
    enum class Outcome { Pending, Sent, Refused, Deferred };

    SmtpDialogue(const SmtpMessage &message, const QString &heloName);

    // Bytes to send in answer to the reply; empty when the client has nothing
    // to say (it then waits for the next reply, or the dialogue is finished).
    QByteArray onReply(const SmtpReply &reply);
    // No reply came in time: the dialogue ends (a mail not yet accepted stays
    // queued).
    QByteArray onTimeout();
    void onConnectionLost();

    // Nothing more to send or to wait for: the connection can be closed.
    bool finished() const { return m_stage == Stage::Done; }
    Outcome outcome() const { return m_outcome; }
    QString reason() const { return m_reason; }
    // Recipients the server refused while it accepted others.
    QStringList refusedRecipients() const { return m_refusedRecipients; }

private:
    enum class Stage { Greeting, Helo, MailFrom, Rcpt, Data, Message, Quit, Done };

    QByteArray nextRecipient();
    QByteArray conclude(Outcome outcome, const QString &reason);
    static QByteArray line(const QString &text);

    SmtpMessage m_message;
    QString m_heloName;
    Stage m_stage = Stage::Greeting;
    Outcome m_outcome = Outcome::Pending;
    QString m_reason;
    qsizetype m_rcptIndex = 0;
    int m_accepted = 0;
    bool m_someDeferred = false;
    QStringList m_refusedRecipients;
};

} // namespace corvantis
