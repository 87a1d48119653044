// Requests that reach the devices, end to end: rows written as the web front
// end writes them, taken by the request dispatcher, carried out by the
// handlers on real links towards a simulated dongle, answers handled by the
// reply dispatch. What counts is what reaches the simulated PDUs.

#include "tests/service/ServiceLinkRig.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitFor.h"

#include "device_link/DongleItems.h"
#include "device_link/mPDUCmd.h"
#include "service/ReplyDispatch.h"
#include "service/RequestDispatcher.h"

#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <set>

#include <gtest/gtest.h>

using namespace corvantis;
using corvantis::testsupport::waitFor;

namespace {

const QChar FS(28), GS(29), RS(30), US(31);

// The group whose dongle the requests reach: group 1, PDUs at levels 1 and 2.
constexpr int G = 0;

// The warnings logged while a test runs.
QMutex logMutex;
QStringList logged;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg) {
        QMutexLocker lock(&logMutex);
        logged << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

QString command(const char *code, const QStringList &fields)
{
    QString text = QStringLiteral("REQ_") + QLatin1String(code) + US + QStringLiteral("x");
    for (const QString &f : fields)
        text += US + f;
    return text + RS;
}

// A frame as the PDU received it: its command byte and what follows it up
// to the frame's end.
struct SentFrame {
    int commandByte;
    QByteArray fields;
    bool operator==(const SentFrame &) const = default;
};

void PrintTo(const SentFrame &f, std::ostream *os)
{
    *os << std::hex << f.commandByte << " '" << f.fields.toStdString() << "'";
}

bool isRead(int commandByte)
{
    for (const PDUCommand &c : PDUCommandTable)
        if (c.commandByte == commandByte)
            return c.readOnly;
    return false;
}

class DeviceRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        rig = std::make_unique<ServiceLinkRig>();
        ASSERT_TRUE(rig->ok()) << rig->error().toStdString();
        sim = &rig->addDongle(G, {1, 2});
        sim->followPDUSettings();
        replies.emplace(rig->context, QStringLiteral(CORVANTIS_MODEL_FILE));
        for (int c = 0; c < ServiceLinkRig::Controls; ++c)
            QObject::connect(rig->links[std::size_t(c)].get(), &uctlIPDongle::EventReturnPDUData, rig->links[0].get(),
                             [this, c] { replies->EventReturnPDUData(c); });
        rig->startService({1, 2});
        requests.emplace(rig->context);
        ASSERT_TRUE(waitFor([] { return ConnectionTable[G].LiveState == QLatin1String("1"); }));
        {
            QMutexLocker lock(&logMutex);
            logged.clear();
        }
        previousHandler = qInstallMessageHandler(recordMessage);
    }

    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        requests.reset();
        rig.reset();
    }

    // Writes the request as the front end does and lets the request tick
    // carry it out.
    void send(const QString &RequestID, const QString &UserID, const QString &Input)
    {
        rig->ado.runStatement(QStringLiteral("INSERT INTO \"tb_Request\" (\"RequestID\", \"Input\", \"Output\", "
                                             "\"Status\", \"Timeout\", \"UserID\", \"LastDateModified\") "
                                             "VALUES (?, ?, '', '1', '0', ?, ?)"),
                              {RequestID, Input, UserID,
                               QStringLiteral("2026/03/01 12:00:%1").arg(++m_requests % 60, 2, 10, QLatin1Char('0'))});
        requests->tick();
        while (!requests->lst_Request().isEmpty())
            requests->tick();
    }

    // The frames other than reads that the PDU at `level` received so far.
    QList<SentFrame> settingFrames(int level)
    {
        QList<SentFrame> frames;
        for (const DongleSimulator::ReceivedFrame &f : sim->receivedFrames()) {
            const int commandByte = DongleSimulator::frameCommandByte(f.bytes);
            if (DongleSimulator::framePDUIndex(f.bytes) != level - 1 || isRead(commandByte))
                continue;
            frames << SentFrame{commandByte, f.bytes.mid(6, f.bytes.size() - 9)};
        }
        return frames;
    }

    // Every frame a request could have queued has gone out once a location
    // queued after it reached the PDU: the link's queue is first in, first out.
    void sendSentinel(int level)
    {
        const int before = int(settingFrames(level).size());
        send(QStringLiteral("SENTINEL%1").arg(level), QStringLiteral("web"),
             command("0x005", {"1", QString::number(level), QStringLiteral("Sentinel")}));
        ASSERT_TRUE(waitFor([&] {
            const QList<SentFrame> frames = settingFrames(level);
            return frames.size() > before && frames.last() == SentFrame{0x03, "Sentinel        "};
        }));
    }

    // As send(), while the links send nothing (as before start-up ends), so
    // that the items of all the requests wait in the queue together.
    void sendHeld(const QList<std::array<QString, 3>> &requests)
    {
        ServiceStarted = false;
        for (const auto &[RequestID, UserID, Input] : requests)
            send(RequestID, UserID, Input);
        ServiceStarted = true;
    }

    int processRows() { return rig->row(QStringLiteral("SELECT count(*) FROM \"tb_Process\"")).value(0).toInt(); }

    // The tokens of the process rows of a request.
    QStringList processTokens(const QString &RequestID)
    {
        const auto result = rig->ado.runStatement(
            QStringLiteral("SELECT \"Idx\" FROM \"tb_Process\" WHERE \"Idx\" LIKE ?"), {RequestID + u'%'});
        QStringList tokens;
        for (const auto &r : result.rows)
            tokens << r.text(0);
        return tokens;
    }

    // The warnings that report items a link dropped unsent, or (sent) the
    // command it had sent and dropped unanswered.
    static QStringList dropLines(bool sent = false)
    {
        return warningsWith(sent ? QLatin1String(" dropped sent and not answered: ")
                                 : QLatin1String(" dropped unsent: "));
    }

    // The warnings that report commands a PDU refused.
    static QStringList refusalLines() { return warningsWith(QLatin1String(" refused ")); }

    static QStringList warningsWith(QLatin1String part)
    {
        QStringList lines = warnings();
        lines.removeIf([&](const QString &line) { return !line.contains(part); });
        return lines;
    }

    static QStringList warnings()
    {
        QMutexLocker lock(&logMutex);
        return logged;
    }

    std::unique_ptr<ServiceLinkRig> rig;
    DongleSimulator *sim = nullptr;
    std::optional<ReplyDispatch> replies;
    std::optional<RequestDispatcher> requests;
    int m_requests = 0;
};

