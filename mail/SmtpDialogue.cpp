/*
 * Runs one SMTP session from reply to reply. m_stage names the answer being awaited; onReply()
 * checks the reply against it, moves on and returns the next command for the caller to send.
 * Endings that still talk to the server go through conclude(), which fixes the outcome and asks
 * for QUIT, while the others go straight to Done. The constructor can already finish the dialogue,
 * so finished() is worth asking before a connection is made as well as after each event.
 */
#include "mail/SmtpDialogue.h"

namespace corvantis {

namespace {
QString describe(const SmtpReply &reply)
{
    return reply.code == 0 ? QStringLiteral("a malformed reply") : reply.text();
}
} // namespace

SmtpDialogue::SmtpDialogue(const SmtpMessage &message, const QString &heloName)
    : m_message(message)
    , m_heloName(heloName)
{
    // Settings that cannot be sent keep the mail for a later try, once they are
    // mended; a mail whose own texts cannot be sent never will be.
    if (hasLineBreak(m_heloName) || hasLineBreak(m_message.senderAddress) || hasLineBreak(m_message.displayName)
        || hasLineBreak(m_message.dateText)) {
        // Settings are checked before the mail, so while they are broken even a mail with bad
        // texts is kept rather than refused.
        m_outcome = Outcome::Deferred;
        m_reason = QStringLiteral("the sender settings hold a line break");
        m_stage = Stage::Done;
        return;
    }
    if (m_message.recipients.isEmpty()) {
        m_outcome = Outcome::Refused;
        m_reason = QStringLiteral("the mail has no recipient");
        m_stage = Stage::Done;
        return;
    }
    // The title is a single header line and may hold no break at all, while the body spans lines
    // and may hold whole CR LF pairs.
    bool badText = hasLineBreak(m_message.title) || !hasOnlyCrLfPairs(m_message.body);
    for (const QString &r : m_message.recipients)
        badText = badText || hasLineBreak(r) || r.isEmpty();
    if (badText) {
        m_outcome = Outcome::Refused;
        m_reason = QStringLiteral("a recipient, the title or the body holds a stray line break");
        m_stage = Stage::Done;
    }
}

QByteArray SmtpDialogue::line(const QString &text) { return (text + QStringLiteral("\r\n")).toLatin1(); }

// The outcome is settled before QUIT is sent. Whatever follows, be it an answer, silence or a lost
// connection, only moves the stage to Done.
QByteArray SmtpDialogue::conclude(Outcome outcome, const QString &reason)
{
    m_outcome = outcome;
    m_reason = reason;
    m_stage = Stage::Quit;
    return line(QStringLiteral("QUIT"));
}

// Called with m_rcptIndex already on the next recipient. Answers 250, 550 and 450 for three
// recipients leave one accepted, one refused and one deferred, and DATA follows. With 550 and 450
// alone nobody is accepted, and the single 4xx is enough to defer the mail instead of refusing it.
QByteArray SmtpDialogue::nextRecipient()
{
    if (m_rcptIndex < m_message.recipients.size()) {
        const QString &r = m_message.recipients[m_rcptIndex];
        return line(QStringLiteral("RCPT TO:<") + r + QLatin1Char('>'));
    }
    if (m_accepted == 0) {
        if (!m_deferredRecipients.isEmpty())
            return conclude(Outcome::Deferred, QStringLiteral("no recipient was accepted for now"));
        return conclude(Outcome::Refused, QStringLiteral("every recipient was refused"));
    }
    m_stage = Stage::Data;
    return line(QStringLiteral("DATA"));
}

QByteArray SmtpDialogue::onReply(const SmtpReply &reply)
{
    // Has to come before the 421 check: a 421 in answer to QUIT would otherwise turn a mail
    // already Sent into a Deferred one, to be mailed twice.
    if (m_stage == Stage::Quit) {
        m_stage = Stage::Done;
        return {};
    }
    if (m_stage == Stage::Done)
        return {};
    // 421: the server is closing the channel, whatever we asked; nothing
    // more is said on it.
    if (reply.code == 421) {
        // Handled ahead of the switch, where a 421 to RCPT would count as one deferred recipient
        // and the next RCPT would go out on a closing channel.
        m_outcome = Outcome::Deferred;
        m_reason = reply.text();
        m_stage = Stage::Done;
        return {};
    }
    if (reply.code == 0)
        return conclude(Outcome::Deferred, describe(reply));

    switch (m_stage) {
    case Stage::Greeting:
    case Stage::Helo:
        if (reply.kind() != 2)
            return conclude(Outcome::Deferred, describe(reply));
        // Both stages need a 2xx. The greeting's leads to HELO, and the one answering HELO leads
        // to MAIL FROM.
        if (m_stage == Stage::Greeting) {
            m_stage = Stage::Helo;
            return line(QStringLiteral("HELO ") + m_heloName);
        }
        m_stage = Stage::MailFrom;
        return line(QStringLiteral("MAIL FROM:<") + m_message.senderAddress + QLatin1Char('>'));
    case Stage::MailFrom:
        if (reply.kind() == 5)
            return conclude(Outcome::Refused, describe(reply));
        if (reply.kind() != 2)
            return conclude(Outcome::Deferred, describe(reply));
        m_stage = Stage::Rcpt;
        m_rcptIndex = 0;
        return nextRecipient();
    case Stage::Rcpt:
        if (reply.kind() == 2) {
            ++m_accepted;
        } else if (reply.kind() == 5) {
            // The index still points at the recipient this reply is about; it moves on only after
            // the reply is filed.
            m_refusedRecipients.append(m_message.recipients[m_rcptIndex]);
        } else if (reply.kind() == 4) {
            m_deferredRecipients.append(m_message.recipients[m_rcptIndex]);
        } else {
            // A reply such as 3xx ends the whole attempt, even if earlier recipients were
            // accepted; no data has been sent yet.
            return conclude(Outcome::Deferred, describe(reply));
        }
        ++m_rcptIndex;
        return nextRecipient();
    case Stage::Data:
        if (reply.code == 354) {
            m_stage = Stage::Message;
            // The data ends with CR LF, so this "." stands alone on its line. It is added after
            // dot-stuffing, which would have doubled it.
            return composeMailData(m_message) + QByteArrayLiteral(".\r\n");
        }
        if (reply.kind() == 5)
            return conclude(Outcome::Refused, describe(reply));
        return conclude(Outcome::Deferred, describe(reply));
    case Stage::Message:
        if (reply.kind() == 2)
            return conclude(Outcome::Sent, reply.text());
        if (reply.kind() == 5)
            return conclude(Outcome::Refused, describe(reply));
        return conclude(Outcome::Deferred, describe(reply));
    // Both stages returned further up; they are listed so that the switch names every stage.
    case Stage::Quit:
    case Stage::Done:
        break;
    }
    return {};
}

QByteArray SmtpDialogue::onTimeout()
{
    switch (m_stage) {
    case Stage::Quit:
        m_stage = Stage::Done;
        return {};
    case Stage::Done:
        return {};
    default:
        // Without an answer to the data we cannot know whether the server took
        // the mail: a second copy later is better than a mail lost. A server
        // this silent would not answer a QUIT either.
        m_outcome = Outcome::Deferred;
        m_reason = QStringLiteral("the server did not answer in time");
        m_stage = Stage::Done;
        return {};
    }
}

void SmtpDialogue::onConnectionLost() { onAbandoned(QStringLiteral("the connection was lost")); }

void SmtpDialogue::onAbandoned(const QString &reason)
{
    // Only an open outcome is overwritten, so a connection lost after the server took the mail
    // leaves it Sent.
    if (m_outcome == Outcome::Pending) {
        m_outcome = Outcome::Deferred;
        m_reason = reason;
    }
    m_stage = Stage::Done;
}

} // namespace corvantis
