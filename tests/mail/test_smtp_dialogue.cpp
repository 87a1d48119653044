/*
 * Drives the client side of an SMTP talk without a socket: tests hand SmtpDialogue the server's
 * reply codes and check what it wants sent and how it ends. It is built from a message and a HELO
 * name, then moved on by onReply, onTimeout or onConnectionLost. Its outcome can be settled before
 * it is finished, since QUIT still awaits an answer. One table plays whole talks, another spoils a
 * text before construction. The last tests feed raw bytes to SmtpReplyReader, which cuts them into
 * replies of a code and its lines.
 */
#include "mail/SmtpDialogue.h"
#include "mail/SmtpReply.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace corvantis;

namespace {

SmtpReply reply(int code, const QString &text = QStringLiteral("ok")) { return SmtpReply{code, {text}}; }

// The texts must stay sendable: CRLF is allowed in the body only. The sender address has to match
// the MAIL FROM command spelled out in the From constant.
SmtpMessage message(const QStringList &recipients = {QStringLiteral("ops@example.test")})
{
    SmtpMessage m;
    m.senderAddress = QStringLiteral("pdu@example.test");
    m.displayName = QStringLiteral("PDU Monitor");
    m.recipients = recipients;
    m.title = QStringLiteral("Amp. alarm - IP dongle group 03");
    m.body = QStringLiteral("2024/05/06 07:08:09\r\n\r\nAmp. alarm - IP dongle group 03");
    m.dateText = QStringLiteral("Mon, 06 May 2024 07:08:09");
    return m;
}

// Plays the server's side: each reply in turn, collecting what the client sends
// (the message data as one item). Stops when the dialogue is finished.
QStringList play(SmtpDialogue &d, const QList<int> &codes)
{
    QStringList sent;
    for (int code : codes) {
        if (d.finished())
            break;
        const QByteArray out = d.onReply(reply(code));
        if (out.isEmpty())
            continue;
        // The data is known by its closing dot line, which no command has. Commands lose their
        // CRLF so the tables can hold plain text.
        if (out.endsWith("\r\n.\r\n"))
            sent << QStringLiteral("<data>");
        else
            sent << QString::fromLatin1(out).trimmed();
    }
    return sent;
}

struct DialogueCase {
    const char *name;
    QStringList recipients;
    // Starts with the greeting; each later code answers the command sent just before it, so a
    // missing or extra code shifts the meaning of those after it.
    QList<int> replies;
    SmtpDialogue::Outcome outcome;
    QStringList sent;
};

class SmtpDialogueTable : public ::testing::TestWithParam<DialogueCase> { };

TEST_P(SmtpDialogueTable, RunsTheDialogueToItsOutcome)
{
    const DialogueCase &c = GetParam();
    SmtpDialogue d(message(c.recipients), QStringLiteral("corvantis-host"));
    const QStringList sent = play(d, c.replies);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(d.outcome(), c.outcome) << d.reason().toStdString();
    EXPECT_TRUE(d.finished());
}

const QString A = QStringLiteral("a@example.test");
const QString B = QStringLiteral("b@example.test");
const QString Helo = QStringLiteral("HELO corvantis-host");
const QString From = QStringLiteral("MAIL FROM:<pdu@example.test>");
const QString RcptA = QStringLiteral("RCPT TO:<a@example.test>");
const QString RcptB = QStringLiteral("RCPT TO:<b@example.test>");
const QString Data = QStringLiteral("DATA");
const QString Msg = QStringLiteral("<data>");
const QString Quit = QStringLiteral("QUIT");
using O = SmtpDialogue::Outcome;

// In the accepted row 220 brings HELO, the next three 250s bring MAIL FROM, RCPT TO and DATA, 354
// brings the message, 250 settles Sent and brings QUIT, and 221 ends it. A 5xx to the greeting or
// HELO only defers, while one to MAIL FROM, DATA or the message refuses the mail. One accepted
// recipient is enough to go on; with none, a single 4xx among the answers makes it Deferred. DATA
// needs 354, so even a 250 defers. A 421 ends the talk without a QUIT.
INSTANTIATE_TEST_SUITE_P(
    Replies, SmtpDialogueTable,
    ::testing::Values(
        DialogueCase{
            "accepted", {A}, {220, 250, 250, 250, 354, 250, 221}, O::Sent, {Helo, From, RcptA, Data, Msg, Quit}},
        DialogueCase{"senderRefused", {A}, {220, 250, 550, 221}, O::Refused, {Helo, From, Quit}},
        DialogueCase{"senderDeferred", {A}, {220, 250, 451, 221}, O::Deferred, {Helo, From, Quit}},
        DialogueCase{"oneOfTwoRecipientsRefused",
                     {A, B},
                     {220, 250, 250, 550, 250, 354, 250, 221},
                     O::Sent,
                     {Helo, From, RcptA, RcptB, Data, Msg, Quit}},
        DialogueCase{"everyRecipientRefused",
                     {A, B},
                     {220, 250, 250, 550, 553, 221},
                     O::Refused,
                     {Helo, From, RcptA, RcptB, Quit}},
        DialogueCase{"recipientsRefusedAndDeferred",
                     {A, B},
                     {220, 250, 250, 450, 550, 221},
                     O::Deferred,
                     {Helo, From, RcptA, RcptB, Quit}},
        DialogueCase{
            "dataCommandRefused", {A}, {220, 250, 250, 250, 554, 221}, O::Refused, {Helo, From, RcptA, Data, Quit}},
        DialogueCase{"dataCommandAnsweredWith250",
                     {A},
                     {220, 250, 250, 250, 250, 221},
                     O::Deferred,
                     {Helo, From, RcptA, Data, Quit}},
        DialogueCase{"messageRefused",
                     {A},
                     {220, 250, 250, 250, 354, 554, 221},
                     O::Refused,
                     {Helo, From, RcptA, Data, Msg, Quit}},
        DialogueCase{"messageDeferred",
                     {A},
                     {220, 250, 250, 250, 354, 452, 221},
                     O::Deferred,
                     {Helo, From, RcptA, Data, Msg, Quit}},
        DialogueCase{"greetingRefusesClient", {A}, {554, 221}, O::Deferred, {Quit}},
        DialogueCase{"heloRefused", {A}, {220, 501, 221}, O::Deferred, {Helo, Quit}},
        DialogueCase{"serverClosingMidway", {A}, {220, 250, 250, 421}, O::Deferred, {Helo, From, RcptA}},
        DialogueCase{"malformedReply", {A}, {220, 0, 221}, O::Deferred, {Helo, Quit}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SmtpDialogue, SilenceDefersAtAnyStageAndTheQuitNeedsNoAnswer)
{
    // Silence before the greeting, after each command, and after the data.
    for (int answered = 0; answered <= 5; ++answered) {
        SmtpDialogue d(message({A}), QStringLiteral("h"));
        // Cuts the talk after that many replies: 0 leaves the client waiting for the greeting, 3
        // for the answer to RCPT TO, 5 for the answer to the data.
        play(d, QList<int>{220, 250, 250, 250, 354}.mid(0, answered));
        EXPECT_TRUE(d.onTimeout().isEmpty()) << answered;
        EXPECT_TRUE(d.finished());
        EXPECT_EQ(d.outcome(), O::Deferred) << answered;
    }
    SmtpDialogue quitUnanswered(message({A}), QStringLiteral("h"));
    // The sixth reply accepts the data, so Sent is settled while QUIT is still open; the timeout
    // ends the dialogue without changing the outcome.
    play(quitUnanswered, {220, 250, 250, 250, 354, 250});
    EXPECT_FALSE(quitUnanswered.finished());
    EXPECT_TRUE(quitUnanswered.onTimeout().isEmpty());
    EXPECT_TRUE(quitUnanswered.finished());
    EXPECT_EQ(quitUnanswered.outcome(), O::Sent);
}

TEST(SmtpDialogue, OnlyTheAnswerToTheDataDecidesSent)
{
    SmtpDialogue lostBefore(message({A}), QStringLiteral("h"));
    play(lostBefore, {220, 250, 250, 250, 354});
    lostBefore.onConnectionLost();
    EXPECT_EQ(lostBefore.outcome(), O::Deferred);
    EXPECT_TRUE(lostBefore.finished());

    SmtpDialogue lostAfter(message({A}), QStringLiteral("h"));
    play(lostAfter, {220, 250, 250, 250, 354, 250});
    lostAfter.onConnectionLost(); // no 221 for the QUIT: the mail is still sent
    EXPECT_EQ(lostAfter.outcome(), O::Sent);
}

TEST(SmtpDialogue, RefusedRecipientsAreReported)
{
    SmtpDialogue d(message({A, B}), QStringLiteral("h"));
    play(d, {220, 250, 250, 250, 550, 354, 250});
    EXPECT_EQ(d.outcome(), O::Sent);
    EXPECT_EQ(d.refusedRecipients(), QStringList{B});
}

// A recipient refused for now (4xx) still has the mail due; one refused for
// good (5xx) never will. Either way the others get it.
TEST(SmtpDialogue, RecipientsRefusedForNowAreToldApartFromThoseRefusedForGood)
{
    const QString C = QStringLiteral("c@example.test");
    struct Case {
        const char *name;
        QList<int> replies;
        O outcome;
        QStringList refused;
        QStringList deferred;
    };
    // The fourth to sixth codes answer A, B and C in turn. In noneTaken, 450, 550 and 451 defer A
    // and C and refuse B, each list keeping the recipients' order. As nobody was taken, DATA is
    // skipped, the 221 answers QUIT and the whole mail is deferred.
    const QList<Case> cases{
        {"oneForNow", {220, 250, 250, 250, 451, 250, 354, 250}, O::Sent, {}, {B}},
        {"forNowAndForGood", {220, 250, 250, 250, 452, 550, 354, 250}, O::Sent, {C}, {B}},
        {"firstForNow", {220, 250, 250, 450, 250, 250, 354, 250}, O::Sent, {}, {A}},
        {"noneTaken", {220, 250, 250, 450, 550, 451, 221}, O::Deferred, {B}, {A, C}},
    };
    for (const Case &c : cases) {
        SmtpDialogue d(message({A, B, C}), QStringLiteral("h"));
        play(d, c.replies);
        EXPECT_EQ(d.outcome(), c.outcome) << c.name;
        EXPECT_EQ(d.refusedRecipients(), c.refused) << c.name;
        EXPECT_EQ(d.deferredRecipients(), c.deferred) << c.name;
    }
}

// Only the answer to the message data may take the long wait.
TEST(SmtpDialogue, TellsWhenItWaitsForTheAnswerToTheData)
{
    SmtpDialogue d(message({A}), QStringLiteral("h"));
    const QList<int> replies{220, 250, 250, 250, 354, 250};
    for (int i = 0; i < replies.size(); ++i) {
        // Checked before the reply is handed over, so i counts the replies already handled. At 4
        // the client still waits for the 354 to DATA; at 5 the message has gone out.
        EXPECT_EQ(d.awaitsDataAnswer(), i == 5) << i;
        d.onReply(reply(replies[i]));
    }
    EXPECT_FALSE(d.awaitsDataAnswer());
}

struct UnsendableCase {
    const char *name;
    void (*spoil)(SmtpMessage &, QString &helo);
    SmtpDialogue::Outcome outcome;
};

class SmtpDialogueUnsendable : public ::testing::TestWithParam<UnsendableCase> { };

// Nothing is sent at all: the greeting is not even answered.
TEST_P(SmtpDialogueUnsendable, EndsBeforeTheFirstCommand)
{
    SmtpMessage m = message({A});
    QString helo = QStringLiteral("h");
    GetParam().spoil(m, helo);
    SmtpDialogue d(m, helo);
    // The texts are judged on construction, so a caller must look at finished() before it waits
    // for a greeting.
    EXPECT_TRUE(d.finished());
    EXPECT_EQ(d.outcome(), GetParam().outcome);
    EXPECT_TRUE(d.onReply(reply(220)).isEmpty());
}

// A line break in the sender, display name or HELO name defers the mail; one in a recipient or the
// title, or an empty recipient list, refuses it. The body may hold CRLF but no lone LF: a server
// that takes LF as a line end would see the dot line as the end of the message and QUIT as a
// command.
INSTANTIATE_TEST_SUITE_P(
    Texts, SmtpDialogueUnsendable,
    ::testing::Values(
        UnsendableCase{"senderWithLf", [](SmtpMessage &m, QString &) { m.senderAddress += "\nRCPT TO:<x@y>"; },
                       O::Deferred},
        UnsendableCase{"nameWithCr", [](SmtpMessage &m, QString &) { m.displayName += "\rBcc: x@y"; }, O::Deferred},
        UnsendableCase{"heloWithCrLf", [](SmtpMessage &, QString &h) { h += "\r\nRSET"; }, O::Deferred},
        UnsendableCase{"recipientWithLf", [](SmtpMessage &m, QString &) { m.recipients[0] += "\nDATA"; }, O::Refused},
        UnsendableCase{"titleWithCrLf", [](SmtpMessage &m, QString &) { m.title += "\r\nBcc: x@y"; }, O::Refused},
        UnsendableCase{"bodyWithBareLf", [](SmtpMessage &m, QString &) { m.body += "\n.\nQUIT"; }, O::Refused},
        UnsendableCase{"noRecipient", [](SmtpMessage &m, QString &) { m.recipients.clear(); }, O::Refused}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SmtpReplyReader, JoinsSegmentsAndMultiLineReplies)
{
    SmtpReplyReader r;
    // Five lines make three replies: a hyphen after the code keeps a reply open and a space closes
    // it. The last line ends in a bare LF, which is accepted like CRLF.
    const QByteArray stream = "220 mail.test ready\r\n250-mail.test\r\n250-SIZE 1000\r\n250 HELP\r\n354 go\n";
    // Byte by byte: no reply before its last line is complete.
    QList<SmtpReply> got;
    for (char c : stream) {
        r.feed(QByteArray(1, c));
        while (r.hasReply())
            got << r.takeReply();
    }
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].code, 220);
    EXPECT_EQ(got[0].lines, QStringList{"mail.test ready"});
    EXPECT_EQ(got[1].code, 250);
    EXPECT_EQ(got[1].lines, (QStringList{"mail.test", "SIZE 1000", "HELP"}));
    EXPECT_EQ(got[2].code, 354);
}

TEST(SmtpReplyReader, HoldsAnUnfinishedMultiLineReply)
{
    SmtpReplyReader r;
    r.feed("250-first\r\n250-sec");
    EXPECT_FALSE(r.hasReply());
    // The closing line has its code and space but no line end yet, so more text could follow. Its
    // empty text is later kept as a third line.
    r.feed("ond\r\n250 ");
    EXPECT_FALSE(r.hasReply());
    r.feed("\r\n");
    ASSERT_TRUE(r.hasReply());
    EXPECT_EQ(r.takeReply().lines, (QStringList{"first", "second", ""}));
}

TEST(SmtpReplyReader, NonRepliesGiveCodeZero)
{
    // In turn: no code, two digits only, a fourth character that is neither space nor hyphen, a
    // code that changes within one reply, and 5000 bytes with no line end. The last shows that the
    // reader gives up on an overlong line instead of waiting for its end.
    const QList<QByteArray> bad = {"hello\r\n", "25 short\r\n", "250x\r\n", "250-a\r\n251 b\r\n",
                                   QByteArray(5000, 'x')};
    for (const QByteArray &b : bad) {
        SmtpReplyReader r;
        r.feed(b);
        ASSERT_TRUE(r.hasReply()) << b.left(20).constData();
        EXPECT_EQ(r.takeReply().code, 0) << b.left(20).constData();
    }
    SmtpReplyReader bare;
    bare.feed("221\r\n");
    EXPECT_EQ(bare.takeReply().code, 221);
}

} // namespace
