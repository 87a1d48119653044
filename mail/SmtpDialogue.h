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
// this client, not the mail, so it defers too. Recipients refused while
// others took the mail are told apart: for good (5xx) or for now (4xx).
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
    // The dialogue is given up (the program closes): a mail not yet accepted
    // stays queued, for that reason.
    void onAbandoned(const QString &reason);

    // Nothing more to send or to wait for: the connection can be closed.
    bool finished() const { return m_stage == Stage::Done; }
    Outcome outcome() const { return m_outcome; }
    QString reason() const { return m_reason; }
    // Recipients the server refused while it accepted others.
    // Recipients the server refused for good (5xx to their RCPT).
    QStringList refusedRecipients() const { return m_refusedRecipients; }
    // Recipients the server refused for now (4xx to their RCPT): a mail sent
    // to the others is still due to these.
    QStringList deferredRecipients() const { return m_deferredRecipients; }
    // The message data has gone and its answer is awaited: the one reply a
    // server may take long over, as it checks the mail before it takes it.
    bool awaitsDataAnswer() const { return m_stage == Stage::Message; }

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
    QStringList m_refusedRecipients;
    QStringList m_deferredRecipients;
};

} // namespace corvantis
