// Any bytes from a mail server, however they are split over segments: the
// same replies in the same order, each with a three-digit code and its
// lines, or the code 0 of something that is not a reply. The first input
// byte seeds where the bytes are cut into segments.

#include "fuzz/FuzzCheck.h"
#include "mail/SmtpReply.h"

#include <cstddef>
#include <cstdint>

using namespace corvantis;

namespace {

QList<SmtpReply> readAll(SmtpReplyReader &reader)
{
    QList<SmtpReply> replies;
    while (reader.hasReply())
        replies.append(reader.takeReply());
    return replies;
}

bool same(const QList<SmtpReply> &a, const QList<SmtpReply> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].code != b[i].code || a[i].lines != b[i].lines)
            return false;
    }
    return true;
}

// The longest run of bytes without a line end. Beyond the reader's line
// limit, where the cut falls decides how much of a runaway line is dropped.
qsizetype longestLine(const QByteArray &bytes)
{
    qsizetype longest = 0, run = 0;
    for (char c : bytes) {
        run = c == '\n' ? 0 : run + 1;
        longest = qMax(longest, run);
    }
    return longest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes = fuzz::bytesOf(data + 1, size - 1);

    SmtpReplyReader whole;
    whole.feed(bytes);
    const QList<SmtpReply> replies = readAll(whole);
    for (const SmtpReply &r : replies) {
        FUZZ_CHECK(r.code >= 0 && r.code <= 999);
        FUZZ_CHECK(r.code == 0 || !r.lines.isEmpty());
        for (const QString &line : r.lines)
            FUZZ_CHECK(!line.contains(u'\n'));
        (void)r.text();
    }
    // Replies are complete: nothing but the last line's fragment is held
    // back, so more bytes never change what was already taken.
    whole.feed(QByteArray("\n"));
    (void)readAll(whole);

    SmtpReplyReader cut;
    QList<SmtpReply> segmented;
    quint32 state = data[0] * 2654435761u + 1;
    for (qsizetype at = 0; at < bytes.size();) {
        state = state * 1103515245u + 12345u;
        const qsizetype length = qMin<qsizetype>(1 + (state >> 16) % 64, bytes.size() - at);
        cut.feed(bytes.mid(at, length));
        segmented += readAll(cut);
        at += length;
    }
    if (longestLine(bytes) < 4096)
        FUZZ_CHECK(same(replies, segmented));
    return 0;
}
