// The reply dispatch against a scratch service database: every command byte
// acknowledged and refused, the give-up tracking on a settable clock, and,
// end to end, simulated PDUs behind real links.

#include "tests/service/ServiceLinkRig.h"
#include "tests/service/StatusReplies.h"
#include "tests/support/ClockSteps.h"
#include "tests/support/LoggedWarnings.h"
#include "tests/support/WaitFor.h"

#include "device_link/DongleItems.h"
#include "device_link/mPDUCmd.h"
#include "service/ReplyDispatch.h"
#include "platform/TextFormats.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace corvantis;
using corvantis::testsupport::waitFor;

namespace {

const QChar RS(30), US(31);
constexpr int G = 2; // group "03"
constexpr int P = 1; // level "02"
const QString Token = QStringLiteral("REQ_TEST0001");

class RecordingLink : public PDUReplyLink {
public:
    void toAddRequest(const QString &item) override { requests << item; }
    void toAddLoop(const QString &item) override { loops << item; }
    QStringList requests;
    QStringList loops;
};

class ReplyDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        rig = std::make_unique<ServiceLinkRig>();
        ASSERT_TRUE(rig->ok()) << rig->error().toStdString();
        startedMs = rig->clock.elapsedMs();
        rig->ado.toGETConnection();
        dispatch.emplace(rig->context, QStringLiteral(CORVANTIS_MODEL_FILE));
        PDURecord &p = pdu();
        p.DeviceLevel = QStringLiteral("02");
        p.PDUID = QStringLiteral("PDU00001");
        p.MTSNum = QStringLiteral("8");
        p.LinkageCheck = QStringLiteral("1");
        p.isAlive = QStringLiteral("1");
        p.PDUStatus = QStringLiteral("1");
        rig->ado.toSETPDU(G, P, {QStringLiteral("PDUStatus")}, 1);
    }
    void TearDown() override
    {
        dispatch.reset();
        rig.reset();
    }

    PDURecord &pdu() { return IPDongleTable[G].PDUs[P]; }

    // Runs the clock on to this many seconds after the test began, whatever
    // its wall reading was set to meanwhile.
    void at(int seconds)
    {
        const qint64 passedMs = rig->clock.elapsedMs() - startedMs;
        ASSERT_GE(seconds * 1000LL, passedMs) << "time only goes on";
        rig->clock.advanceMs(seconds * 1000LL - passedMs);
    }

    void handle(const QString &PDUData, const QString &idPart, const QString &outlet = QStringLiteral("05"),
                const QString &commandWord = QString())
    {
        dispatch->handle({G, PDUData, idPart, QStringLiteral("01"), outlet, commandWord}, link);
    }
    void giveUp(const QString &idPart = QStringLiteral("-")) { handle(QString(), idPart, QString()); }

    bool processRow(const QString &token)
    {
        return !rig->row(QStringLiteral("SELECT \"Idx\" FROM \"tb_Process\" WHERE \"Idx\" = ?"), {token}).isEmpty();
    }
    void addProcessRow(const QString &token) { rig->ado.toAddRequest(token, QStringLiteral("x")); }
    int groupLogRows() { return int(rig->groupLogDescriptions(G).size()); }
    QString pduColumn(const char *column)
    {
        return rig
            ->row(QStringLiteral("SELECT \"%1\" FROM \"tb_PDU\" WHERE \"PDUGroup\" = '03' AND "
                                 "\"DeviceLevel\" = '02'")
                      .arg(QLatin1String(column)))
            .value(0);
    }

    // A simulated PDU at level 2 of group 03 behind a real link whose
    // answers go to the reply dispatch as in the service. Its level is known
    // but it has no PDUID yet, so its first status makes it a new PDU.
    DongleSimulator &startSimulatedPDU(const std::function<void(SimulatedPDUReadings &)> &readings)
    {
        IPDongleTable = {};
        DongleSimulator &sim = rig->addDongle(G, {2});
        readings(sim.pduReadings(2));
        for (int c = 0; c < ServiceLinkRig::Controls; ++c)
            QObject::connect(rig->links[std::size_t(c)].get(), &uctlIPDongle::EventReturnPDUData, rig->links[0].get(),
                             [this, c] { dispatch->EventReturnPDUData(c); });
        rig->startService({2});
        return sim;
    }

    std::unique_ptr<ServiceLinkRig> rig;
    qint64 startedMs = 0;
    std::optional<ReplyDispatch> dispatch;
    RecordingLink link;
};

