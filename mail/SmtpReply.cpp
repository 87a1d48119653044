#include "mail/SmtpReply.h"

namespace corvantis {

namespace {
// RFC 5321 allows 512 octets a reply line; well past that the peer is not an
// SMTP server and the buffer must not grow without end.
constexpr qsizetype MaxLineLength = 4096;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

QString SmtpReply::text() const { return QString::number(code) + QLatin1Char(' ') + lines.join(QLatin1String(" / ")); }

void SmtpReplyReader::feed(const QByteArray &bytes)
{
    m_pending += bytes;
    // The lines taken leave the buffer in one step: removing each from the
    // front would move the rest once a line.
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = m_pending.indexOf('\n', start);
        if (end < 0)
            break;
        QByteArray line = m_pending.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        takeLine(line);
    }
    m_pending.remove(0, start);
    if (m_pending.size() > MaxLineLength) {
        m_pending.clear();
        m_partial = SmtpReply{};
        m_inReply = false;
        m_ready.append(SmtpReply{});
    }
}

void SmtpReplyReader::takeLine(const QByteArray &line)
{
    const bool wellFormed = line.size() >= 3 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2])
        && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    if (!wellFormed || line.size() > MaxLineLength) {
        m_partial = SmtpReply{};
        m_inReply = false;
        m_ready.append(SmtpReply{});
        return;
    }
    const int code = line.left(3).toInt();
    if (m_inReply && code != m_partial.code) {
        m_partial = SmtpReply{};
        m_inReply = false;
        m_ready.append(SmtpReply{});
        return;
    }
    if (!m_inReply) {
        m_partial = SmtpReply{};
        m_partial.code = code;
        m_inReply = true;
    }
    m_partial.lines.append(QString::fromLatin1(line.mid(4)));
    const bool continues = line.size() > 3 && line[3] == '-';
    if (!continues) {
        m_ready.append(m_partial);
        m_partial = SmtpReply{};
        m_inReply = false;
    }
}

SmtpReply SmtpReplyReader::takeReply() { return m_ready.isEmpty() ? SmtpReply{} : m_ready.takeFirst(); }

void SmtpReplyReader::clear()
{
    m_pending.clear();
    m_partial = SmtpReply{};
    m_inReply = false;
    m_ready.clear();
}

} // namespace corvantis
