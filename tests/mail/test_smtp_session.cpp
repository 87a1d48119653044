/*
 * Runs SmtpSession over local connections, first against SmtpSink, which keeps the mails it
 * accepts, then against ScriptedSmtpServer, whose answers each test chooses. alarmMail builds the
 * message, and send starts a session, waits until finished is signalled and returns the outcome. A
 * session can be used again once it has finished. Silence, a closed connection or an answer cut
 * into pieces is staged through the list of segments that the server's answer function returns.
 */
#include "mail/MailFile.h"
#include "mail/SmtpSession.h"
#include "tests/support/SmtpTestServers.h"
#include "tests/support/WaitFor.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include <optional>

using namespace corvantis;
using O = SmtpDialogue::Outcome;

namespace {

SmtpMessage alarmMail(const QStringList &recipients)
{
    MailFile file;
    file.EventTime = QStringLiteral("2024/05/06 07:08:09");
    // The separator character arrives as a blank line between the paragraphs. The second paragraph
    // starts with a dot on purpose, so that it needs dot stuffing on the way.
    file.Body = QStringLiteral("Amp. alarm - IP dongle group 03") + QChar(30) + QStringLiteral(".second paragraph");
    SmtpMessage m;
    m.senderAddress = QStringLiteral("pdu@corvantis.test");
    m.displayName = QStringLiteral("PDU Monitor");
    m.recipients = recipients;
    m.title = QStringLiteral("Amp. alarm - IP dongle group 03");
    m.body = file.sentBody();
    m.dateText = QStringLiteral("Mon, 06 May 2024 07:08:09");
    return m;
}

// Runs one dialogue to its end, as the mail control's event loop does.
O send(SmtpSession &session, const QString &server, quint16 port, const SmtpMessage &message)
{
    std::optional<O> outcome;
    // Connected before the start, so that a finish signalled from within toSendSMTP is not missed,
    // as could happen with a mail that is turned down at once.
    const QMetaObject::Connection connection =
        QObject::connect(&session, &SmtpSession::finished, [&](O o) { outcome = o; });
    session.toSendSMTP(server, port, message);
    testsupport::waitFor([&] { return outcome.has_value(); }, 60000);
    // The lambda writes to a local variable and the session outlives this call; left connected,
    // the next mail on the same session would write to a variable that is gone.
    QObject::disconnect(connection);
    EXPECT_FALSE(session.isRunning());
    // If the wait runs out, Pending comes back, which none of the callers expects, so their checks
    // fail.
    return outcome.value_or(O::Pending);
}

TEST(SmtpSessionWithRealServer, DeliversSenderRecipientsSubjectAndParagraphs)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.started()) << sink.error().toStdString();
    SmtpSession session;
    const QStringList to = {QStringLiteral("ops@corvantis.test"), QStringLiteral("night@corvantis.test")};
    ASSERT_EQ(send(session, QStringLiteral("127.0.0.1"), sink.port(), alarmMail(to)), O::Sent)
        << session.reason().toStdString();

    const auto deliveries = sink.deliveries();
    ASSERT_EQ(deliveries.size(), 1);
    const auto &d = deliveries.first();
    EXPECT_EQ(d.sender, QStringLiteral("pdu@corvantis.test"));
    EXPECT_EQ(d.recipients, to);
    EXPECT_TRUE(d.data.startsWith("From: PDU Monitor<pdu@corvantis.test>\r\n"));
    EXPECT_TRUE(d.data.contains("\r\nSubject: Amp. alarm - IP dongle group 03\r\n"));
    // The address also serves as the display name, and a second recipient goes on a new line whose
    // leading tab marks it as part of the same header.
    EXPECT_TRUE(d.data.contains("\r\nTo: ops@corvantis.test<ops@corvantis.test>,\r\n\tnight@corvantis.test"));
    // The server took the stuffed dot off again: the paragraph is whole.
    EXPECT_TRUE(d.data.endsWith("\r\n\r\n2024/05/06 07:08:09\r\n\r\nAmp. alarm - IP dongle group 03\r\n\r\n"
                                ".second paragraph\r\n\r\n"))
        << d.data.constData();
}

TEST(SmtpSessionWithRealServer, RefusedRecipientsAreSkippedOrRefuseTheMail)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.started()) << sink.error().toStdString();
    SmtpSession session;
    const QString refused = QStringLiteral("refuse@corvantis.test");
    EXPECT_EQ(send(session, "127.0.0.1", sink.port(), alarmMail({refused, "ops@corvantis.test"})), O::Sent);
    EXPECT_EQ(session.refusedRecipients(), QStringList{refused});
    // The same session is used a second time. With its only recipient refused, nothing may reach
    // the sink, so the count below stays at one.
    EXPECT_EQ(send(session, "127.0.0.1", sink.port(), alarmMail({refused})), O::Refused);
    const auto deliveries = sink.deliveries();
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_EQ(deliveries.first().recipients, QStringList{"ops@corvantis.test"});
}

