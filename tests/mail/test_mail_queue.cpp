/*
 * Drives the mail engine against a scratch database, a temporary cache folder and SMTP servers
 * inside the test, and checks which mails stay queued. A queued mail is a file in the cache folder
 * plus a row in tb_MailList, and most checks look at both. The usual path is queue, then dispatch,
 * which picks a mail with toGetFileName, passes its key and file to toSendMail and waits until the
 * engine is idle. serverAt has to name the wanted server before the send. Pings are answered by
 * LoopbackEcho, so the outcome does not depend on the network.
 */
#include "tests/support/WaitFor.h"
#include "database/core/DatabaseError.h"
#include "tests/support/DbTestEnv.h"
#include "platform/IcmpEcho.h"
#include "mail/MailRecipientList.h"
#include "database/core/SchemaStatements.h"
#include "tests/support/SmtpTestServers.h"
#include "mail/uctlMailEngine.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace corvantis;

namespace {

// Character 30, 0x1e in a mail file, divides the paragraphs of a body; in the sent mail it has
// become a blank line.
const QChar RS(30);

// Answers echoes to 127.0.0.1 only, without sending anything.
class LoopbackEcho : public platform::IcmpEcho {
public:
    int echo(quint32 address, const QByteArray &, int) override
    {
        return address == 0x7f000001 ? platform::IpStatus::Success : platform::IpStatus::ReqTimedOut;
    }
};

class MailQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        m_database = dbtest::createScratchDatabase(QStringLiteral("mailq"));
        QSqlDatabase db = dbtest::openAsSuperuser(m_database);
        ASSERT_TRUE(db.isOpen());
        {
            // The block destroys the query before dbtest::close gets the connection, because Qt
            // wants no query left on a connection that is taken away. rows and exec keep to the
            // same pattern.
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(createTableStatement(schemaTable(QStringLiteral("tb_MailList")))));
        }
        dbtest::close(db);
        platform::setIcmpEcho(&m_echo);
        // The closing slash is needed, as file names are appended to this text directly.
        m_cache = m_root.path() + QStringLiteral("/EmailServ/Cache/");
        m_engine = std::make_unique<uctlMailEngine>(m_cache);
        m_engine->toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), m_database);
        // In milliseconds. Short, so that a server that stays silent does not hold up the tests;
        // the wait for the answer to the message data has a limit of its own.
        m_engine->setReplyTimeout(1000);
        serverAt(QStringLiteral("127.0.0.1"), 25);
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp was skipped or stopped early, so the engine
        // may not exist and the database name may be empty.
        if (m_engine)
            m_engine->toCloseConn();
        m_engine.reset();
        // The registered pointer leads into this fixture object, which is destroyed after the
        // test, so it must not stay registered.
        platform::setIcmpEcho(nullptr);
        // Comes after the engine has closed its connection, since PostgreSQL by default refuses to
        // drop a database that is still in use.
        if (!m_database.isEmpty())
            dbtest::dropDatabase(m_database);
    }

    void serverAt(const QString &server, quint16 port)
    {
        // The engine gets a function rather than fixed values. Server and port are copied into it,
        // so it stays valid after this call returns, and a later serverAt replaces it for the
        // sends that follow.
        m_engine->setSettingsSource([server, port] {
            return MailServerSettings{server, QString::number(port), QStringLiteral("pdu@corvantis.test"),
                                      QStringLiteral("PDU Monitor")};
        });
    }

    // The event time is fixed, so file names and message texts can be predicted. Without a body
    // the title serves as the body. The result is the path of the mail file, which is also the
    // FileName of its row.
    QString queue(const QString &title, const QString &body = {},
                  const QStringList &to = {QStringLiteral("ops@corvantis.test")})
    {
        return m_engine->toOutputMailFile(QStringLiteral("2024/05/06 07:08:09"), BuildRecipientList(to), {}, {}, title,
                                          body.isEmpty() ? title : body, {});
    }

    // Queues a mail and starts its send to the server, until the data is
    // out; the mail's file, or empty when the data never came.
    QString sendUntilTheDataIsOut(const ScriptedSmtpServer &server, QString &key)
    {
        serverAt(QStringLiteral("127.0.0.1"), server.port());
        const QString path = queue("Amp. alarm");
        // Also fills the key that toSendMail needs. The mail just queued must be the one picked,
        // so the queue has to be empty before this helper is called.
        if (m_engine->toGetFileName(key) != path)
            return {};
        m_engine->toSendMail(key, path);
        const auto dataSent = [&] {
            // The message data begins with its From header, so a last entry starting this way
            // means that the commands before it are through and the engine now waits for the final
            // answer.
            return !server.received().isEmpty() && server.received().last().startsWith("From: ");
        };
        return testsupport::waitFor(dataSent, 20000) ? path : QString();
    }

    QList<QStringList> rows()
    {
        // Read over a connection of its own, so the rows are seen as stored and not as the engine
        // may hold them. Columns are 0 for the key, 1 for the file and 2 for the queueing time;
        // the oldest row comes first.
        QList<QStringList> list;
        QSqlDatabase db = dbtest::openAsSuperuser(m_database);
        {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT \"Idx\", \"FileName\", \"LastDateModified\" FROM \"tb_MailList\" "
                                  "ORDER BY \"LastDateModified\", \"Idx\""));
            while (q.next())
                list.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        }
        dbtest::close(db);
        return list;
    }

    void exec(const QString &sql, const QStringList &values)
    {
        QSqlDatabase db = dbtest::openAsSuperuser(m_database);
        {
            QSqlQuery q(db);
            // Values are bound in order to the question marks of the statement; with an empty list
            // it runs as it stands.
            q.prepare(sql);
            for (const QString &v : values)
                q.addBindValue(v);
            EXPECT_TRUE(q.exec());
        }
        dbtest::close(db);
    }

    // What the main form's dispatch does once a minute, then the sender's run.
    void dispatch()
    {
        QString key;
        const QString file = m_engine->toGetFileName(key);
        // An empty queue gives no file name and leaves the key empty, so there is nothing to send.
        if (file.isEmpty())
            return;
        m_engine->toSendMail(key, file);
        waitUntilIdle();
    }

    void waitUntilIdle()
    {
        // The wait may also end because its 20 seconds are over, so the state is checked again
        // afterwards. A test that calls this can look at rows and files at once, without racing
        // the sender.
        testsupport::waitFor([&] { return !m_engine->isSending(); }, 20000);
        EXPECT_FALSE(m_engine->isSending());
        EXPECT_EQ(m_engine->status(), 0);
    }

    QString m_database;
    QTemporaryDir m_root;
    QString m_cache;
    LoopbackEcho m_echo;
    std::unique_ptr<uctlMailEngine> m_engine;
};