QString replyOf(quint8 commandByte, bool refuse)
{
    return statustest::notation(DongleSimulator::pduReply(P, commandByte, refuse));
}

} // namespace

TEST_F(ReplyDispatchTest, EveryCommandByteAcknowledgedAndRefused)
{
    struct Case {
        quint8 commandByte;
        const char *outlet;
        int logRows; // of an acknowledgement
        const char *readBack; // after the token and RS; "" none
        bool rowKept; // after an acknowledgement
    };
    const Case cases[] = {
        {0x0F, "00", 1, "0x21P010-", true},
        {0x1A, "", 0, "", false},
        {0x02, "05", 1, "0x22P01---", true},
        {0x03, "--", 1, "0x16P01---", true},
        {0x04, "05", 1, "0x17P0105-", true},
        {0x05, "01", 1, "0x22P01---", true},
        {0x06, "", 0, "", true}, // outside the table
        {0x10, "", 0, "", false},
        {0x11, "05", 0, "", false},
        {0x12, "", 0, "", true},
        {0x14, "", 0, "", true},
        {0x15, "", 0, "", false},
        {0x16, "", 0, "", false},
        {0x34, "", 0, "", false},
        {0x30, "00", 1, "0x22P01---", true},
    };
    for (const Case &c : cases) {
        for (bool refuse : {false, true}) {
            SCOPED_TRACE(QStringLiteral("byte %1 %2")
                             .arg(c.commandByte, 2, 16)
                             .arg(refuse ? "refused" : "acknowledged")
                             .toStdString());
            link = {};
            const QString token = Token + QString::number(c.commandByte) + (refuse ? "R" : "A");
            addProcessRow(token);
            const int logsBefore = groupLogRows();
            pdu().NotAnswering = QStringLiteral("1");
            handle(replyOf(c.commandByte, refuse), token + US + "alice" + US + "1", QLatin1String(c.outlet));

            EXPECT_EQ(link.loops, QStringList{"-" + QString(RS) + "01"});
            EXPECT_TRUE(pdu().NotAnswering.isEmpty());
            if (refuse) {
                EXPECT_TRUE(link.requests.isEmpty());
                EXPECT_EQ(groupLogRows(), logsBefore);
                EXPECT_FALSE(processRow(token));
                continue;
            }
            EXPECT_EQ(groupLogRows(), logsBefore + c.logRows);
            EXPECT_EQ(processRow(token), c.rowKept);
            if (*c.readBack)
                EXPECT_EQ(link.requests.value(0), token + RS + QLatin1String(c.readBack));
            else
                EXPECT_FALSE(link.requests.join(' ').contains(token));
        }
    }
}