struct HostileCase {
    const char *what;
    const char *code;
    QStringList fields;
    const char *logged; // a part of the refusal's log line; null: the command goes out
};

} // namespace

// Every field that reaches a frame is checked before anything is queued: no
// character of it can end the frame and start another one, states are "0" or
// "1" and numbers are digits that fit the PDU's reply. What is allowed goes
// out exactly as written.
TEST_F(DeviceRequests, HostileFieldsAddNoFrameAndAreLogged)
{
    const QString secondFrame = QStringLiteral("\r\n") + QChar(6) + "PD01" + QChar(2) + "061";
    const std::vector<HostileCase> cases = {
        {"state carrying a second frame", "0x008", {"1", "1", "3", "1G" + secondFrame}, "is neither 0 nor 1"},
        {"state 7", "0x008", {"1", "1", "3", "7"}, "is neither 0 nor 1"},
        {"empty state", "0x008", {"1", "1", "3", ""}, "is neither 0 nor 1"},
        {"name of 16 carrying a second frame",
         "0x004",
         {"1", "1", "ab" + secondFrame + "xxx"},
         "holds a character outside printable ASCII"},
        {"name with a carriage return", "0x004", {"1", "1", "Rack\rA"}, "holds a character outside printable ASCII"},
        {"name with a character above 126",
         "0x004",
         {"1", "1", QString::fromLatin1("Rack \xC4")},
         "holds a character outside printable ASCII"},
        {"name with DEL",
         "0x004",
         {"1", "1", QStringLiteral("Rack") + QChar(127)},
         "holds a character outside printable ASCII"},
        {"location with the frame's start byte",
         "0x005",
         {"1", "1", QStringLiteral("Hall") + QChar(6)},
         "holds a character outside printable ASCII"},
        {"location with a line feed", "0x005", {"1", "1", "Hall\n2"}, "holds a character outside printable ASCII"},
        {"location with character 28",
         "0x005",
         {"1", "1", QStringLiteral("Hall") + FS + "2"},
         "holds a character outside printable ASCII"},
        {"alarm current abc", "0x002", {"1", "1", "0", "abc"}, "is not a number of 1 to 3 decimal digits"},
        {"empty alarm current", "0x002", {"1", "1", "0", ""}, "is not a number of 1 to 3 decimal digits"},
        {"alarm current 99999", "0x002", {"1", "1", "0", "99999"}, "is not a number of 1 to 3 decimal digits"},
        {"alarm current with a second frame",
         "0x002",
         {"1", "1", "0", "16" + secondFrame},
         "is not a number of 1 to 3 decimal digits"},
        {"temperature threshold abc", "0x047", {"1", "1", "abc"}, "is not a number of 1 to 4 decimal digits"},
        {"empty temperature threshold", "0x047", {"1", "1", ""}, "is not a number of 1 to 4 decimal digits"},
        {"temperature threshold 99999", "0x047", {"1", "1", "99999"}, "is not a number of 1 to 4 decimal digits"},
        {"signed humidity threshold", "0x048", {"1", "1", "-60"}, "is not a number of 1 to 4 decimal digits"},
        {"humidity threshold with a line feed",
         "0x048",
         {"1", "1", "60\n"},
         "is not a number of 1 to 4 decimal digits"},
        {"dongle name with a line feed",
         "0x016",
         {"1", QStringLiteral("Name") + FS + "Rack\nA", ""},
         "holds a character outside printable ASCII"},
        {"dongle location with a control byte",
         "0x016",
         {"1", QStringLiteral("Name") + FS + "Fine", QStringLiteral("Location") + FS + "Hall" + QChar(2), ""},
         "holds a character outside printable ASCII"},
        // Allowed: each goes out as written, "<02>" as four characters and
        // numbers with their leading zeros.
        {"name looking like byte notation", "0x004", {"1", "1", "<02>"}, nullptr},
        {"alarm current with a leading zero", "0x002", {"1", "1", "0", "080"}, nullptr},
        {"temperature threshold with leading zeros", "0x047", {"1", "1", "0035"}, nullptr},
        {"humidity threshold", "0x048", {"1", "1", "60"}, nullptr},
        // Longer names and locations go out as their first 16 characters.
        {"name of 20", "0x004", {"1", "1", "Rack 12 of hall two!"}, nullptr},
        {"location of 20", "0x005", {"1", "1", "Hall 2, row 7, rack9"}, nullptr},
    };
    int n = 0;
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = QStringLiteral("HOSTILE%1").arg(++n);
        const qsizetype before = warnings().size();
        send(id, QStringLiteral("web"), command(c.code, c.fields));
        const QStringList lines = warnings().mid(before);
        const bool refused = std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
            return line.contains(QStringLiteral("request \"%1\" code %2").arg(id, QLatin1String(c.code))) && c.logged
                && line.contains(QLatin1String(c.logged)) && line.endsWith(QLatin1String("; ignored"));
        });
        EXPECT_EQ(refused, c.logged != nullptr) << lines.join('\n').toStdString();
    }
    sendSentinel(1);

    const QList<SentFrame> expected = {
        {0x0F, "0<02>            "}, // the name, its outlet field "00" written as a number
        {0x05, "0080"}, // circuit 0, then the current
        {0x30, "0035"},
        {0x30, "60"},
        {0x0F, "0Rack 12 of hall "},
        {0x03, "Hall 2, row 7, r"},
        {0x03, "Sentinel        "},
    };
    EXPECT_EQ(settingFrames(1), expected);
    EXPECT_EQ(settingFrames(2), QList<SentFrame>());
    EXPECT_TRUE(sim->configPackets().isEmpty());
    EXPECT_EQ(rig->linkOf(G).IPDongleDeviceName(), QStringLiteral("Dongle 1"));
    EXPECT_EQ(sim->pduReadings(2).outletStates, 0u);
    EXPECT_TRUE(waitFor([&] { return processRows() == 0; }));
}