TEST_F(MailQueue, QueuesAMailFileAndItsRow)
{
    // The cache folder is made again when it went missing.
    ASSERT_TRUE(QDir(m_cache).removeRecursively());

    const QString to = BuildRecipientList({QString(), QStringLiteral("ops@corvantis.test")});
    const QString path = m_engine->toOutputMailFile("2024/05/06 07:08:09", to, "", "", "Amp. alarm",
                                                    "first" + QString(RS) + "second", "");
    ASSERT_FALSE(path.isEmpty());
    // The name starts with the event time stripped of its separators, 2024/05/06 07:08:09 becoming
    // 20240506070809, and not with the time of queueing. Three numbers of one to three digits
    // follow, hence 3 to 9 digits.
    EXPECT_TRUE(
        QRegularExpression(QRegularExpression::escape(m_cache) + "20240506070809\\d{3,9}\\.ini").match(path).hasMatch())
        << path.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The file is compared byte for byte: CRLF line ends, keys in this order, empty values still
    // written, and the paragraph mark stored as it is. The s of second ends the \x1e escape; a
    // word beginning with a to f or a digit would be read into it.
    EXPECT_EQ(content,
              QByteArray("[Mail]\r\nEvent time=2024/05/06 07:08:09\r\nTo=") + to.toLatin1()
                  + "\r\nCc=\r\nBcc=\r\nTitle=Amp. alarm\r\nBody=first\x1esecond\r\nAttachment=\r\n");

    const auto list = rows();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0][1], path);
    // The key is the queueing time followed by three numbers; the row's time is the same instant.
    const QString stamp = list[0][2];
    ASSERT_TRUE(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(stamp).hasMatch());
    QString timePart = stamp;
    // For example 2024/05/06 07:08:09 becomes the 14 digits 20240506070809. With the 3 to 9 digits
    // of the three numbers the key has 17 to 23 digits, as checked below.
    timePart.remove(QRegularExpression("[/ :]"));
    EXPECT_TRUE(list[0][0].startsWith(timePart));
    EXPECT_TRUE(QRegularExpression("^\\d{17,23}$").match(list[0][0]).hasMatch()) << list[0][0].toStdString();

    QString key = QStringLiteral("untouched");
    // Given a path, toGetFileName looks up the row of that file and sets the key from it.
    EXPECT_EQ(m_engine->toGetFileName(key, path), path);
    EXPECT_EQ(key, list[0][0]);
}