// A refusal ends the item served: its row, and one line naming its token and
// the command word sent, whatever command byte the refusal carries. The
// service's own items have no row and log nothing.
TEST_F(ReplyDispatchTest, ARefusalEndsTheItemServedWithOneLineNamingIt)
{
    struct Case {
        QString idPart;
        QString commandWord;
        quint8 replyByte;
        QString line; // "" none
    };
    const QString refusedLine = QStringLiteral("group 03: the PDU at index 01 refused %1; its process row is deleted");
    const std::vector<Case> cases = {
        {Token + "S" + US + "alice" + US + "1", "0x08P", 0x02, refusedLine.arg("\"REQ_TEST0001S\" 0x08P")},
        {Token + "L" + US + "alice", "0x09P", 0x00, refusedLine.arg("\"REQ_TEST0001L\" 0x09P")}, // no command byte
        // The word is the one sent, not the one the refusal's command byte names.
        {Token + "N" + US + "alice", "0x06P", 0x15, refusedLine.arg("\"REQ_TEST0001N\" 0x06P")},
        // A read-back, and a PDU reset's command, which writes no log row.
        {Token + "B", "0x22P", 0x16, refusedLine.arg("\"REQ_TEST0001B\" 0x22P")},
        {Token + "R" + US + QChar(29), "0x24T", 0x30, refusedLine.arg("\"REQ_TEST0001R\" 0x24T")},
        // A token is the front end's text: quoted so that it cannot break the line.
        {Token + "\"" + QChar(0x85) + US + "alice", "0x08P", 0x02, refusedLine.arg("\"REQ_TEST0001\\\"\\x85\" 0x08P")},
        {QStringLiteral("-"), "0x22P", 0x16, ""},
        {QStringLiteral("-"), "0x07P", 0x1A, ""},
    };
    addProcessRow(QStringLiteral("-"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.idPart.toStdString());
        const QString token = c.idPart.section(US, 0, 0);
        if (token != u"-")
            addProcessRow(token);
        link = {};
        pdu().NotAnswering = QStringLiteral("1");
        LoggedWarnings warnings;
        handle(replyOf(c.replyByte, true), c.idPart, QStringLiteral("05"), c.commandWord);

        QStringList lines = warnings.lines;
        lines.removeIf([](const QString &line) { return !line.contains(QLatin1String(" refused ")); });
        EXPECT_EQ(lines, c.line.isEmpty() ? QStringList() : QStringList{c.line});
        EXPECT_EQ(processRow(token), token == u"-");
        // Otherwise the same as any answer: the poll goes on, the PDU answers.
        EXPECT_TRUE(link.requests.isEmpty());
        EXPECT_EQ(link.loops, QStringList{"-" + QString(RS) + "01"});
        EXPECT_TRUE(pdu().NotAnswering.isEmpty());
    }
    EXPECT_EQ(groupLogRows(), 0);
}