// RequestID and UserID go into the id part of every queued device item,
// where the characters 29 to 31 would end a field: a request holding one
// runs nothing, and its own Input's switch never goes out either.
TEST_F(DeviceRequests, ControlCharactersInRequestIDOrUserIDRunNothing)
{
    const QString sw = command("0x008", {"1", "2", "3", "1"});
    struct Case {
        QString RequestID;
        QString UserID;
        QString Input;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("ID1"), QStringLiteral("u") + GS + "REQ_0x008", sw},
        {QStringLiteral("ID2"), QStringLiteral("u") + RS + "0x12P01", sw},
        {QStringLiteral("ID3"), QStringLiteral("u") + US + "1" + US + "x", sw},
        {QStringLiteral("ID4") + GS + "x", QStringLiteral("web"), sw},
        {QStringLiteral("ID5") + RS + "0x12P01", QStringLiteral("web"), command("0x001", {"1"})},
        {QStringLiteral("ID6") + US + "u", QStringLiteral("web"), sw},
        {QStringLiteral("ID7") + QChar(13), QStringLiteral("web"), sw},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.RequestID.toStdString());
        const qsizetype before = warnings().size();
        send(c.RequestID, c.UserID, c.Input);
        const QStringList lines = warnings().mid(before);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
            return line.endsWith(
                QLatin1String("holds a control character in its RequestID or UserID; none of its commands run"));
        })) << lines.join('\n').toStdString();
        EXPECT_EQ(processRows(), 0);
    }
    sendSentinel(2);
    EXPECT_EQ(settingFrames(2), (QList<SentFrame>{{0x03, "Sentinel        "}}));
    EXPECT_EQ(sim->pduReadings(2).outletStates, 0u);
    // The rows are taken and done with.
    EXPECT_EQ(rig->row(QStringLiteral("SELECT count(*) FROM \"tb_Request\" WHERE \"Status\" = '1'")).value(0), "0");
}

// A request may repeat a group's status read hundreds of times; the reads
// that already wait serve the repeats, so the group's next switch still goes
// out within a few link cycles.
TEST_F(DeviceRequests, RepeatedStatusReadsDoNotHoldUpASwitch)
{
    QString reads;
    for (int i = 0; i < 357; ++i)
        reads += command("0x001", {"1"});
    ASSERT_LE(reads.size(), 5000);

    send(QStringLiteral("READS"), QStringLiteral("web"), reads);
    // At most one read of each level waits for the request, beside the
    // service's own identity reads of the PDUs it has just found. (A read
    // the link took while the request was being carried out is out already;
    // a later copy of it waits on its own.)
    const QStringList queue = rig->linkOf(G).requestQueue();
    std::set<QString> waiting;
    std::map<QString, int> waitingByPDU;
    for (const QString &text : queue) {
        const DongleRequestItem item = DongleRequestItem::fromText(text);
        if (item.idPart == QLatin1String("-"))
            continue;
        waiting.insert(item.idPart);
        ++waitingByPDU[item.pduIndex];
    }
    for (const auto &[pdu, count] : waitingByPDU)
        EXPECT_EQ(count, 1) << pdu.toStdString();

    const int ahead = int(rig->linkOf(G).requestQueue().size());
    int cycles = 0;
    QObject::connect(&rig->linkOf(G), &uctlIPDongle::EventProcessCompleted, rig->links[0].get(), [&] { ++cycles; });
    // The request's reads that waited when the switch was queued, answered
    // or given up before it went out, by PDU.
    bool switched = false;
    std::map<QString, int> readsBefore;
    QObject::connect(sim, &DongleSimulator::frameReceived, rig->links[0].get(),
                     [&](const QByteArray &frame) { switched |= DongleSimulator::frameCommandByte(frame) == 0x02; });
    uctlIPDongle &link = rig->linkOf(G);
    QObject::connect(&link, &uctlIPDongle::EventReturnPDUData, rig->links[0].get(), [&] {
        if (!switched && waiting.count(link.RequestIdx()))
            ++readsBefore[link.DeviceIdx()];
    });
    send(QStringLiteral("SWITCH"), QStringLiteral("web"), command("0x008", {"1", "2", "3", "1"}));
    ASSERT_TRUE(waitFor([&] { return settingFrames(2).contains(SentFrame{0x02, "021"}); }));
    EXPECT_LE(readsBefore.size(), size_t(PDUCount));
    for (const auto &[pdu, reads] : readsBefore)
        EXPECT_EQ(reads, 1) << pdu.toStdString();
    // The items ahead of it (sixteen reads, most of them to PDUs that never
    // answer and are sent three times, and the identity reads of the PDUs
    // just found), taking turns with the polls.
    EXPECT_LE(cycles, 2 * (3 * ahead + 4));
}