TEST_F(MailQueue, QueuesNothingItCouldNeverSend)
{
    const QString to = BuildRecipientList({QStringLiteral("ops@corvantis.test")});
    EXPECT_EQ(m_engine->toOutputMailFile("2024/05/06 07:08:09", "", "", "", "t", "b", ""), QString());
    // Written as it stands, this title would put a line of its own, with another recipient, into
    // the file. In the next call a lone line feed in the body would open a second [Mail] section.
    EXPECT_EQ(m_engine->toOutputMailFile("2024/05/06 07:08:09", to, "", "", "t\r\nBcc: x@y", "b", ""), QString());
    EXPECT_EQ(m_engine->toOutputMailFile("2024/05/06 07:08:09", to, "", "", "t", "b\n[Mail]", ""), QString());
    EXPECT_EQ(m_engine->toOutputMailFile("yesterday", to, "", "", "t", "b", ""), QString());
    // The last argument is a path under which nothing exists. It is refused, whereas the engine's
    // own cache folder is made again when missing.
    EXPECT_EQ(m_engine->toOutputMailFile("2024/05/06 07:08:09", to, "", "", "t", "b", "", "", m_root.path() + "/none"),
              QString());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(QDir(m_cache).entryList(QDir::Files).isEmpty());

    QString key = QStringLiteral("untouched");
    EXPECT_EQ(m_engine->toGetFileName(key), QString());
    // With nothing queued the caller's key keeps its old value, so the returned name has to be
    // checked before the key is used.
    EXPECT_EQ(key, QStringLiteral("untouched"));
}

TEST_F(MailQueue, SendsTheOldestMailToARealServerAndRemovesIt)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.started()) << sink.error().toStdString();
    serverAt(QStringLiteral("127.0.0.1"), sink.port());
    const QString first = queue("Amp. alarm - IP dongle group 03", "Amp. alarm" + QString(RS) + "circuit A",
                                {"ops@corvantis.test", "night@corvantis.test"});
    const QString second = queue("Reconnection - IP dongle group 03");
    // Row times have a resolution of one second, so two mails queued in a row can carry the same
    // time. The far date makes the second one clearly the younger.
    exec(QStringLiteral("UPDATE \"tb_MailList\" SET \"LastDateModified\" = '2099/01/01 00:00:00' "
                        "WHERE \"FileName\" = ?"),
         {second});

    dispatch();

    const auto deliveries = sink.deliveries();
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_EQ(deliveries[0].sender, "pdu@corvantis.test");
    EXPECT_EQ(deliveries[0].recipients, (QStringList{"ops@corvantis.test", "night@corvantis.test"}));
    EXPECT_TRUE(deliveries[0].data.contains("\r\nSubject: Amp. alarm - IP dongle group 03\r\n"));
    // The headers end with a blank line, then come the event time, a blank line and the two
    // paragraphs, with the paragraph mark between them turned into a blank line.
    EXPECT_TRUE(deliveries[0].data.endsWith("\r\n\r\n2024/05/06 07:08:09\r\n\r\nAmp. alarm\r\n\r\ncircuit A\r\n\r\n"));
    EXPECT_FALSE(QFileInfo::exists(first));
    // One dispatch sends one mail, so the younger one is still queued until the next.
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0][1], second);

    dispatch();
    EXPECT_EQ(sink.deliveries().size(), 2);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(QDir(m_cache).entryList(QDir::Files).isEmpty());
}