TEST_F(ReplyDispatchTest, LogRowsFollowTheUserField)
{
    struct Case {
        QString idPart;
        int logRows;
    };
    const Case cases[] = {
        {Token + US + "alice" + US + "1", 1},
        {Token + US + QChar(29), 0}, // a PDU reset's command: no log row
        {Token, 0}, // no user field
        {QStringLiteral("-"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.idPart.toStdString());
        link = {};
        const int before = groupLogRows();
        handle(replyOf(0x02, false), c.idPart);
        EXPECT_EQ(groupLogRows(), before + c.logRows);
        // The read-back is queued all the same, under the token.
        EXPECT_EQ(link.requests.value(0), c.idPart.section(US, 0, 0) + RS + "0x22P01---");
    }
    // The sensor threshold's event names the humidity unless the outlet field is "00".
    handle(replyOf(0x30, false), Token + US + "alice", QStringLiteral("01"));
    handle(replyOf(0x30, false), Token + US + "alice", QStringLiteral("00"));
    const QStringList logs = rig->groupLogDescriptions(G);
    EXPECT_EQ(logs.size(), 3);
}

TEST_F(ReplyDispatchTest, StatusReadOfANewPDUQueuesItsIdentityReadsAndAStatusToALoopDeletesNoRow)
{
    addProcessRow(QStringLiteral("-"));
    SimulatedPDUReadings readings;
    readings.pduId = "PDU00777";
    readings.outletCount = 8;
    handle(statustest::statusReply(readings, P), QStringLiteral("-"), QString());
    QStringList expected{"-" + QString(RS) + "0x07P01---", "-" + QString(RS) + "0x16P01---",
                         "-" + QString(RS) + "0x21P0100-"};
    for (int o = 0; o < 8; ++o)
        expected << "-" + QString(RS) + QStringLiteral("0x17P01%1-").arg(platform::twoDigits(o));
    EXPECT_EQ(link.requests, expected);
    EXPECT_TRUE(processRow(QStringLiteral("-")));

    // The same PDU again is not new.
    link = {};
    handle(statustest::statusReply(readings, P), QStringLiteral("-"), QString());
    EXPECT_TRUE(link.requests.isEmpty());
}

TEST_F(ReplyDispatchTest, ASilentPDUIsDeclaredGoneAfterTheGiveUps)
{
    rig->mailOn(QStringLiteral("5"));

    giveUp(); // first: not answering
    EXPECT_EQ(pdu().NotAnswering, "1");
    EXPECT_TRUE(pdu().FirstMissTime.isEmpty());
    EXPECT_EQ(link.loops.size(), 1);
    at(5);
    giveUp(); // second: stamped
    EXPECT_FALSE(pdu().FirstMissTime.isEmpty());
    at(65);
    giveUp(); // 60 s after the stamp: nothing yet
    EXPECT_EQ(groupLogRows(), 0);
    EXPECT_EQ(pduColumn("isAlive"), "1");
    at(66);
    giveUp(); // more than 60 s: gone
    EXPECT_EQ(groupLogRows(), 1);
    EXPECT_EQ(rig->queuedMailTitles(), QStringList{"Disconnection - IP dongle group 03 - PDU Level 02"});
    EXPECT_EQ(pduColumn("isAlive"), "0");
    EXPECT_EQ(pduColumn("PDUStatus"), "0");
    at(120);
    giveUp(); // once per disconnection, and no mail within the interval
    EXPECT_EQ(groupLogRows(), 1);
    EXPECT_EQ(rig->queuedMailTitles().size(), 1);
    at(66 + 5 * 60 + 1);
    giveUp(); // the interval has passed: the mail again
    EXPECT_EQ(rig->queuedMailTitles().size(), 2);
    EXPECT_EQ(link.loops.size(), 6);

    // With mail off the stamp is cleared and nothing queued.
    SettingsCache.SMTPConfiguration.Enable = QStringLiteral("0");
    at(2000);
    giveUp();
    EXPECT_TRUE(pdu().LostMailTime.isEmpty());
    EXPECT_EQ(rig->queuedMailTitles().size(), 2);

    // It answers again: the status evaluation brings it back.
    SettingsCache.SMTPConfiguration.Enable = QStringLiteral("1");
    handle(statustest::statusReply(SimulatedPDUReadings{}, P), QStringLiteral("-"), QString());
    EXPECT_TRUE(pdu().NotAnswering.isEmpty());
    EXPECT_EQ(pduColumn("isAlive"), "1");
    EXPECT_TRUE(pdu().FirstMissTime.isEmpty());
}

// Faults injected into the database: each step of a disconnection stands on
// its own, and a mail that could not be queued is queued at the next give-up.
TEST_F(ReplyDispatchTest, ADisconnectionStepThatFailsHoldsBackNeitherTheOthersNorTheNextMail)
{
    rig->mailOn(QStringLiteral("5"));
    const auto rename = [&](const char *from, const char *to) {
        rig->ado.runStatement(
            QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\"").arg(QLatin1String(from), QLatin1String(to)));
    };
    giveUp();
    at(5);
    giveUp();

    // The group's event log is gone and the mail queue cannot be written.
    rig->ado.runStatement(QStringLiteral("DROP TABLE \"tb_PDUGroup03SYSLog\""));
    rename("tb_MailList", "tb_MailList_away");
    at(66);
    giveUp();
    EXPECT_EQ(pduColumn("isAlive"), "0");
    EXPECT_EQ(pduColumn("PDUStatus"), "0");
    EXPECT_EQ(pduColumn("CircuitALoading"), "---");
    EXPECT_TRUE(rig->queuedMailTitles().isEmpty());
    EXPECT_TRUE(pdu().LostMailTime.isEmpty()) << "no mail was queued";

    // The queue is back: the next give-up queues the mail, well within the
    // interval, and stamps it.
    rename("tb_MailList_away", "tb_MailList");
    at(67);
    giveUp();
    EXPECT_EQ(rig->queuedMailTitles(), QStringList{"Disconnection - IP dongle group 03 - PDU Level 02"});
    EXPECT_FALSE(pdu().LostMailTime.isEmpty());
    at(68);
    giveUp();
    EXPECT_EQ(rig->queuedMailTitles().size(), 1);
}

// The PDU-gone wait and the repeat of its mail measure elapsed time: a step
// of the wall clock before each neither keeps a silent PDU alive (isAlive
// "1" with stale readings) nor declares it gone or mails it again early.
class ReplyDispatchClockStep : public ReplyDispatchTest,
                               public ::testing::WithParamInterface<testsupport::ClockStep> { };