struct ScriptCase {
    const char *name;
    // Called with each command, or with the whole message as one item, and returns the segments to
    // send. An empty list means silence, and the item <close> drops the connection instead of
    // being sent.
    ScriptedSmtpServer::Answer answer;
    QList<QByteArray> greeting;
    SmtpDialogue::Outcome outcome;
};

class SmtpSessionWithScriptedServer : public ::testing::TestWithParam<ScriptCase> { };

TEST_P(SmtpSessionWithScriptedServer, EndsWithTheRightOutcome)
{
    ScriptedSmtpServer server(GetParam().answer, GetParam().greeting);
    SmtpSession session;
    // Both limits are shortened, because silentAfterHelo runs into the first and silentAfterData
    // into the second, whose default is longer.
    session.setReplyTimeout(400);
    session.setDataReplyTimeout(400);
    EXPECT_EQ(send(session, "127.0.0.1", server.port(), alarmMail({"ops@corvantis.test"})), GetParam().outcome)
        << session.reason().toStdString();
}

// Replaces the answer to whatever begins with the given text and leaves the rest polite. "From: "
// picks out the message data, which opens with that header; the MAIL FROM command does not begin
// that way. Both arguments are captured by value because the server calls the function after this
// one has returned.
ScriptedSmtpServer::Answer replaceAnswer(const QByteArray &command, QList<QByteArray> segments)
{
    return [command, segments](const QByteArray &received) {
        return received.startsWith(command) ? segments : ScriptedSmtpServer::polite(received);
    };
}

const QList<QByteArray> Greeting = {"220 scripted ready\r\n"};

