#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace corvantis {

// One complete server reply: its three-digit code and the text of each line
// after the code. A multi-line reply ("250-a", "250-b", "250 c") is one reply.
struct SmtpReply {
    int code = 0; // 0: the server sent something that is not a reply
    QStringList lines;

    int kind() const { return code / 100; } // 2 done, 3 go on, 4 try later, 5 refused
    QString text() const; // for the log: code and lines on one line
};

// Turns the bytes that arrive on the mail socket into complete replies, however
// the server splits them over segments. Lines end with LF (a CR before it is
// dropped); a line that does not start with a code, a continuation line with
// another code than its first line, or a line longer than any server sends,
// gives a reply with code 0.
class SmtpReplyReader {
public:
    void feed(const QByteArray &bytes);
    bool hasReply() const { return !m_ready.isEmpty(); }
    SmtpReply takeReply();
    void clear();

private:
    void takeLine(const QByteArray &line);

    QByteArray m_pending;
    SmtpReply m_partial;
    bool m_inReply = false;
    QList<SmtpReply> m_ready;
};

} // namespace corvantis