// A status read asked after a switch must report the state after it: a front
// end that refreshes after switching would show the old state otherwise. The
// first read's copy of it may not serve the second one across the switch.
TEST_F(DeviceRequests, AStatusReadAskedAfterASwitchIsAnsweredAfterIt)
{
    uctlIPDongle &link = rig->linkOf(G);
    // The request items of PDU 00 answered, in order: whose item, and whose
    // copies rode along.
    QStringList served;
    QObject::connect(&link, &uctlIPDongle::EventReturnPDUData, rig->links[0].get(), [&] {
        if (link.RequestIdx() == QLatin1String("-") || link.DeviceIdx() != QLatin1String("00"))
            return;
        QString who = DongleRequestId::fromText(link.RequestIdx()).token.left(5);
        for (const QString &merged : link.MergedRequestIdx())
            who += u'+' + DongleRequestId::fromText(merged).token.left(5);
        served << who;
    });
    sendHeld({{QStringLiteral("READA"), QStringLiteral("web"), command("0x001", {"1"})},
              {QStringLiteral("SWTCH"), QStringLiteral("web"), command("0x008", {"1", "1", "3", "1"})},
              {QStringLiteral("READC"), QStringLiteral("web"), command("0x001", {"1"})}});

    ASSERT_TRUE(waitFor([&] { return processRows() == 0; }, testsupport::DefaultWaitMs, 100));
    // The switch's own read-back, asked after C's read, rides on it.
    EXPECT_EQ(served, QStringList({"READA", "SWTCH", "READC+SWTCH"}));
    EXPECT_EQ(settingFrames(1), (QList<SentFrame>{{0x02, "021"}}));
    EXPECT_EQ(IPDongleTable[G].PDUs[0].Outlets[2].OutletStatus, "1");
}

// The items a link drops unsent (here: every tick of a given-up link empties
// its queue) end as given-up ones do: their process rows go, copies merged
// into them included, and a log line names each with its command code. The
// switch never reaches the PDU, not even once the dongle is back.
TEST_F(DeviceRequests, ItemsQueuedOnAGivenUpLinkAreDroppedAndTheirRowsDeleted)
{
    sim->stop();
    ASSERT_TRUE(waitFor([] { return ConnectionTable[G].LiveState == QLatin1String("0"); }));
    QString input;
    for (int i = 0; i < 5; ++i)
        input += command("0x001", {"1"});
    send(QStringLiteral("LOST"), QStringLiteral("web"), input + command("0x008", {"1", "1", "3", "1"}));
    const QStringList tokens = processTokens(QStringLiteral("LOST"));

    ASSERT_TRUE(waitFor([&] { return processRows() == 0; }, testsupport::DefaultWaitMs, 100));
    const QString logged = dropLines().join(u'\n');
    for (const QString &token : tokens) {
        EXPECT_TRUE(logged.contains(u'"' + token + QStringLiteral("\" 0x22P"))
                    || logged.contains(u'"' + token + QStringLiteral("\" 0x08P")))
            << token.toStdString() << "\n"
            << logged.toStdString();
    }
    EXPECT_EQ(logged.count(QStringLiteral("\" 0x08P")), 1) << logged.toStdString();

    ASSERT_TRUE(sim->start());
    send(QStringLiteral("AGAIN"), QStringLiteral("web"), command("0x003", {"1"}));
    ASSERT_TRUE(waitFor([] { return ConnectionTable[G].LiveState == QLatin1String("1"); }));
    sendSentinel(1);
    EXPECT_EQ(settingFrames(1), (QList<SentFrame>{{0x03, "Sentinel        "}}));
    EXPECT_EQ(sim->pduReadings(1).outletStates, 0u);
}

// A link started again (here: its dongle's password changed) drops what
// waits in its queue. The drop is no give-up: the PDUs still count as
// answering.
TEST_F(DeviceRequests, ItemsDroppedWhenTheLinkStartsAgainHaveTheirRowsDeleted)
{
    ASSERT_TRUE(waitFor([] { return IPDongleTable[G].PDUs[0].LinkageCheck == QLatin1String("1"); }));
    sim->settings().password = QStringLiteral("changed-pw");
    sendHeld({{QStringLiteral("QUEUED"), QStringLiteral("web"),
               command("0x001", {"1"}) + command("0x001", {"1"}) + command("0x008", {"1", "1", "3", "1"})}});
    const QStringList tokens = processTokens(QStringLiteral("QUEUED"));
    ASSERT_EQ(tokens.size(), 2 * PDUCount + 1);
    send(QStringLiteral("NEWPW"), QStringLiteral("web"), command("0x011", {"1", "changed-pw"}));

    EXPECT_EQ(processRows(), 0);
    for (int p = 0; p < 2; ++p)
        EXPECT_TRUE(IPDongleTable[G].PDUs[p].NotAnswering.isEmpty()) << p;
    const QStringList lines = dropLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    for (const QString &token : tokens)
        EXPECT_TRUE(lines[0].contains(u'"' + token + u'"')) << token.toStdString();
    EXPECT_EQ(lines[0].count(QStringLiteral("\" 0x22P")), 2 * PDUCount);
    EXPECT_EQ(lines[0].count(QStringLiteral("\" 0x08P")), 1);
    EXPECT_TRUE(lines[0].endsWith(QLatin1String("; their process rows are deleted"))) << lines[0].toStdString();

    ASSERT_TRUE(waitFor([] { return ConnectionTable[G].LiveState == QLatin1String("1"); }));
    sendSentinel(1);
    EXPECT_EQ(settingFrames(1), (QList<SentFrame>{{0x03, "Sentinel        "}}));
}

// Behind the service's own read of a PDU that stopped answering, the link
// skips what follows for that PDU; a request's read skipped so ends, and so
// do the copies merged into it.
TEST_F(DeviceRequests, ReadsSkippedBehindAPDUThatStoppedAnsweringHaveTheirRowsDeleted)
{
    sim->setPDUFault(1, PDUFault::Silent);
    ASSERT_TRUE(waitFor([] { return IPDongleTable[G].PDUs[0].NotAnswering == QLatin1String("1"); }));
    uctlIPDongle &link = rig->linkOf(G);
    ASSERT_TRUE(waitFor([&] { return link.requestQueue().isEmpty(); }));
    ServiceStarted = false;
    send(QStringLiteral("SKIP"), QStringLiteral("web"), command("0x001", {"1"}) + command("0x001", {"1"}));
    const QStringList tokens = processTokens(QStringLiteral("SKIP"));
    ASSERT_EQ(tokens.size(), 2 * PDUCount);
    QString skipped; // the read of PDU 00 that waits, the copy rides on it
    for (const QString &item : link.requestQueue()) {
        if (item.endsWith(QStringLiteral("0x22P00---")))
            skipped = DongleRequestId::fromText(DongleRequestItem::fromText(item).idPart).token;
    }
    ASSERT_FALSE(skipped.isEmpty());
    link.toAddRequest(
        toDongleRequestItem(QStringLiteral("-"), QStringLiteral("0x22P"), 0, QStringLiteral("--"), QStringLiteral("-")),
        0);
    ServiceStarted = true;

    ASSERT_TRUE(waitFor([&] { return processRows() == 0; }, testsupport::DefaultWaitMs, 100));
    const QStringList lines = dropLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(u'"' + skipped + QStringLiteral("\" 0x22P"))) << lines[0].toStdString();
    EXPECT_EQ(lines[0].count(QStringLiteral("\" 0x22P")), 2) << lines[0].toStdString();
}