// One way a send can end, and whether the mail's row and file are both still there afterwards.
struct KeepCase {
    const char *name;
    QList<QByteArray> finalAnswer; // to the message data; empty: nothing listens
    bool kept;
};

class MailQueueOutcome : public MailQueue, public ::testing::WithParamInterface<KeepCase> { };

TEST_P(MailQueueOutcome, RemovesOnlyMailsTakenOrRefusedForGood)
{
    std::unique_ptr<ScriptedSmtpServer> server;
    quint16 port = 0;
    // An empty list differs from a list holding one empty answer: the first stands for a port with
    // no listener, the second for a server that takes the data and then sends no bytes.
    if (!GetParam().finalAnswer.isEmpty()) {
        const QList<QByteArray> answer = GetParam().finalAnswer;
        // The answer is captured by copy, because the server is used long after this block and its
        // local variable have gone. Data is told from commands by its leading From header; the
        // other lines get the usual polite reply.
        server = std::make_unique<ScriptedSmtpServer>(
            [answer](const QByteArray &r) { return r.startsWith("From: ") ? answer : ScriptedSmtpServer::polite(r); });
        port = server->port();
    } else {
        QTcpServer probe;
        // Port 0 lets the system choose a free port. The listener closes at the end of this block,
        // so a connection to that port is then refused.
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    serverAt(QStringLiteral("127.0.0.1"), port);
    // A server silent after the data is given up on after its own limit.
    m_engine->setDataReplyTimeout(1000);
    const QString path = queue("Disconnection - IP dongle group 01");
    dispatch();
    EXPECT_EQ(QFileInfo::exists(path), GetParam().kept);
    EXPECT_EQ(rows().size(), GetParam().kept ? 1 : 0);
    // Ticks kept coming while the sender waited for the server; none of them
    // started a dialogue of its own.
    if (server) {
        // A second dialogue would have greeted the server again, so one greeting stands for one
        // attempt.
        EXPECT_EQ(server->received().count("HELO " + QHostInfo::localHostName().toLatin1()), 1);
    }
}

// In SMTP a code from 500 refuses for good and one from 400 refuses for the moment. So 250 and 554
// remove the mail, while 451, silence and a refused connection leave it for a later try.
INSTANTIATE_TEST_SUITE_P(Answers, MailQueueOutcome,
                         ::testing::Values(KeepCase{"accepted", {"250 queued\r\n"}, false},
                                           KeepCase{"refusedForGood", {"554 rejected\r\n"}, false},
                                           KeepCase{"refusedForNow", {"451 try later\r\n"}, true},
                                           KeepCase{"silent", {QByteArray()}, true},
                                           KeepCase{"nothingListening", {}, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MailQueue, AServerThatDoesNotAnswerThePingKeepsTheMail)
{
    ScriptedSmtpServer server(&ScriptedSmtpServer::polite);
    const QString path = queue("Disconnection - IP dongle group 01");
    // The fake echo times out for 127.0.0.2. The name localhost ends the same way, though the
    // server listens on the port given: it receives no line, and file and row stay.
    for (const QString &address : {QStringLiteral("127.0.0.2"), QStringLiteral("localhost")}) {
        serverAt(address, server.port());
        dispatch();
        EXPECT_TRUE(server.received().isEmpty()) << address.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(rows().size(), 1);
    }
}

TEST_F(MailQueue, AMailWhoseFileIsGoneIsDroppedUnsent)
{
    ScriptedSmtpServer server(&ScriptedSmtpServer::polite);
    serverAt(QStringLiteral("127.0.0.1"), server.port());
    const QString path = queue("Disconnection - IP dongle group 01");
    QFile::remove(path);
    dispatch();
    // The row goes although nothing was sent; otherwise a mail that can no longer be read would
    // come up again at the next dispatch.
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(server.received().isEmpty());
}

TEST_F(MailQueue, RemovingASentMailDeletesOnlyARegularFileOfTheCacheFolder)
{
    ScriptedSmtpServer server(&ScriptedSmtpServer::polite);
    serverAt(QStringLiteral("127.0.0.1"), server.port());
    const QString queued = queue("Amp. alarm");
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/outside.ini");
    const QString linked = m_cache + QStringLiteral("linked.ini");
    ASSERT_TRUE(QFile::copy(queued, outside));
    // On Unix this makes a symbolic link, so one path lies outside the cache folder and the other
    // lies inside but leads out of it. Both give the content of a valid mail.
    ASSERT_TRUE(QFile::link(outside, linked));
    // The row stays behind, and the loop points it at the two paths in turn.
    QFile::remove(queued);

    for (const QString &path : {outside, linked}) {
        exec(QStringLiteral("UPDATE \"tb_MailList\" SET \"FileName\" = ?"), {path});
        dispatch();
        EXPECT_TRUE(rows().isEmpty()) << path.toStdString();
        // isFile follows links, so for linked.ini this shows that both the link and the file it
        // leads to are still there.
        EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        // The dispatch removed the row, so the next round needs a new one whose FileName it can
        // overwrite. The UPDATE has no condition and relies on there being just one row.
        exec(QStringLiteral("INSERT INTO \"tb_MailList\" VALUES ('1', 'x', '2024/01/01 00:00:00')"), {});
    }
    // Both mails were really sent, so the files were kept by the removal step and not because the
    // send had failed.
    EXPECT_EQ(server.received().count("DATA"), 2);
}

TEST_F(MailQueue, ASendDuringARunningSendDoesNotDisturbIt)
{
    QString firstKey;
    QString second;
    QString secondKey;
    bool dispatchedInside = false;
    ScriptedSmtpServer server([&](const QByteArray &r) {
        // The once-a-minute dispatch comes round while the server is talking.
        if (r.startsWith("MAIL") && !dispatchedInside) {
            // Set before the inner send, so that the MAIL command of the later, regular dispatch
            // does not queue yet another mail.
            dispatchedInside = true;
            second = queue("Second mail");
            for (const QStringList &row : rows()) {
                // The key is found by file name, since toGetFileName without a path picks by age
                // and the first mail is still queued.
                if (row[1] == second)
                    secondKey = row[0];
            }
            // The engine is busy here, so this call must start nothing: one DATA arrives in this
            // dispatch, and the second mail keeps its row and file until the next.
            m_engine->toSendMail(secondKey, second);
        }
        return ScriptedSmtpServer::polite(r);
    });
    serverAt(QStringLiteral("127.0.0.1"), server.port());
    const QString first = queue("First mail");
    dispatch();
    ASSERT_TRUE(dispatchedInside);
    EXPECT_EQ(server.received().count("DATA"), 1);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0][0], secondKey);

    dispatch();
    EXPECT_EQ(server.received().count("DATA"), 2);
    EXPECT_TRUE(rows().isEmpty());
}

// A recipient the server refuses for now keeps the mail queued for that
// recipient alone: the file is rewritten with its entry, the others are not
// sent it again, and the next minute's try goes to it only.
TEST_F(MailQueue, ARecipientRefusedForNowKeepsTheMailForItAlone)
{
    bool refuseNight = true;
    // The return type is written out because the braced lists below give the compiler nothing to
    // deduce it from.
    ScriptedSmtpServer server([&](const QByteArray &r) -> QList<QByteArray> {
        if (refuseNight && r == "RCPT TO:<night@corvantis.test>")
            return {"451 4.2.0 mailbox busy\r\n"};
        if (r == "RCPT TO:<gone@corvantis.test>")
            return {"550 5.1.1 no such user\r\n"};
        return ScriptedSmtpServer::polite(r);
    });
    serverAt(QStringLiteral("127.0.0.1"), server.port());
    const QString path = queue("Amp. alarm", "Amp. alarm" + QString(RS) + "circuit A",
                               {"ops@corvantis.test", "night@corvantis.test", "gone@corvantis.test"});
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray content = before.readAll();
    before.close();

    dispatch();
    EXPECT_EQ(server.received().count("DATA"), 1);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0][1], path);
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    const QByteArray night = BuildRecipientList({"night@corvantis.test"}).toLatin1();
    QByteArray expected = content;
    // The expected file differs from the original in its To line alone. ops has received the mail
    // and gone was refused for good with 550, so neither is tried again, and night is the one
    // entry left.
    expected.replace(
        QByteArray("\r\nTo=")
            + BuildRecipientList({"ops@corvantis.test", "night@corvantis.test", "gone@corvantis.test"}).toLatin1()
            + "\r\n",
        "\r\nTo=" + night + "\r\n");
    // Makes sure the replacement found its text; without it an unchanged file would pass the
    // comparison below.
    EXPECT_NE(expected, content);
    EXPECT_EQ(after.readAll(), expected);
    after.close();

    refuseNight = false;
    // The server keeps the lines of both dialogues in one list, so the length so far marks where
    // the second begins.
    const qsizetype before2 = server.received().size();
    dispatch();
    const QList<QByteArray> second = server.received().mid(before2);
    EXPECT_EQ(second.count("RCPT TO:<night@corvantis.test>"), 1);
    EXPECT_EQ(second.count("RCPT TO:<ops@corvantis.test>"), 0);
    EXPECT_EQ(second.count("RCPT TO:<gone@corvantis.test>"), 0);
    EXPECT_EQ(second.count("DATA"), 1);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The answer to the data may come long after the ordinary reply limit, and