INSTANTIATE_TEST_SUITE_P(
    Servers, SmtpSessionWithScriptedServer,
    ::testing::Values(
        ScriptCase{"polite", &ScriptedSmtpServer::polite, Greeting, O::Sent},
        ScriptCase{"dataRefusedForGood", replaceAnswer("From: ", {"554 5.7.1 rejected as spam\r\n"}), Greeting,
                   O::Refused},
        ScriptCase{"senderDeferred", replaceAnswer("MAIL", {"451 4.3.0 try again later\r\n"}), Greeting, O::Deferred},
        ScriptCase{"dataDeferred", replaceAnswer("From: ", {"452 4.3.1 out of space\r\n"}), Greeting, O::Deferred},
        ScriptCase{"silentAfterHelo", replaceAnswer("HELO", {}), Greeting, O::Deferred},
        ScriptCase{"silentAfterData", replaceAnswer("From: ", {}), Greeting, O::Deferred},
        ScriptCase{"silentGreeting", &ScriptedSmtpServer::polite, {}, O::Deferred},
        ScriptCase{"closesAfterGreeting", replaceAnswer("HELO", {"<close>"}), Greeting, O::Deferred},
        ScriptCase{"closesWithoutAnsweringData", replaceAnswer("From: ", {"<close>"}), Greeting, O::Deferred},
        ScriptCase{"acceptsThenClosesWithoutQuit", replaceAnswer("From: ", {"250 OK\r\n", "<close>"}), Greeting,
                   O::Sent},
        ScriptCase{"repliesSplitIntoSegments",
                   [](const QByteArray &r) {
                       // Items starting with "<" are instructions to the server and must stay
                       // whole. A reply such as "250 OK" is cut into "2", "50 " and "OK" with its
                       // line end, so even the code arrives in two parts.
                       QList<QByteArray> whole = ScriptedSmtpServer::polite(r);
                       if (whole.first().startsWith("<"))
                           return whole;
                       const QByteArray reply = whole.first();
                       return QList<QByteArray>{reply.left(1), reply.mid(1, 3), reply.mid(4)};
                   },
                   {"2", "20 split", " greeting\r", "\n"},
                   O::Sent},
        ScriptCase{"multiLineReplies",
                   replaceAnswer("HELO", {"250-scripted\r\n250-SIZE 1000\r\n", "250 HELP\r\n"}),
                   {"220-scripted\r\n220-welcome\r\n220 ready\r\n"},
                   O::Sent},
        ScriptCase{"greetingRefusesClient", &ScriptedSmtpServer::polite, {"554 no service\r\n"}, O::Deferred}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SmtpSessionWithScriptedServer, SendsTheDialogueInOrderWithDotStuffing)
{
    ScriptedSmtpServer server(&ScriptedSmtpServer::polite);
    SmtpSession session;
    session.setHeloName(QStringLiteral("corvantis-pc"));
    ASSERT_EQ(send(session, "127.0.0.1", server.port(), alarmMail({"a@x.test", "b@x.test"})), O::Sent);
    const QList<QByteArray> got = server.received();
    // Four commands before DATA, then DATA, the message and QUIT. Commands are recorded without
    // their line end, the message with its closing dot line.
    ASSERT_EQ(got.size(), 7);
    EXPECT_EQ(got[0], "HELO corvantis-pc");
    EXPECT_EQ(got[1], "MAIL FROM:<pdu@corvantis.test>");
    EXPECT_EQ(got[2], "RCPT TO:<a@x.test>");
    EXPECT_EQ(got[3], "RCPT TO:<b@x.test>");
    EXPECT_EQ(got[4], "DATA");
    EXPECT_TRUE(got[5].endsWith("\r\n\r\n..second paragraph\r\n\r\n.\r\n")) << got[5].constData();
    EXPECT_EQ(got[6], "QUIT");
}

// Only the answer to the data has the long limit; the session waits for it
// on the event loop, and an abandon ends that wait with the mail deferred.
TEST(SmtpSessionWithScriptedServer, TheAnswerToTheDataHasItsOwnLimit)
{
    ScriptedSmtpServer server([](const QByteArray &r) -> QList<QByteArray> {
        return r.startsWith("From: ") ? QList<QByteArray>{} : ScriptedSmtpServer::polite(r);
    });
    for (const bool abandon : {false, true}) {
        SmtpSession session;
        // Only the ordinary limit is set. The data limit keeps its default, which has to be longer
        // than the 900 waited below.
        session.setReplyTimeout(300);
        std::optional<O> outcome;
        QObject::connect(&session, &SmtpSession::finished, [&](O o) { outcome = o; });
        // Both rounds share one server whose record keeps growing, so each counts from here. The
        // five new items are HELO, MAIL FROM, RCPT TO, DATA and the message.
        const qsizetype before = server.received().size();
        session.toSendSMTP("127.0.0.1", server.port(), alarmMail({"a@x.test"}));
        ASSERT_TRUE(testsupport::waitFor([&] { return server.received().size() == before + 5; }));
        // A condition that is never met keeps the event loop turning for three times the reply
        // limit, so a wrongly applied limit would have time to fire.
        testsupport::waitFor([] { return false; }, 900);
        EXPECT_FALSE(outcome.has_value()) << abandon;
        EXPECT_TRUE(session.isRunning());
        if (abandon) {
            // The outcome is checked right after the call with no waiting, so toAbandon has to
            // signal finished before it returns.
            session.toAbandon(QStringLiteral("the program is closing"));
            EXPECT_EQ(outcome, O::Deferred);
            EXPECT_EQ(session.reason(), QStringLiteral("the program is closing"));
        } else {
            server.sendToClients("250 queued\r\n");
            ASSERT_TRUE(testsupport::waitFor([&] { return outcome.has_value(); }));
            EXPECT_EQ(outcome, O::Sent) << session.reason().toStdString();
        }
        EXPECT_FALSE(session.isRunning());
    }
}

TEST(SmtpSessionWithScriptedServer, NothingListeningDefers)
{
    quint16 port;
    {
        // Port 0 lets the system choose a free port. The inner scope then destroys the listener,
        // which leaves a port number with nobody behind it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    SmtpSession session;
    session.setReplyTimeout(2000);
    EXPECT_EQ(send(session, "127.0.0.1", port, alarmMail({"a@x.test"})), O::Deferred);
}

TEST(SmtpSessionWithScriptedServer, TextsWithLineBreaksNeverReachTheServer)
{
    ScriptedSmtpServer server(&ScriptedSmtpServer::polite);
    SmtpSession session;
    SmtpMessage m = alarmMail({"a@x.test"});
    m.title += QStringLiteral("\r\nBcc: evil@x.test");
    EXPECT_EQ(send(session, "127.0.0.1", server.port(), m), O::Refused);
    m = alarmMail({"a@x.test"});
    // Sent as it stands, this would close the MAIL FROM path and begin a RCPT TO line of its own.
    // The mail is deferred before even a HELO goes out.
    m.senderAddress += QStringLiteral(">\r\nRCPT TO:<evil@x.test");
    EXPECT_EQ(send(session, "127.0.0.1", server.port(), m), O::Deferred);
    EXPECT_TRUE(server.received().isEmpty());
}

} // namespace