// What waits on a group's link when the group is disabled ends there, while
// the control still names the group: the rows go at once and one line names
// each item with group 01. Nothing of it goes out later, also once the group
// is enabled again on another control.
TEST_F(DeviceRequests, ItemsQueuedForAGroupEndWhenTheGroupIsDisabled)
{
    const int control = ConnectionTable[G].LinkControl;
    QString input;
    for (int i = 0; i < 10; ++i)
        input += command("0x001", {"1"});
    ServiceStarted = false; // the items wait in the queue together
    send(QStringLiteral("MANY"), QStringLiteral("web"), input + command("0x008", {"1", "1", "3", "1"}));
    const QStringList tokens = processTokens(QStringLiteral("MANY"));
    ASSERT_EQ(tokens.size(), 10 * PDUCount + 1);
    send(QStringLiteral("OFF"), QStringLiteral("web"), command("0x009", {"1", "0", "", ""}));
    ServiceStarted = true;

    EXPECT_EQ(processRows(), 0);
    const QStringList lines = dropLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("link %1 of group 01 dropped unsent: ").arg(control)))
        << lines[0].toStdString();
    for (const QString &token : tokens)
        EXPECT_TRUE(lines[0].contains(u'"' + token + u'"')) << token.toStdString();
    EXPECT_EQ(lines[0].count(QStringLiteral("\" 0x08P")), 1);

    send(QStringLiteral("ON"), QStringLiteral("web"),
         command("0x009", {"1", "1", sim->address().toString(), ServiceLinkRig::DonglePassword}));
    EXPECT_NE(ConnectionTable[G].LinkControl, control);
    ASSERT_TRUE(waitFor([] { return ConnectionTable[G].LiveState == QLatin1String("1"); }));
    sendSentinel(1);
    EXPECT_EQ(settingFrames(1), (QList<SentFrame>{{0x03, "Sentinel        "}}));
    EXPECT_EQ(sim->pduReadings(1).outletStates, 0u);
    EXPECT_EQ(dropLines().size(), 1);
}

namespace {

// Fifteen groups in use, as in a full installation: group 1 (the one above)
// and group 2 with simulated dongles, groups 3 to 15 enabled towards dongles
// that answered no ping. Disabling groups 1 and 2 frees their controls in
// that order, so enabling group 2 again hands it the control group 1 had.
class GroupHandover : public DeviceRequests {
protected:
    static constexpr int G2 = 1;

    void SetUp() override
    {
        DeviceRequests::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        second = &rig->addDongle(G2, {1});
        second->followPDUSettings();
        IPDongleTable[G2].PDUs[0].DeviceLevel = QStringLiteral("01");
        send(QStringLiteral("ON2"), QStringLiteral("web"),
             command("0x009", {"2", "1", second->address().toString(), ServiceLinkRig::DonglePassword}));
        ASSERT_TRUE(waitFor([] { return ConnectionTable[G2].LiveState == QLatin1String("1"); }));
        for (int g = 2; g < GroupCount; ++g) {
            ConnectionTable[g].Mode = QStringLiteral("1");
            ASSERT_GE(rig->startGroup(g, true), 0);
        }
        ASSERT_TRUE(rig->cycle.lst_IPDongleDead().isEmpty());
    }

    void handOver()
    {
        send(QStringLiteral("MOVE"), QStringLiteral("web"),
             command("0x009", {"1", "0", "", ""}) + command("0x009", {"2", "0", "", ""})
                 + command("0x009", {"2", "1", second->address().toString(), ServiceLinkRig::DonglePassword}));
    }

    DongleSimulator *second = nullptr;
};

} // namespace

// A switch of group 1 outstanding (its PDU silent) when group 1 is disabled
// ends there: its row is deleted and a line says it was sent and not
// answered. It never reaches group 2's dongle, though group 2 is served by
// the same control next; group 2's own switch reaches group 2's dongle
// only, since the control kept no connection to group 1's; and the control
// never writes group 1's connection state again.
TEST_F(GroupHandover, ACommandOfOneGroupNeverReachesAnotherGroupsDongle)
{
    const int control = ConnectionTable[G].LinkControl;
    uctlIPDongle &link = *rig->links[std::size_t(control)];
    ASSERT_TRUE(waitFor([&] { return link.requestQueue().isEmpty(); }));
    sim->setPDUFault(1, PDUFault::Silent);
    link.setTickInterval(300); // the switch stays outstanding meanwhile
    send(QStringLiteral("SW1"), QStringLiteral("web"), command("0x008", {"1", "1", "3", "1"}));
    const QStringList tokens = processTokens(QStringLiteral("SW1"));
    ASSERT_EQ(tokens.size(), 1);
    ASSERT_TRUE(waitFor([&] { return settingFrames(1).size() == 1; }));

    handOver();
    ASSERT_EQ(ConnectionTable[G2].LinkControl, control);
    link.setTickInterval(25);
    const qsizetype framesToGroup1 = sim->receivedFrames().size();
    EXPECT_TRUE(processTokens(QStringLiteral("SW1")).isEmpty());
    const QStringList lines = dropLines(true);
    ASSERT_EQ(lines.size(), 1) << warnings().join(u'\n').toStdString();
    EXPECT_EQ(lines[0],
              QStringLiteral("link %1 of group 01 dropped sent and not answered: \"%2\" 0x08P; their "
                             "process rows are deleted")
                  .arg(control)
                  .arg(tokens[0]));

    ASSERT_TRUE(waitFor([] { return ConnectionTable[G2].LiveState == QLatin1String("1"); }));
    send(QStringLiteral("SW2"), QStringLiteral("web"), command("0x008", {"2", "1", "5", "1"}));
    ASSERT_TRUE(
        waitFor([&] { return processTokens(QStringLiteral("SW2")).isEmpty(); }, testsupport::DefaultWaitMs, 100));
    EXPECT_EQ(second->pduReadings(1).outletStates, 1u << 4);
    const QStringList switched = rig->groupLogDescriptions(G2).filter(QStringLiteral("Switch outlet"));
    ASSERT_EQ(switched.size(), 1) << switched.join(u'\n').toStdString();
    EXPECT_TRUE(switched[0].endsWith(QLatin1String("Outlet 05"))) << switched[0].toStdString();
    EXPECT_EQ(sim->receivedFrames().size(), framesToGroup1);
    EXPECT_EQ(sim->openConnectionCount(), 0);
    EXPECT_EQ(rig->row(QStringLiteral("SELECT \"ConnStatus\" FROM \"tb_Connection\" WHERE \"PDUGroup\" = '01'")),
              QStringList{QStringLiteral("0")});
}