// while it is awaited the rest of the program goes on: the caller's wait in
// which the send began ends while the server still holds its answer.
namespace {

// A server that holds back its answer to the data until the test sends it.
QList<QByteArray> holdsBackTheDataAnswer(const QByteArray &r)
{
    // An empty list sends nothing back, which leaves the engine waiting until the test calls
    // sendToClients.
    if (r.startsWith("From: "))
        return {};
    return ScriptedSmtpServer::polite(r);
}

} // namespace

TEST_F(MailQueue, TheAnswerToTheDataIsAwaitedWithoutHoldingUpTheCaller)
{
    ScriptedSmtpServer server(holdsBackTheDataAnswer);
    QString key;
    const QString path = sendUntilTheDataIsOut(server, key);
    ASSERT_FALSE(path.isEmpty());
    // Longer than the fixture's limit for the other replies.
    testsupport::waitFor([] { return false; }, 1500);
    EXPECT_TRUE(m_engine->isSending());
    EXPECT_EQ(rows().size(), 1);

    server.sendToClients("250 queued\r\n");
    waitUntilIdle();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A close of the program ends the wait for the server at once: the mail
// stays queued, and nothing more is sent.
TEST_F(MailQueue, AProgramClosingEndsTheWaitAndKeepsTheMail)
{
    ScriptedSmtpServer server(holdsBackTheDataAnswer);
    QString key;
    const QString path = sendUntilTheDataIsOut(server, key);
    ASSERT_FALSE(path.isEmpty());

    m_engine->toStopSending();
    // The send has ended when toStopSending returns, without a further wait.
    EXPECT_FALSE(m_engine->isSending());
    // The acceptance comes too late and must not remove the mail. The toSendMail after it shows
    // that the stop lasts: the engine does not start again, and DATA is still counted once.
    server.sendToClients("250 queued\r\n");
    m_engine->toSendMail(key, path);
    testsupport::waitFor([] { return false; }, 300);
    EXPECT_FALSE(m_engine->isSending());
    EXPECT_EQ(rows().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(server.received().count("DATA"), 1);
}

TEST_F(MailQueue, AFailingStatementReachesTheCaller)
{
    m_engine->toCloseConn();
    QString key;
    EXPECT_THROW(m_engine->toGetFileName(key), DatabaseError);
    const QString to = BuildRecipientList({QStringLiteral("ops@corvantis.test")});
    EXPECT_THROW(m_engine->toOutputMailFile("2024/05/06 07:08:09", to, "", "", "t", "b", ""), DatabaseError);
    // The mail file must not outlive the failed row, or the folder would keep a mail that no
    // dispatch can find.
    EXPECT_TRUE(QDir(m_cache).entryList(QDir::Files).isEmpty());
    // Unlike the data access control, the mail control does not swallow a
    // connection that cannot be opened.
    EXPECT_THROW(m_engine->toOpenConn(QStringLiteral("wrong"), QStringLiteral("postgres"), QString(), m_database),
                 DatabaseError);
}

} // namespace