TEST_P(ReplyDispatchClockStep, ASilentPDUIsDeclaredGoneAndMailedAgainOnElapsedTime)
{
    rig->mailOn(QStringLiteral("5"));
    giveUp();
    at(5);
    giveUp(); // the wait starts
    testsupport::stepWallClock(rig->clock, GetParam());
    at(65);
    giveUp();
    EXPECT_EQ(pduColumn("isAlive"), "1");
    at(66);
    giveUp();
    EXPECT_EQ(pduColumn("isAlive"), "0");
    EXPECT_EQ(rig->queuedMailTitles(), QStringList{"Disconnection - IP dongle group 03 - PDU Level 02"});
    testsupport::stepWallClock(rig->clock, GetParam());
    at(66 + 5 * 60);
    giveUp();
    EXPECT_EQ(rig->queuedMailTitles().size(), 1);
    at(66 + 5 * 60 + 1);
    giveUp();
    EXPECT_EQ(rig->queuedMailTitles().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(WallClock, ReplyDispatchClockStep, ::testing::ValuesIn(testsupport::clockSteps()),
                         [](const ::testing::TestParamInfo<testsupport::ClockStep> &info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

// The PDU is declared gone while the group's event log and the PDU table
// refuse writes: its loss row waits, and is written once, with the moment
// the PDU was declared gone, once the log takes writes again; no further
// give-up is needed, as the PDU may answer again meanwhile.
TEST_F(ReplyDispatchTest, APDULossRowTheDatabaseRefusedIsWrittenOnceWithItsMoment)
{
    rig->ado.setClock(rig->clock);
    const QStringList refused{"tb_PDUGroup03SYSLog", "tb_PDU"};
    giveUp();
    rig->clock.advanceSecs(5);
    giveUp();
    for (const QString &table : refused)
        rig->refuseWrites(table);
    rig->clock.advanceSecs(61);
    const QString goneAt = platform::stampText(rig->clock.now());
    giveUp();
    EXPECT_EQ(groupLogRows(), 0);

    rig->clock.advanceSecs(30);
    for (const QString &table : refused)
        rig->acceptWrites(table);
    rig->events->writeWaitingEvents(); // the service's one-second timer
    rig->events->writeWaitingEvents();
    giveUp();
    const auto rows = rig->ado.runStatement(QStringLiteral("SELECT \"Date\", \"Time\", \"Event\" FROM "
                                                           "\"tb_PDUGroup03SYSLog\""));
    ASSERT_EQ(rows.rows.size(), 1);
    EXPECT_EQ(rows.rows[0].text(0) + u' ' + rows.rows[0].text(1), goneAt);
}

// The first mail of a circuit alarm is due while the mail queue refuses
// writes: it waits, and is queued once the queue takes it, with the moment
// it was due, rather than an interval later.
TEST_F(ReplyDispatchTest, AnAlarmMailTheMailQueueRefusedIsQueuedOnceItTakesIt)
{
    rig->mailOn(QStringLiteral("15"));
    SimulatedPDUReadings readings;
    readings.circuitBLoading = "200";
    const auto statusReply = [&] { handle(statustest::statusReply(readings, P), QStringLiteral("-"), QString()); };
    statusReply(); // the alarm begins
    rig->clock.advanceSecs(31);
    rig->refuseWrites(QStringLiteral("tb_MailList"));
    const QString dueAt = platform::stampText(rig->clock.now());
    statusReply(); // its first mail is due
    EXPECT_TRUE(rig->queuedMailTitles().isEmpty());

    rig->clock.advanceSecs(5);
    rig->acceptWrites(QStringLiteral("tb_MailList"));
    rig->events->writeWaitingEvents(); // the service's one-second timer
    statusReply();
    const QDir folder(rig->mail->cacheFolder());
    const QStringList files = folder.entryList({QStringLiteral("*.ini")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const MailFile mail = MailFile::read(folder.filePath(files[0]));
    EXPECT_EQ(mail.Title, "Amp. alarm - IP dongle group 03 - PDU Level 02 - Circuit B");
    EXPECT_EQ(mail.EventTime, dueAt);
}

// A new PDU whose row cannot be stored stays new until it is stored and its
// identity reads are queued.
TEST_F(ReplyDispatchTest, ANewPDUWhoseStoreFailsIsReadOnceTheTableIsBack)
{
    SimulatedPDUReadings readings;
    readings.pduId = "PDU00777";
    readings.outletCount = 2;
    const QString reply = statustest::statusReply(readings, P);
    rig->ado.runStatement(QStringLiteral("ALTER TABLE \"tb_PDU\" RENAME TO \"tb_PDU_away\""));
    handle(reply, QStringLiteral("-"), QString());
    EXPECT_TRUE(link.requests.isEmpty());
    EXPECT_EQ(link.loops.size(), 1) << "the poll goes on";

    rig->ado.runStatement(QStringLiteral("ALTER TABLE \"tb_PDU_away\" RENAME TO \"tb_PDU\""));
    link = {};
    handle(reply, QStringLiteral("-"), QString());
    QStringList expected{"-" + QString(RS) + "0x07P01---", "-" + QString(RS) + "0x16P01---",
                         "-" + QString(RS) + "0x21P0100-", "-" + QString(RS) + "0x17P0100-",
                         "-" + QString(RS) + "0x17P0101-"};
    EXPECT_EQ(link.requests, expected);
    EXPECT_EQ(pduColumn("PDUID"), "PDU00777");
    EXPECT_EQ(pduColumn("MTSNum"), "2");

    link = {};
    handle(reply, QStringLiteral("-"), QString());
    EXPECT_TRUE(link.requests.isEmpty()) << "read once";
}

// An identity reply whose store is refused leaves the record as it was, and
// the PDU's next status reply queues its identity reads again, whose answers
// store it.
TEST_F(ReplyDispatchTest, AnIdentityReplyWhoseStoreIsRefusedIsReadAgain)
{
    const auto outletName = [&] {
        return rig
            ->row(QStringLiteral("SELECT \"OutletName\" FROM \"tb_Outlet\" WHERE \"PDUGroup\" = '03' AND "
                                 "\"DeviceLevel\" = '02' AND \"OutletID\" = '04'"))
            .value(0);
    };
    struct Case {
        quint8 commandByte;
        QString text;
        const char *refused; // the table
        QString outletField;
        std::function<QString()> stored;
        std::function<QString()> inMemory;
    };
    const std::vector<Case> cases = {
        {0x1A, "VM-0820-S", "tb_PDU", "--", [&] { return pduColumn("ModelNumber"); },
         [&] { return pdu().ModelNumber; }},
        {0x10, "Hall 7", "tb_PDU", "--", [&] { return pduColumn("Location"); }, [&] { return pdu().Location; }},
        {0x15, "Main PDU", "tb_PDU", "00", [&] { return pduColumn("Name"); }, [&] { return pdu().Name; }},
        {0x11, "Web server", "tb_Outlet", "03", outletName, [&] { return pdu().Outlets[3].OutletName; }},
    };
    QStringList identityReads{"-" + QString(RS) + "0x07P01---", "-" + QString(RS) + "0x16P01---",
                              "-" + QString(RS) + "0x21P0100-"};
    for (int o = 0; o < 8; ++o)
        identityReads << "-" + QString(RS) + QStringLiteral("0x17P01%1-").arg(platform::twoDigits(o));
    const QString status = statustest::statusReply(SimulatedPDUReadings{}, P);
    handle(status, QStringLiteral("-"), QString());
    ASSERT_EQ(pduColumn("MTSNum"), "8");

    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString reply = statustest::identityReply(c.commandByte, c.text.toLatin1(), c.outletField.toInt());
        rig->refuseWrites(QLatin1String(c.refused));
        handle(reply, QStringLiteral("-"), c.outletField);
        EXPECT_NE(c.stored(), c.text);
        EXPECT_NE(c.inMemory(), c.text);
        rig->acceptWrites(QLatin1String(c.refused));

        link = {};
        handle(status, QStringLiteral("-"), QString());
        EXPECT_EQ(link.requests, identityReads);
        handle(reply, QStringLiteral("-"), c.outletField);
        EXPECT_EQ(c.stored(), c.text);
        EXPECT_EQ(c.inMemory(), c.text);
        link = {};
        handle(status, QStringLiteral("-"), QString());
        EXPECT_TRUE(link.requests.isEmpty()) << "read once";
    }
}

TEST_F(ReplyDispatchTest, AGiveUpDeletesTheAbandonedCommandsRowAndAPDUThatNeverAnsweredLeavesThePoll)
{
    addProcessRow(Token);
    pdu().LinkageCheck = QStringLiteral("0");
    giveUp(Token + US + "alice");
    EXPECT_FALSE(processRow(Token));
    EXPECT_TRUE(link.loops.isEmpty());
    EXPECT_TRUE(pdu().NotAnswering.isEmpty());
}

// Copies of a read merged into one waiting read keep their process rows
// until its answer, which deletes them all at once.
TEST_F(ReplyDispatchTest, TheAnswerOfAMergedReadDeletesTheRowsOfItsCopies)
{
    startSimulatedPDU([](SimulatedPDUReadings &) {});
    const QStringList tokens = {Token + "A", Token + "B", Token + "C"};
    for (const QString &token : tokens)
        addProcessRow(token);
    uctlIPDongle &l = rig->linkOf(G);
    for (const QString &token : tokens)
        ASSERT_TRUE(l.toAddRequest(token + RS + "0x16P01---"));
    ASSERT_TRUE(waitFor([&] { return !processRow(tokens[0]); }));
    EXPECT_FALSE(processRow(tokens[1]));
    EXPECT_FALSE(processRow(tokens[2]));
}

TEST_F(ReplyDispatchTest, AFailingStepIsPassedOver)
{
    // The group's log table cannot be named: the log row fails, the read-back
    // and the poll still go out.
    ConnectionTable[G].PDUGroup = QStringLiteral("xx");
    handle(replyOf(0x02, false), Token + US + "alice" + US + "1");
    EXPECT_EQ(link.requests.size(), 1);
    EXPECT_EQ(link.loops.size(), 1);
    // A reply without a PDU index is left alone.
    link = {};
    QString bad = replyOf(0x02, false);
    bad = statustest::withElement(bad, 3, QStringLiteral("x"));
    handle(bad, Token);
    EXPECT_TRUE(link.loops.isEmpty());
}

// End to end: a simulated PDU behind a real link, the link's answers handed
// to the reply dispatch as the service does.
TEST_F(ReplyDispatchTest, ANewPDUIsReadAndARefusalNamingAnotherCommandStillCountsAsAnAnswer)
{
    DongleSimulator &sim = startSimulatedPDU([](SimulatedPDUReadings &r) {
        r.outletNames[3] = "Web server";
        r.location = "Rack #7";
    });

    const auto outletRows = [&] {
        return rig
            ->row(QStringLiteral("SELECT count(*) FROM \"tb_Outlet\" WHERE \"PDUGroup\" = '03' AND "
                                 "\"DeviceLevel\" = '02'"))
            .value(0);
    };
    ASSERT_TRUE(waitFor([&] { return pduColumn("ModelNumber") == u"VM-0820-S" && outletRows() == u"8"; }));
    ASSERT_TRUE(waitFor([&] { return pdu().Outlets[3].OutletName == u"Web server"; }));
    EXPECT_EQ(pduColumn("Location"), "Rack 7");
    EXPECT_EQ(pduColumn("TotalOutletNum"), "8");
    EXPECT_EQ(pduColumn("HumidityStatus"), "0");
    EXPECT_EQ(rig->row(QStringLiteral("SELECT \"OutletName\", \"OutletControl\" FROM \"tb_Outlet\" WHERE "
                                      "\"PDUGroup\" = '03' AND \"DeviceLevel\" = '02' AND \"OutletID\" = '04'")),
              (QStringList{"Web server", "1"}));

    // The PDU refuses a location with a reply that names no command.
    sim.setFrameHandler([&sim](const QByteArray &frame) {
        const int index = DongleSimulator::framePDUIndex(frame);
        const int commandByte = DongleSimulator::frameCommandByte(frame);
        if (commandByte == 0x03)
            return DongleSimulator::pduReply(index, 0x00, true);
        if (commandByte == 0x16 || commandByte == 0x34)
            return DongleSimulator::statusReply(index, quint8(commandByte), sim.pduReadings(index + 1));
        const QByteArray identity = DongleSimulator::identityReply(index, frame, sim.pduReadings(index + 1));
        return identity.isEmpty() ? DongleSimulator::pduReply(index, quint8(commandByte)) : identity;
    });
    const QString refused = Token + QStringLiteral("R");
    const QString confirmed = Token + QStringLiteral("C");
    addProcessRow(refused);
    addProcessRow(confirmed);
    uctlIPDongle &l = rig->linkOf(G);
    LoggedWarnings warnings;
    l.toAddRequest(refused + US + "alice" + RS + "0x09P01--Hall");
    // A name set is acknowledged; its read-back's answer clears its row.
    l.toAddRequest(confirmed + US + "alice" + RS + "0x06P0100Main PDU");
    ASSERT_TRUE(waitFor([&] { return !processRow(confirmed); }));
    EXPECT_EQ(pduColumn("Name"), "Main PDU");
    // The refusal was taken as the answer: the PDU still counts as answering,
    // no log row is written, and the command's row has ended with a line that
    // names the word the link sent, since the reply names none.
    EXPECT_FALSE(processRow(refused));
    EXPECT_TRUE(warnings.mention(QStringLiteral("refused \"REQ_TEST0001R\" 0x09P;")));
    EXPECT_TRUE(pdu().NotAnswering.isEmpty());
    EXPECT_EQ(pduColumn("Location"), "Rack 7");
    EXPECT_EQ(rig->groupLogDescriptions(G).size(), 1);
}

TEST_F(ReplyDispatchTest, AlarmsOfASimulatedPDUAndItsSilenceReachTheTablesAndTheMailQueue)
{
    DongleSimulator &sim = startSimulatedPDU([](SimulatedPDUReadings &) {});
    rig->mailOn(QStringLiteral("5"));
    ASSERT_TRUE(waitFor([&] { return pduColumn("ModelNumber") == u"VM-0820-S"; }));

    // Circuit A over its alarm current: the alarm state and its log row at
    // once, the mail only once the alarm is more than 30 s old.
    sim.pduReadings(2).circuitALoading = "170";
    ASSERT_TRUE(waitFor([&] { return pduColumn("PDUStatus") == u"2" && pduColumn("CircuitAStatus") == u"2"; }));
    EXPECT_FALSE(rig->groupLogDescriptions(G).isEmpty());
    EXPECT_TRUE(rig->queuedMailTitles().isEmpty());
    rig->clock.advanceSecs(31);
    ASSERT_TRUE(waitFor([&] { return rig->queuedMailTitles().size() == 1; }));
    EXPECT_TRUE(rig->queuedMailTitles().first().contains(QStringLiteral("IP dongle group 03 - PDU Level 02")));

    // Lowered again: normal, and the normal mail.
    sim.pduReadings(2).circuitALoading = "050";
    ASSERT_TRUE(waitFor([&] { return pduColumn("PDUStatus") == u"1" && rig->queuedMailTitles().size() == 2; }));

    // The PDU stops answering: after the give-ups and a minute it is gone.
    sim.setPDUFault(2, PDUFault::Silent);
    ASSERT_TRUE(waitFor([&] { return !pdu().FirstMissTime.isEmpty(); }, 60000));
    rig->clock.advanceSecs(61);
    ASSERT_TRUE(waitFor([&] { return pduColumn("isAlive") == u"0"; }, 60000));
    EXPECT_EQ(pduColumn("PDUStatus"), "0");
    EXPECT_TRUE(rig->queuedMailTitles().contains(QStringLiteral("Disconnection - IP dongle group 03 - PDU Level 02")));

    // It answers again and is back.
    sim.setPDUFault(2, PDUFault::None);
    ASSERT_TRUE(waitFor([&] { return pduColumn("isAlive") == u"1" && pduColumn("PDUStatus") == u"1"; }, 60000));
    EXPECT_TRUE(pdu().NotAnswering.isEmpty());
}