// The control that served group 1 holds nothing of group 1's dongle for
// group 2's: until group 2's dongle has been read, a restart or a write of
// it is refused, and no configuration packet reaches either dongle.
TEST_F(GroupHandover, ADongleIsConfiguredOnlyFromWhatItReported)
{
    second->setAnswerQueries(false);
    handOver();
    send(QStringLiteral("CFG"), QStringLiteral("web"),
         command("0x017", {"2"})
             + command("0x016", {"2", QStringLiteral("Name") + FS + QStringLiteral("Moved"), QStringLiteral("last")}));
    EXPECT_FALSE(waitFor([&] { return !second->configPackets().isEmpty() || !sim->configPackets().isEmpty(); }, 1500));
    EXPECT_EQ(second->settings().name, QStringLiteral("Dongle 2"));
}
// A factory reset asked while a write runs is refused and leaves nothing
// behind: neither the running write, which still waits for its set-up slot
// when the reset comes, nor the next write, asked before the dongle has been
// read again, carries any of its values. The dongle takes only the names.
TEST_F(DeviceRequests, ARefusedFactoryResetLeavesNothingForAnyWrite)
{
    sim->setRestartOfflineMs(300);
    const DongleSimSettings own = sim->settings();
    const auto keptAllButTheName = [&] {
        EXPECT_EQ(sim->settings().password, ServiceLinkRig::DonglePassword);
        EXPECT_EQ(sim->settings().ipAddress, sim->address().toString());
        EXPECT_EQ(sim->settings().location, own.location);
        EXPECT_EQ(sim->settings().subnet, own.subnet);
        EXPECT_EQ(sim->settings().gateway, own.gateway);
        EXPECT_EQ(sim->settings().dhcp, own.dhcp);
    };

    const qint16 slotsTaken = ConnectingCount;
    ConnectingCount = MaxConnectingCount;
    send(QStringLiteral("NAME1"), QStringLiteral("web"),
         command("0x016", {"1", QStringLiteral("Name") + FS + QStringLiteral("First"), QStringLiteral("last")}));
    // The write has closed the command link and waits for a slot.
    ASSERT_TRUE(waitFor([&] { return sim->openConnectionCount() == 0; }));
    send(QStringLiteral("FACTORY"), QStringLiteral("web"), command("0x018", {"1"}));
    ConnectingCount = slotsTaken;
    ASSERT_TRUE(waitFor([&] { return sim->appliedCount() == 1; })) << sim->refusals().join('\n').toStdString();
    EXPECT_EQ(sim->settings().name, QStringLiteral("First"));
    keptAllButTheName();
    EXPECT_EQ(warningsWith(QLatin1String(" is configuring its dongle; request 1 refused")).size(), 1)
        << warnings().join(u'\n').toStdString();

    // Started again after its write, the link finds the dongle mute.
    sim->setAnswerQueries(false);
    const int connections = sim->connectionCount();
    ASSERT_TRUE(waitFor([&] { return sim->connectionCount() > connections; }));
    send(QStringLiteral("NAME2"), QStringLiteral("web"),
         command("0x016", {"1", QStringLiteral("Name") + FS + QStringLiteral("Second"), QStringLiteral("last")}));
    ASSERT_TRUE(waitFor([&] { return sim->appliedCount() == 2; })) << sim->refusals().join('\n').toStdString();
    EXPECT_EQ(sim->settings().name, QStringLiteral("Second"));
    keptAllButTheName();
}

// Settings and a restart in one request: the restart does not replace the
// write that waits for its turn (the write restarts the dongle anyway), and
// the second write's values join the first one's.
TEST_F(DeviceRequests, ARestartAskedWhileAWriteWaitsLeavesTheWriteToRun)
{
    sim->setRestartOfflineMs(300);
    int verified = 0;
    QObject::connect(&rig->linkOf(G), &uctlIPDongle::EventUpdateStatus, rig->links[0].get(),
                     [&](qint32 status) { verified += status == 1; });
    send(QStringLiteral("CFG"), QStringLiteral("web"),
         command("0x016", {"1", QStringLiteral("Name") + FS + QStringLiteral("Rack 1"), QStringLiteral("last")})
             + command("0x016",
                       {"1", QStringLiteral("Location") + FS + QStringLiteral("Hall 4"), QStringLiteral("last")})
             + command("0x017", {"1"}));
    ASSERT_TRUE(waitFor([&] { return sim->resetCount() == 1; }));
    EXPECT_EQ(sim->appliedCount(), 1);
    EXPECT_EQ(sim->configPackets().size(), 4);
    EXPECT_EQ(sim->settings().name, QStringLiteral("Rack 1"));
    EXPECT_EQ(sim->settings().location, QStringLiteral("Hall 4"));
    EXPECT_EQ(sim->settings().password, ServiceLinkRig::DonglePassword);
    // Back after the restart, the link carries commands again.
    ASSERT_TRUE(waitFor([&] { return verified == 1; }));
    sendSentinel(1);
    EXPECT_EQ(sim->resetCount(), 1);
}

