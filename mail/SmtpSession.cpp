#include "mail/SmtpSession.h"

#include "mail/MailLogging.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QTimer>

namespace corvantis {

SmtpSession::SmtpSession(QObject *parent)
    : QObject(parent)
{
    connect(&wsk_MailEngine, &platform::TcpSocketControl::dataArrival, this, &SmtpSession::wsk_MailEngine_DataArrival);
    connect(&wsk_MailEngine, &platform::TcpSocketControl::closed, this,
            [this] { wsk_MailEngine_Error(QStringLiteral("closed by the server")); });
    connect(&wsk_MailEngine, &platform::TcpSocketControl::errorOccurred, this,
            [this](int, const QString &description) { wsk_MailEngine_Error(description); });
}

void SmtpSession::wsk_MailEngine_DataArrival()
{
    // Data that arrives while this runs is not signalled again.
    while (wsk_MailEngine.bytesAvailable() > 0) {
        const QByteArray bytes = wsk_MailEngine.getData();
        if (m_running)
            m_replies.feed(bytes);
    }
    if (m_running && m_replies.hasReply() && m_waitLoop)
        m_waitLoop->quit();
}

void SmtpSession::wsk_MailEngine_Error(const QString &why)
{
    if (!m_running)
        return;
    m_closed = true;
    m_closeReason = why;
    if (m_waitLoop)
        m_waitLoop->quit();
}

bool SmtpSession::toWaitReply()
{
    QDeadlineTimer deadline(m_replyTimeoutMs);
    while (!m_replies.hasReply() && !m_closed && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(std::max<qint64>(1, deadline.remainingTime()));
        m_waitLoop = &loop;
        loop.exec();
        m_waitLoop = nullptr;
    }
    return m_replies.hasReply();
}

void SmtpSession::transmit(SmtpDialogue &dialogue, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (!wsk_MailEngine.sendData(bytes))
        dialogue.onConnectionLost();
}

SmtpDialogue::Outcome SmtpSession::toSendSMTP(const QString &server, quint16 port, const SmtpMessage &message)
{
    QString helo = m_heloName.isEmpty() ? QHostInfo::localHostName() : m_heloName;
    if (helo.isEmpty())
        helo = QStringLiteral("localhost");
    SmtpDialogue dialogue(message, helo);
    m_refusedRecipients.clear();
    if (dialogue.finished()) {
        m_reason = dialogue.reason();
        return dialogue.outcome();
    }

    m_running = true;
    m_closed = false;
    m_closeReason.clear();
    m_replies.clear();
    wsk_MailEngine.setRemoteHost(server);
    wsk_MailEngine.setRemotePort(port);
    wsk_MailEngine.connectToRemote();
    bool lostMidway = false;
    while (!dialogue.finished()) {
        if (toWaitReply()) {
            transmit(dialogue, dialogue.onReply(m_replies.takeReply()));
        } else if (m_closed) {
            lostMidway = dialogue.outcome() == SmtpDialogue::Outcome::Pending;
            dialogue.onConnectionLost();
        } else {
            transmit(dialogue, dialogue.onTimeout());
        }
    }
    wsk_MailEngine.close();
    m_running = false;

    m_reason = dialogue.reason();
    if (lostMidway && !m_closeReason.isEmpty())
        m_reason += QStringLiteral(" (") + m_closeReason + QLatin1Char(')');
    m_refusedRecipients = dialogue.refusedRecipients();
    return dialogue.outcome();
}

} // namespace corvantis
