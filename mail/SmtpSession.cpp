/*
 * Carries one mail dialogue at a time between the socket and the dialogue object, purely by
 * reacting to events. Arriving bytes become whole replies, each reply goes to the dialogue, and
 * what the dialogue returns is written back. Socket errors, the reply timer and an abandon call
 * end up at the same dialogue; once finish() has run, m_running turns late events away.
 */
#include "mail/SmtpSession.h"

#include "mail/MailLogging.h"

#include <QHostInfo>

namespace corvantis {

SmtpSession::SmtpSession(QObject *parent)
    : QObject(parent)
{
    tmr_Reply.setSingleShot(true);
    connect(&tmr_Reply, &QTimer::timeout, this, &SmtpSession::tmr_Reply_Timer);
    connect(&wsk_MailEngine, &platform::TcpSocketControl::dataArrival, this, &SmtpSession::wsk_MailEngine_DataArrival);
    connect(&wsk_MailEngine, &platform::TcpSocketControl::closed, this,
            [this] { wsk_MailEngine_Error(QStringLiteral("closed by the server")); });
    connect(&wsk_MailEngine, &platform::TcpSocketControl::errorOccurred, this,
            [this](int, const QString &description) { wsk_MailEngine_Error(description); });
}

void SmtpSession::toSendSMTP(const QString &server, quint16 port, const SmtpMessage &message)
{
    if (m_running) {
        qCWarning(lcMail) << "a mail dialogue runs already; no second one is started";
        return;
    }
    QString helo = m_heloName.isEmpty() ? QHostInfo::localHostName() : m_heloName;
    if (helo.isEmpty())
        helo = QStringLiteral("localhost");
    m_dialogue.emplace(message, helo);
    m_running = true;
    m_closeReason.clear();
    m_replies.clear();
    if (m_dialogue->finished()) {
        finish();
        return;
    }
    wsk_MailEngine.setRemoteHost(server);
    wsk_MailEngine.setRemotePort(port);
    wsk_MailEngine.connectToRemote();
    // If the connection attempt reports an error before it returns, finish() has already run, and
    // starting the timer now would leave it ticking for an ended session.
    if (m_running)
        goOn();
}

void SmtpSession::wsk_MailEngine_DataArrival()
{
    // Data that arrives while this runs is not signalled again.
    while (wsk_MailEngine.bytesAvailable() > 0) {
        // Bytes are taken from the socket even when the session has ended, because the loop stops
        // only once none are left; they are just not parsed then.
        const QByteArray bytes = wsk_MailEngine.getData();
        if (m_running)
            m_replies.feed(bytes);
    }
    // One read can bring several replies, and goOn() may end the session on any of them, so
    // m_running is tested again before the next is used.
    while (m_running && m_replies.hasReply()) {
        transmit(m_dialogue->onReply(m_replies.takeReply()));
        goOn();
    }
}

void SmtpSession::wsk_MailEngine_Error(const QString &why)
{
    // A reply that came just before the close still counts.
    if (wsk_MailEngine.bytesAvailable() > 0)
        wsk_MailEngine_DataArrival();
    if (!m_running)
        return;
    // The text is kept only while the outcome is open; a close after the mail was settled does not
    // explain how it ended.
    if (m_dialogue->outcome() == SmtpDialogue::Outcome::Pending)
        m_closeReason = why;
    m_dialogue->onConnectionLost();
    finish();
}

void SmtpSession::tmr_Reply_Timer()
{
    if (!m_running)
        return;
    transmit(m_dialogue->onTimeout());
    goOn();
}

void SmtpSession::toAbandon(const QString &reason)
{
    if (!m_running)
        return;
    m_dialogue->onAbandoned(reason);
    finish();
}

void SmtpSession::transmit(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // Only the dialogue is told of a failed write; both callers run goOn() next, which acts on the
    // dialogue's new state.
    if (!wsk_MailEngine.sendData(bytes))
        m_dialogue->onConnectionLost();
}

void SmtpSession::goOn()
{
    if (!m_running)
        return;
    if (m_dialogue->finished()) {
        finish();
        return;
    }
    tmr_Reply.start(m_dialogue->awaitsDataAnswer() ? m_dataReplyTimeoutMs : m_replyTimeoutMs);
}

void SmtpSession::finish()
{
    tmr_Reply.stop();
    wsk_MailEngine.close();
    // The running flag and the results are settled before the signal goes out, so a slot sees an
    // ended session with its reason and recipient lists in place.
    m_running = false;
    m_reason = m_dialogue->reason();
    if (!m_closeReason.isEmpty())
        m_reason += QStringLiteral(" (") + m_closeReason + QLatin1Char(')');
    m_refusedRecipients = m_dialogue->refusedRecipients();
    m_deferredRecipients = m_dialogue->deferredRecipients();
    emit finished(m_dialogue->outcome());
}

} // namespace corvantis