namespace {

// How group 2 comes to lead to another dongle while it keeps its control.
enum class DongleMove {
    NewAddress, // 0x010
    EnabledAgainElsewhere, // disabled and enabled at another address in one request, no other control free
};

class GroupMovedToAnotherDongle : public GroupHandover, public ::testing::WithParamInterface<DongleMove> { };

} // namespace

// A control that keeps its group but now leads to another dongle holds
// nothing of the last dongle's configuration: until the new dongle has been
// read, a restart or a write of it is refused with the line that names the
// missing reply, and no configuration packet reaches any dongle. Once read,
// a write is built from the new dongle's own reply: its identification and
// MAC address (the dongle refuses any other) and its own address.
TEST_P(GroupMovedToAnotherDongle, ItsNewDongleIsConfiguredOnlyFromItsOwnReply)
{
    DongleSimulator &moved = rig->spareDongle();
    moved.setAnswerQueries(false);
    const int control = ConnectionTable[G2].LinkControl;
    ASSERT_EQ(rig->links[std::size_t(control)]->IPDongleIPaddress(), second->address().toString());
    const QString address = moved.address().toString();
    if (GetParam() == DongleMove::NewAddress) {
        send(QStringLiteral("MOVE"), QStringLiteral("web"), command("0x010", {"2", address}));
    } else {
        send(QStringLiteral("MOVE"), QStringLiteral("web"),
             command("0x009", {"2", "0", "", ""})
                 + command("0x009", {"2", "1", address, ServiceLinkRig::DonglePassword}));
    }
    ASSERT_EQ(ConnectionTable[G2].Par, address);
    ASSERT_EQ(ConnectionTable[G2].LinkControl, control);

    send(QStringLiteral("CFG"), QStringLiteral("web"),
         command("0x017", {"2"})
             + command("0x016", {"2", QStringLiteral("Name") + FS + QStringLiteral("Moved"), QStringLiteral("last")}));
    EXPECT_EQ(warningsWith(QLatin1String("no main configuration reply has been read")),
              QStringList({QStringLiteral("link %1 does not restart its dongle: \"no main configuration reply has "
                                          "been read\"")
                               .arg(control),
                           QStringLiteral("link %1 writes nothing into its dongle: \"no main configuration reply has "
                                          "been read\"")
                               .arg(control)}));
    moved.setAnswerQueries(true);
    ASSERT_TRUE(waitFor([] { return ConnectionTable[G2].LiveState == QLatin1String("1"); }));
    for (DongleSimulator *dongle : {sim, second, &moved})
        EXPECT_TRUE(dongle->configPackets().isEmpty()) << dongle->address().toString().toStdString();

    send(QStringLiteral("WRITE"), QStringLiteral("web"),
         command("0x016", {"2", QStringLiteral("Name") + FS + QStringLiteral("Moved"), QStringLiteral("last")}));
    ASSERT_TRUE(waitFor([&] { return moved.resetCount() == 1; }));
    EXPECT_TRUE(moved.refusals().isEmpty()) << moved.refusals().join(u'\n').toStdString();
    EXPECT_EQ(moved.appliedCount(), 1);
    EXPECT_EQ(moved.settings().name, QStringLiteral("Moved"));
    EXPECT_EQ(moved.settings().ipAddress, address);
    EXPECT_TRUE(sim->configPackets().isEmpty());
    EXPECT_TRUE(second->configPackets().isEmpty());
    EXPECT_EQ(second->settings().name, QStringLiteral("Dongle 2"));
}

INSTANTIATE_TEST_SUITE_P(Moves, GroupMovedToAnotherDongle,
                         ::testing::Values(DongleMove::NewAddress, DongleMove::EnabledAgainElsewhere),
                         [](const ::testing::TestParamInfo<DongleMove> &info) {
                             return info.param == DongleMove::NewAddress ? std::string("NewAddress")
                                                                         : std::string("EnabledAgainElsewhere");
                         });

// A PDU that refuses a switch has answered: the switch ends there, its row
// deleted by the handling of the refusal itself and named in one line, with
// no read-back queued and no second frame sent. The PDU's own polls, refused
// too, log nothing.
TEST_F(DeviceRequests, ARefusedSwitchEndsAtTheRefusal)
{
    ASSERT_TRUE(waitFor([] { return IPDongleTable[G].PDUs[0].LinkageCheck == QLatin1String("1"); }));
    sim->setPDURefuses(1, true);
    uctlIPDongle &link = rig->linkOf(G);
    // Each time an item of the switch's request was handled: whether it was
    // answered, and the request's rows left once its handling was done.
    QStringList served;
    QList<int> rowsLeft;
    QObject::connect(&link, &uctlIPDongle::EventReturnPDUData, rig->links[0].get(), [&] {
        if (!link.RequestIdx().startsWith(QLatin1String("SWITCH")))
            return;
        served << (link.PDUData().isEmpty() ? QStringLiteral("given up") : QStringLiteral("answered"));
        rowsLeft << int(processTokens(QStringLiteral("SWITCH")).size());
    });
    send(QStringLiteral("SWITCH"), QStringLiteral("web"), command("0x008", {"1", "1", "3", "1"}));
    const QStringList tokens = processTokens(QStringLiteral("SWITCH"));
    ASSERT_EQ(tokens.size(), 1);
    ASSERT_TRUE(waitFor([&] { return !served.isEmpty(); }));
    EXPECT_EQ(rowsLeft, QList<int>{0});

    // Whatever the refusal had queued has gone out before a location queued
    // after it.
    sendSentinel(2);
    EXPECT_EQ(served, QStringList{"answered"});
    EXPECT_EQ(settingFrames(1), (QList<SentFrame>{{0x02, "021"}}));
    const QStringList lines = refusalLines();
    EXPECT_EQ(
        lines,
        QStringList{"group 01: the PDU at index 00 refused \"" + tokens[0] + "\" 0x08P; its process row is deleted"});
    EXPECT_TRUE(IPDongleTable[G].PDUs[0].NotAnswering.isEmpty());
    EXPECT_TRUE(rig->groupLogDescriptions(G).filter(QStringLiteral("Switch outlet")).isEmpty());
}

// A refused read ends as an answered one does, with the copies merged into
// it; the line names the read the link sent.
TEST_F(DeviceRequests, ARefusedReadEndsWithTheCopiesMergedIntoIt)
{
    ASSERT_TRUE(waitFor([] { return IPDongleTable[G].PDUs[0].LinkageCheck == QLatin1String("1"); }));
    sim->setPDURefuses(1, true);
    uctlIPDongle &link = rig->linkOf(G);
    sendHeld({{QStringLiteral("READA"), QStringLiteral("web"), command("0x001", {"1"})},
              {QStringLiteral("READB"), QStringLiteral("web"), command("0x001", {"1"})}});
    // The read of PDU 00 that waits; B's copy of it rides on it.
    DongleRequestItem read;
    for (const QString &text : link.requestQueue()) {
        const DongleRequestItem item = DongleRequestItem::fromText(text);
        if (item.pduIndex == u"00" && item.idPart.startsWith(QLatin1String("READ")))
            read = item;
    }
    const QString token = DongleRequestId::fromText(read.idPart).token;
    ASSERT_TRUE(token.startsWith(QLatin1String("READA"))) << token.toStdString();
    // Its rows, and the rows of every copy that rode on it, once its refusal
    // was handled.
    QStringList ended;
    QStringList left;
    QObject::connect(&link, &uctlIPDongle::EventReturnPDUData, rig->links[0].get(), [&] {
        if (link.RequestIdx() != read.idPart)
            return;
        ended << token;
        for (const QString &merged : link.MergedRequestIdx())
            ended << DongleRequestId::fromText(merged).token;
        const QStringList rows = processTokens(QStringLiteral("READ"));
        for (const QString &t : std::as_const(ended))
            if (rows.contains(t))
                left << t;
    });
    ASSERT_TRUE(waitFor([&] { return !ended.isEmpty(); }));
    ASSERT_EQ(ended.size(), 2);
    EXPECT_TRUE(ended[1].startsWith(QLatin1String("READB"))) << ended[1].toStdString();
    EXPECT_EQ(left, QStringList());
    const QStringList lines = refusalLines();
    EXPECT_EQ(lines,
              QStringList{"group 01: the PDU at index 00 refused \"" + token + "\" " + read.commandWord
                          + "; its process row is deleted"});
    EXPECT_TRUE(IPDongleTable[G].PDUs[0].NotAnswering.isEmpty());
}

// Restarting a group's dongle writes nothing into it: the link sends the
// reset command alone, leaves the dongle its restart time, sets up again
// and carries commands as before.
TEST_F(DeviceRequests, ARestartRequestRestartsTheGroupsDongleAndItsLinkComesBack)
{
    sim->setRestartOfflineMs(300); // well inside the time the link leaves the dongle
    const int connections = sim->connectionCount();
    QStringList seen;
    QObject::connect(sim, &DongleSimulator::restarted, rig->links[0].get(), [&] { seen << "restarted"; });
    QObject::connect(&rig->linkOf(G), &uctlIPDongle::EventUpdateStatus, rig->links[0].get(),
                     [&](qint32 status) { seen << QStringLiteral("status %1").arg(status); });

    send(QStringLiteral("RESTART"), QStringLiteral("web"), command("0x017", {"1"}));
    ASSERT_TRUE(waitFor([&] { return seen.size() >= 3; })) << seen.join(", ").toStdString();
    // Set up again once the dongle is back, and verified.
    EXPECT_EQ(seen, (QStringList{"restarted", "status 2", "status 1"}));
    EXPECT_EQ(ConnectionTable[G].LiveState, "1");
    EXPECT_EQ(rig->row(QStringLiteral("SELECT \"ConnStatus\" FROM \"tb_Connection\" WHERE \"PDUGroup\" = '01'")),
              QStringList{"1"});
    EXPECT_EQ(sim->connectionCount(), connections + 1);

    EXPECT_EQ(sim->resetCount(), 1);
    EXPECT_EQ(sim->appliedCount(), 0);
    EXPECT_EQ(sim->configPackets().size(), 1) << "the reset command alone";
    EXPECT_TRUE(sim->refusals().isEmpty()) << sim->refusals().join('\n').toStdString();
    EXPECT_EQ(sim->settings().name, QStringLiteral("Dongle 1"));
    sendSentinel(1);
}

// Only an enabled group's dongle restarts. A group that is not enabled still
// names a link control (the default, or the one it had), which may serve
// another group now.
TEST_F(DeviceRequests, ARestartRequestForAGroupNotEnabledRestartsNoDongle)
{
    ASSERT_NE(ConnectionTable[1].Mode, QLatin1String("1"));
    ConnectionTable[1].LinkControl = ConnectionTable[G].LinkControl;
    sim->setRestartOfflineMs(300);
    const int connections = sim->connectionCount();

    for (const char *group : {"2", "16", "1x"})
        send(QStringLiteral("RESTART%1").arg(QLatin1String(group)), QStringLiteral("web"), command("0x017", {group}));
    // A restart would have the link close its command link before it sends
    // anything queued after it: the sentinel would go out only once the
    // dongle had been reset.
    sendSentinel(1);
    EXPECT_EQ(sim->resetCount(), 0);
    EXPECT_TRUE(sim->configPackets().isEmpty());
    EXPECT_EQ(sim->connectionCount(), connections);
    EXPECT_EQ(ConnectionTable[G].LiveState, "1");
}
