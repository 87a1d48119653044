// The link events against simulated dongles and the real server: groups
// polling in cycles, a dongle switched off and on, and what the service
// keeps of it (connection state, log rows, queued mails, PDU resets, the
// dongle's identity).

#include "tests/service/ServiceLinkRig.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitFor.h"
#include "service/RequestCodes.h"
#include "platform/TextFormats.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace corvantis;

namespace {

constexpr int WaitMs = 60000;
// A condition that queries the database is looked at every 100 ms; one on
// the process's tables costs nothing and is looked at as the events come.
constexpr int DbCheckMs = 100;

// Counts the ticks of every link and checks at each report that the links
// being watched have ticked equally often since the watch began, give or
// take the one cycle in progress.
class TickWatch : public QObject {
public:
    explicit TickWatch(ServiceLinkRig &rig)
    {
        for (int c = 0; c < ServiceLinkRig::Controls; ++c) {
            connect(rig.links[c].get(), &uctlIPDongle::EventProcessCompleted, this, [this, c] {
                ++m_ticks[c];
                check();
            });
        }
    }

    void watch(const std::set<int> &controls)
    {
        m_watched = controls;
        m_base = m_ticks;
    }
    int ticks(int control) const { return m_ticks[control] - m_base[control]; }
    int worstSpread() const { return m_worst; }

private:
    void check()
    {
        if (m_watched.empty())
            return;
        int low = INT_MAX, high = INT_MIN;
        for (int c : m_watched) {
            low = std::min(low, ticks(c));
            high = std::max(high, ticks(c));
        }
        m_worst = std::max(m_worst, high - low);
    }

    std::array<int, ServiceLinkRig::Controls> m_ticks{};
    std::array<int, ServiceLinkRig::Controls> m_base{};
    std::set<int> m_watched;
    int m_worst = 0;
};

class LinkEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        rig = std::make_unique<ServiceLinkRig>();
        ASSERT_TRUE(rig->ok()) << rig->error().toStdString();
    }
    void TearDown() override { rig.reset(); }

    bool connected(int group) { return ConnectionTable[group].LiveState == QLatin1String("1"); }
    bool lost(int group) { return ConnectionTable[group].LiveState == QLatin1String("0"); }

    QStringList pduRow(int group, int level)
    {
        return rig->row(QStringLiteral("SELECT \"PDUStatus\", \"CircuitAStatus\", \"CircuitALoading\", "
                                       "\"CircuitAThreshold\", \"isAlive\" FROM \"tb_PDU\" WHERE \"PDUGroup\" = ? AND "
                                       "\"DeviceLevel\" = ?"),
                        {platform::twoDigits(group + 1), platform::twoDigits(level)});
    }
    QString connStatus(int group)
    {
        return rig
            ->row(QStringLiteral("SELECT \"ConnStatus\" FROM \"tb_Connection\" WHERE \"PDUGroup\" = ?"),
                  {platform::twoDigits(group + 1)})
            .value(0);
    }

    // Hands one command to its handler as the request dispatcher does.
    void handle(const char *code, const QStringList &fields)
    {
        const RequestCode *row = findRequestCode(requestCodes(), QString::fromLatin1(code));
        ASSERT_TRUE(row && row->handler) << code;
        row->handler(rig->context, requestCall(QString::fromLatin1(code), fields));
    }

    std::unique_ptr<ServiceLinkRig> rig;
};

} // namespace

TEST_F(LinkEventsTest, GroupsPollInCyclesThatTheSlowestLinkPacesAndALostLinkStaysIn)
{
    // Group 01 is disabled, so groups 02 to 04 are served by controls 0 to 2.
    for (int g : {1, 2, 3})
        rig->addDongle(g);
    rig->startService();
    EXPECT_EQ(ConnectionTable[1].LinkControl, 0);
    EXPECT_EQ(ConnectionTable[3].LinkControl, 2);
    ASSERT_TRUE(testsupport::waitFor([&] { return connected(1) && connected(2) && connected(3); }, WaitMs));

    TickWatch watch(*rig);
    rig->linkOf(3).setTickInterval(250);
    watch.watch({0, 1, 2});
    ASSERT_TRUE(testsupport::waitFor([&] { return watch.ticks(2) >= 8; }, WaitMs));
    EXPECT_LE(watch.worstSpread(), 1);
    // The fast links waited for the slow one every cycle.
    EXPECT_LE(watch.ticks(0), watch.ticks(2) + 1);
    EXPECT_LE(watch.ticks(1), watch.ticks(2) + 1);
    rig->linkOf(3).setTickInterval(25);

    // The dongle of group 03 goes away: its link gives up and keeps
    // reporting the lost state once per cycle.
    rig->sims[1]->stop();
    ASSERT_TRUE(testsupport::waitFor([&] { return lost(2); }, WaitMs));
    watch.watch({0, 1, 2});
    ASSERT_TRUE(testsupport::waitFor([&] { return watch.ticks(0) >= 10; }, WaitMs));
    EXPECT_LE(watch.worstSpread(), 1);
    EXPECT_TRUE(connected(1));
    EXPECT_TRUE(connected(3));

    // Back again once the front end clears the link's terminate flag.
    ASSERT_TRUE(rig->sims[1]->start());
    rig->linkOf(2).toTerminateConnection(false);
    ASSERT_TRUE(testsupport::waitFor([&] { return connected(2); }, WaitMs));
    EXPECT_LE(watch.worstSpread(), 1);
}

TEST_F(LinkEventsTest, ADisabledGroupsLinkTicksNoMoreAndTheOthersGoOn)
{
    for (int g : {0, 1, 2})
        rig->addDongle(g);
    rig->startService();
    ASSERT_TRUE(testsupport::waitFor([&] { return connected(0) && connected(1) && connected(2); }, WaitMs));

    TickWatch watch(*rig);
    watch.watch({});
    handle("0x009", {"2", "0", "", ""});
    ASSERT_TRUE(testsupport::waitFor([&] { return watch.ticks(0) >= 10 && watch.ticks(2) >= 10; }, WaitMs));
    // Only a tick already under way at the disable may still report.
    EXPECT_LE(watch.ticks(1), 1) << "a disabled group's link kept ticking";
    EXPECT_FALSE(rig->links[1]->isTicking());
    EXPECT_FALSE(rig->cycle.lst_IPDongleProcess().contains("1"));
    EXPECT_FALSE(rig->cycle.lst_IPDongleAlive().contains("1"));
    EXPECT_EQ(rig->cycle.lst_IPDongleDead().count("1"), 1);

    // Enabled again it takes the first free control and joins the cycle.
    handle("0x009", {"2", "1", rig->sims[1]->address().toString(), ServiceLinkRig::DonglePassword});
    EXPECT_EQ(ConnectionTable[1].LinkControl, 3);
    ASSERT_TRUE(testsupport::waitFor([&] { return connected(1); }, WaitMs));
    watch.watch({0, 2, 3});
    ASSERT_TRUE(testsupport::waitFor([&] { return watch.ticks(3) >= 10; }, WaitMs));
    EXPECT_LE(watch.worstSpread(), 1);
}

// The disabled group's link was the last of the cycle not to report: its
// tick was armed and had not begun, and the other group's link waited for
// it. The disable ends the cycle for the others, as a last report would.
TEST_F(LinkEventsTest, ADisableOfTheLastLinkToReportLeavesTheOthersPolling)
{
    for (int g : {0, 1})
        rig->addDongle(g);
    rig->startService();
    ASSERT_TRUE(testsupport::waitFor([&] { return connected(0) && connected(1); }, WaitMs));
    uctlIPDongle &slow = rig->linkOf(0);
    slow.setTickInterval(400);
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            return rig->cycle.lst_IPDongleProcess() == QStringList{"0"}
            && rig->cycle.lst_IPDongleAlive() == QStringList{"1"} && slow.isTicking();
        },
        WaitMs));

    handle("0x009", {"1", "0", "", ""});
    TickWatch watch(*rig);
    watch.watch({});
    const qsizetype frames = rig->sims[1]->receivedFrames().size();
    ASSERT_TRUE(testsupport::waitFor([&] { return watch.ticks(1) >= 10; }, 5000))
        << "process " << rig->cycle.lst_IPDongleProcess().join(u' ').toStdString() << ", alive "
        << rig->cycle.lst_IPDongleAlive().join(u' ').toStdString();
    EXPECT_GT(rig->sims[1]->receivedFrames().size(), frames);
    EXPECT_EQ(watch.ticks(0), 0);
    EXPECT_EQ(rig->cycle.lst_IPDongleDead().count("0"), 1);
}

// A link started again while it waits as reported (a new dongle address,
// the end of its dongle's restart) keeps waiting: it ticks again only when
// the cycle releases it, so its report is never taken for one from outside
// the cycle, which would stop it.
TEST_F(LinkEventsTest, ALinkStartedAgainWhileItWaitsTicksOnlyWhenReleased)
{
    for (int g : {0, 1})
        rig->addDongle(g);
    rig->startService();
    DongleSimulator &moved = rig->addDongle(2); // where group 02's dongle moves
    moved.setRestartOfflineMs(100); // back well before the link tries it again
    ASSERT_TRUE(testsupport::waitFor([&] { return connected(0) && connected(1); }, WaitMs));
    uctlIPDongle &slow = rig->linkOf(0);
    uctlIPDongle &fast = rig->linkOf(1);
    const int fastControl = ConnectionTable[1].LinkControl;
    auto waiting = [&] { return rig->cycle.lst_IPDongleAlive().contains(QString::number(fastControl)); };
    // Whether the link was set ticking while it waited, at the end of each
    // of its dongle's restarts.
    QList<bool> tickingAtRestartEnd;
    QObject::connect(&fast, &uctlIPDongle::configOperationEnded,
                     [&](qint16, bool) { tickingAtRestartEnd << (waiting() && fast.isTicking()); });

    TickWatch watch(*rig);
    watch.watch({0, 1});
    slow.setTickInterval(1000);
    ASSERT_TRUE(testsupport::waitFor(waiting, WaitMs));
    handle("0x010", {"2", moved.address().toString()});
    EXPECT_FALSE(fast.isTicking()) << "started while it waited as reported";
    slow.setTickInterval(25);
    ASSERT_TRUE(testsupport::waitFor([&] { return moved.queryCount() >= 1 && connected(1); }, WaitMs));

    // Its dongle restarted: the end of the sequence starts the link again,
    // most likely while it waits for the slow link.
    slow.setTickInterval(1000);
    handle("0x017", {"2"});
    ASSERT_TRUE(testsupport::waitFor([&] { return !tickingAtRestartEnd.isEmpty(); }, WaitMs));
    EXPECT_EQ(tickingAtRestartEnd, QList<bool>{false});
    EXPECT_EQ(moved.resetCount(), 1);
    slow.setTickInterval(25);
    const int verified = moved.queryCount();
    ASSERT_TRUE(testsupport::waitFor([&] { return moved.queryCount() > verified && connected(1); }, WaitMs))
        << "process " << rig->cycle.lst_IPDongleProcess().join(u' ').toStdString() << ", alive "
        << rig->cycle.lst_IPDongleAlive().join(u' ').toStdString() << " ticking " << fast.isTicking() << " q "
        << moved.queryCount() << " v " << verified << " live " << ConnectionTable[1].LiveState.toStdString();
    EXPECT_LE(watch.worstSpread(), 1);
}

TEST_F(LinkEventsTest, ADongleSwitchedOffAndOnIsLoggedMailedResetAndIdentified)
{
    rig->mailOn(QStringLiteral("1"));
    DongleSimulator &sim = rig->addDongle(1, {1, 2});
    rig->startService({1, 2});
    std::map<int, int> statusEvents;
    QObject::connect(rig->links[0].get(), &uctlIPDongle::EventUpdateStatus,
                     [&](qint32 status) { ++statusEvents[status]; });

    ASSERT_TRUE(testsupport::waitFor([&] { return connected(1); }, WaitMs));
    // The first contact writes no log row and queues no mail.
    EXPECT_TRUE(rig->groupLogDescriptions(1).isEmpty());
    EXPECT_TRUE(rig->queuedMailTitles().isEmpty());
    EXPECT_EQ(connStatus(1), "1");

    // The identity of the dongle is stored.
    const uctlIPDongle &link = rig->linkOf(1);
    const QStringList identity = rig->row(
        QStringLiteral("SELECT \"PDUGroup\", \"Name\", \"Password\", \"IPDongleID\", \"MACAddress\", "
                       "\"DeviceIPAddress\", \"Port\", \"FirmwareVersion\", \"Subnet\", \"Gateway\", \"DHCP\", "
                       "\"Location\" FROM \"tb_IPDongle\" WHERE \"PDUGroup\" = '02'"));
    EXPECT_EQ(
        identity,
        QStringList({"02", "Dongle 2", toEncryptPassword(ServiceLinkRig::DonglePassword), "SN0002", "00:1A:2B:3C:4D:5E",
                     link.IPDongleIPaddress(), link.IPDonglePort(), link.IPDongleFirmware(), link.IPDongleSubnet(),
                     link.IPDongleGateway(), link.IPDongleDHCP(), link.IPDongleLocation()}));
    EXPECT_EQ(IPDongleTable[1].IPDongleID, "SN0002");
    EXPECT_FALSE(link.IPDongleFirmware().isEmpty());

    // Switched off: the link gives up.
    sim.settings().firmwarePart1 = QStringLiteral("2.00");
    sim.stop();
    ASSERT_TRUE(testsupport::waitFor([&] { return lost(1); }, WaitMs));
    EXPECT_EQ(rig->groupLogDescriptions(1), QStringList({"Disconnection - IP dongle group 02"}));
    EXPECT_EQ(rig->queuedMailTitles(), QStringList({"Disconnection - IP dongle group 02"}));
    EXPECT_EQ(connStatus(1), "0");
    for (int level : {1, 2})
        EXPECT_EQ(pduRow(1, level), QStringList({"0", "0", "---", "---", "-"})) << level;
    EXPECT_EQ(IPDongleTable[1].PDUs[0].CircuitAAlarmTime, QString());

    // Further lost reports repeat the mail only once the interval has passed.
    const int seen = statusEvents[0];
    ASSERT_TRUE(testsupport::waitFor([&] { return statusEvents[0] >= seen + 3; }, WaitMs));
    EXPECT_EQ(rig->queuedMailTitles().size(), 1);
    rig->clock.advanceSecs(61);
    const int later = statusEvents[0];
    ASSERT_TRUE(testsupport::waitFor([&] { return statusEvents[0] >= later + 3; }, WaitMs));
    EXPECT_EQ(rig->queuedMailTitles(),
              QStringList({"Disconnection - IP dongle group 02", "Disconnection - IP dongle group 02"}));
    EXPECT_EQ(rig->groupLogDescriptions(1).size(), 1);

    // Switched on again, and the front end has the link try again.
    ASSERT_TRUE(sim.start());
    rig->linkOf(1).toTerminateConnection(false);
    ASSERT_TRUE(testsupport::waitFor([&] { return connected(1); }, WaitMs));
    EXPECT_EQ(rig->groupLogDescriptions(1),
              QStringList({"Disconnection - IP dongle group 02", "Reconnection - IP dongle group 02"}));
    EXPECT_EQ(rig->queuedMailTitles(),
              QStringList({"Disconnection - IP dongle group 02", "Disconnection - IP dongle group 02",
                           "Reconnection - IP dongle group 02"}));
    EXPECT_EQ(ConnectionTable[1].DisconnectMailTime, QString());
    EXPECT_TRUE(testsupport::waitFor([&] { return connStatus(1) == "1"; }, WaitMs, DbCheckMs));
    // Only the firmware changed while it was away.
    EXPECT_EQ(rig->row(QStringLiteral("SELECT \"FirmwareVersion\" FROM \"tb_IPDongle\" WHERE \"PDUGroup\" = '02'")),
              QStringList({rig->linkOf(1).IPDongleFirmware()}));
    EXPECT_TRUE(IPDongleTable[1].FirmwareVersion.startsWith("2.00"));
}

TEST_F(LinkEventsTest, WithMailOffALostLinkIsLoggedButNotMailed)
{
    DongleSimulator &sim = rig->addDongle(4);
    rig->startService();
    ASSERT_TRUE(testsupport::waitFor([&] { return connected(4); }, WaitMs));
    sim.stop();
    ASSERT_TRUE(testsupport::waitFor([&] { return lost(4); }, WaitMs));
    EXPECT_EQ(rig->groupLogDescriptions(4), QStringList({"Disconnection - IP dongle group 05"}));
    EXPECT_TRUE(rig->queuedMailTitles().isEmpty());
    EXPECT_EQ(ConnectionTable[4].DisconnectMailTime, QString());
}

TEST_F(LinkEventsTest, ALinkStartedLostResetsItsPDUsWithoutLogOrMail)
{
    rig->mailOn(QStringLiteral("1"));
    rig->addDongle(6).stop(); // its dongle answered no ping
    rig->ado.toGETConnection();
    rig->ado.toGETIPDongle();
    PDURecord &pdu = IPDongleTable[6].PDUs[2];
    pdu.DeviceLevel = QStringLiteral("03");
    pdu.PDUStatus = QStringLiteral("1");
    pdu.isAlive = QStringLiteral("1");
    rig->ado.toSETPDU(6, 2, {QStringLiteral("PDUStatus"), QStringLiteral("isAlive")}, 2);
    const int c = rig->startGroup(6, true);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(rig->links[c]->ConnectionIndex(), "6");

    ASSERT_TRUE(testsupport::waitFor([&] { return pduRow(6, 3).value(0) == "0"; }, WaitMs, DbCheckMs));
    EXPECT_EQ(ConnectionTable[6].LiveState, "-");
    EXPECT_EQ(pduRow(6, 3).value(4), "-");
    EXPECT_EQ(connStatus(6), "0");
    EXPECT_TRUE(rig->groupLogDescriptions(6).isEmpty());
    EXPECT_TRUE(rig->queuedMailTitles().isEmpty());
}

// The database refuses the writes of a link's state for a while: memory
// counts nothing of it as stored, and a tick after the database takes writes
// again stores it. The log rows and mails of the change are neither lost nor
// repeated by the ticks that store it.
class RefusedLinkStateTest : public LinkEventsTest {
protected:
    void SetUp() override
    {
        LinkEventsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        rig->mailOn(QStringLiteral("1"));
        // Rows and mails then carry the moments the test sets.
        rig->ado.setClock(rig->clock);
        sim = &rig->addDongle(1);
        rig->startService();
        QObject::connect(rig->links[0].get(), &uctlIPDongle::EventProcessCompleted, [this] { ++ticks; });
        ASSERT_TRUE(testsupport::waitFor([&] { return connected(1); }, WaitMs));
        ASSERT_EQ(connStatus(1), "1");
    }

    void refuse(const QStringList &tables)
    {
        for (const QString &table : tables)
            rig->refuseWrites(table);
    }
    void accept(const QStringList &tables)
    {
        for (const QString &table : tables)
            rig->acceptWrites(table);
    }
    // Lets the link tick a few more times.
    void someTicks()
    {
        const int seen = ticks;
        ASSERT_TRUE(testsupport::waitFor([&] { return ticks >= seen + 5; }, WaitMs));
    }
    QString storedFirmware()
    {
        return rig->row(QStringLiteral("SELECT \"FirmwareVersion\" FROM \"tb_IPDongle\" WHERE \"PDUGroup\" = '02'"))
            .value(0);
    }

    // The group's event log rows in their order, each "<date> <time>
    // <description>".
    QStringList groupLogRows()
    {
        const auto result = rig->ado.runStatement(QStringLiteral(
            "SELECT \"Date\", \"Time\", \"Description\" FROM \"tb_PDUGroup02SYSLog\" ORDER BY \"LogIndex\""));
        QStringList rows;
        for (const auto &r : result.rows)
            rows << r.text(0) + u' ' + r.text(1) + u' ' + r.text(2);
        return rows;
    }
    // The queued mails, each "<event time> <title>", in the order of their
    // event times.
    QStringList queuedMails()
    {
        const QDir folder(rig->mail->cacheFolder());
        QStringList mails;
        for (const QString &name : folder.entryList({QStringLiteral("*.ini")}, QDir::Files)) {
            const MailFile mail = MailFile::read(folder.filePath(name));
            mails << mail.EventTime + u' ' + mail.Title;
        }
        mails.sort();
        return mails;
    }
    // What the service's one-second timer does.
    void timerTick() { rig->events->writeWaitingEvents(); }

    const QStringList lostPDU{"0", "0", "---", "---", "-"};
    const QStringList lostMessages{"Disconnection - IP dongle group 02"};
    const QStringList bothMessages{"Disconnection - IP dongle group 02", "Reconnection - IP dongle group 02"};
    DongleSimulator *sim = nullptr;
    int ticks = 0;
};

TEST_F(RefusedLinkStateTest, ALostLinkIsStoredLostOnceTheDatabaseTakesTheWrites)
{
    const QStringList alive = pduRow(1, 1);
    ASSERT_EQ(alive, QStringList({"1", "1", "2.5", "10", "1"}));

    refuse({"tb_Connection", "tb_PDU"});
    sim->stop();
    ASSERT_TRUE(testsupport::waitFor([&] { return lost(1); }, WaitMs));
    someTicks();
    EXPECT_EQ(connStatus(1), "1");
    EXPECT_EQ(pduRow(1, 1), alive);
    // Memory says what the database says.
    EXPECT_EQ(ConnectionTable[1].ConnStatus, "1");
    EXPECT_EQ(IPDongleTable[1].PDUs[0].CircuitALoading, "2.5");
    EXPECT_EQ(IPDongleTable[1].PDUs[0].isAlive, "1");

    accept({"tb_Connection", "tb_PDU"});
    EXPECT_TRUE(
        testsupport::waitFor([&] { return connStatus(1) == "0" && pduRow(1, 1) == lostPDU; }, WaitMs, DbCheckMs))
        << connStatus(1).toStdString() << " " << pduRow(1, 1).join(' ').toStdString();
    EXPECT_EQ(ConnectionTable[1].ConnStatus, "0");
    EXPECT_EQ(IPDongleTable[1].PDUs[0].CircuitALoading, "---");
    someTicks();
    EXPECT_EQ(rig->groupLogDescriptions(1), lostMessages);
    EXPECT_EQ(rig->queuedMailTitles(), lostMessages);
}

TEST_F(RefusedLinkStateTest, ALinkBackIsStoredConnectedWithItsIdentityOnceTheDatabaseTakesTheWrites)
{
    sim->stop();
    ASSERT_TRUE(testsupport::waitFor([&] { return lost(1) && connStatus(1) == "0"; }, WaitMs, DbCheckMs));
    const QString oldFirmware = storedFirmware();
    ASSERT_FALSE(oldFirmware.isEmpty());

    // Back with a firmware of its own while the state and the identity
    // cannot be written.
    refuse({"tb_Connection", "tb_IPDongle"});
    sim->settings().firmwarePart1 = QStringLiteral("2.00");
    ASSERT_TRUE(sim->start());
    rig->linkOf(1).toTerminateConnection(false);
    ASSERT_TRUE(testsupport::waitFor([&] { return connected(1); }, WaitMs));
    ASSERT_TRUE(rig->linkOf(1).IPDongleFirmware().startsWith("2.00"));
    someTicks();
    EXPECT_EQ(connStatus(1), "0");
    EXPECT_EQ(storedFirmware(), oldFirmware);
    EXPECT_EQ(ConnectionTable[1].ConnStatus, "0");
    EXPECT_EQ(IPDongleTable[1].FirmwareVersion, oldFirmware);

    accept({"tb_Connection", "tb_IPDongle"});
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return connStatus(1) == "1" && storedFirmware() == rig->linkOf(1).IPDongleFirmware(); }, WaitMs,
        DbCheckMs))
        << connStatus(1).toStdString() << " " << storedFirmware().toStdString();
    EXPECT_EQ(ConnectionTable[1].ConnStatus, "1");
    EXPECT_EQ(IPDongleTable[1].FirmwareVersion, rig->linkOf(1).IPDongleFirmware());
    someTicks();
    EXPECT_EQ(rig->groupLogDescriptions(1), bothMessages);
    EXPECT_EQ(rig->queuedMailTitles(), bothMessages);
}

namespace {

const QString GroupLog = QStringLiteral("tb_PDUGroup02SYSLog");
const QString MailQueue = QStringLiteral("tb_MailList");

struct OutageCase {
    const char *name;
    QStringList refused;
};

} // namespace

// A dongle lost and back while the database refuses the event log, the mail
// queue or everything: each row and each mail is written once the database
// takes it, once, in the order of the events and with their moments; what
// the database took at once is not written again.
class LinkEventsDuringAnOutageTest : public RefusedLinkStateTest, public ::testing::WithParamInterface<OutageCase> { };

TEST_P(LinkEventsDuringAnOutageTest, ALossAndReturnAreLoggedAndMailedInTheirOrderOnceTheDatabaseTakesThem)
{
    const QStringList refused = GetParam().refused;
    refuse(refused);
    rig->clock.advanceSecs(10);
    const QString lostAt = platform::stampText(rig->clock.now());
    sim->stop();
    ASSERT_TRUE(testsupport::waitFor([&] { return lost(1); }, WaitMs));
    someTicks();
    rig->clock.advanceSecs(20);
    const QString backAt = platform::stampText(rig->clock.now());
    ASSERT_TRUE(sim->start());
    rig->linkOf(1).toTerminateConnection(false);
    ASSERT_TRUE(testsupport::waitFor([&] { return connected(1); }, WaitMs));
    someTicks();

    const QStringList both{lostAt + QStringLiteral(" Disconnection - IP dongle group 02"),
                           backAt + QStringLiteral(" Reconnection - IP dongle group 02")};
    EXPECT_EQ(groupLogRows(), refused.contains(GroupLog) ? QStringList() : both);
    EXPECT_EQ(queuedMails(), refused.contains(MailQueue) ? QStringList() : both);

    rig->clock.advanceSecs(100);
    accept(refused);
    timerTick();
    EXPECT_EQ(groupLogRows(), both);
    EXPECT_EQ(queuedMails(), both);
    EXPECT_EQ(ConnectionTable[1].DisconnectMailTime, QString());
    timerTick();
    someTicks();
    EXPECT_EQ(groupLogRows(), both);
    EXPECT_EQ(queuedMails(), both);
}

INSTANTIATE_TEST_SUITE_P(Refused, LinkEventsDuringAnOutageTest,
                         ::testing::Values(OutageCase{"EventLog", {GroupLog}}, OutageCase{"MailQueue", {MailQueue}},
                                           OutageCase{"Everything",
                                                      {"tb_Connection", "tb_PDU", "tb_IPDongle", GroupLog, MailQueue}}),
                         [](const auto &info) { return std::string(info.param.name); });

// The repeat of the disconnection mail counts from the mail that was
// queued: never ahead of the first mail, however long that waits, and at
// most one repeat waits while the mail queue is refused.
TEST_F(RefusedLinkStateTest, TheDisconnectionMailRepeatsFromTheMailQueuedAndOneRepeatWaitsAtMost)
{
    refuse({MailQueue});
    sim->stop();
    ASSERT_TRUE(testsupport::waitFor([&] { return lost(1); }, WaitMs));
    someTicks();
    EXPECT_EQ(rig->groupLogDescriptions(1), lostMessages);
    EXPECT_EQ(ConnectionTable[1].DisconnectMailTime, QString());
    for (int i = 0; i < 2; ++i) {
        rig->clock.advanceSecs(61);
        someTicks();
    }
    accept({MailQueue});
    timerTick();
    EXPECT_EQ(rig->queuedMailTitles(), lostMessages);
    EXPECT_FALSE(ConnectionTable[1].DisconnectMailTime.isEmpty());
    someTicks();
    EXPECT_EQ(rig->queuedMailTitles().size(), 1);
    rig->clock.advanceSecs(61);
    someTicks();
    EXPECT_EQ(rig->queuedMailTitles().size(), 2);

    refuse({MailQueue});
    for (int i = 0; i < 2; ++i) {
        rig->clock.advanceSecs(61);
        someTicks();
    }
    accept({MailQueue});
    timerTick();
    someTicks();
    EXPECT_EQ(rig->queuedMailTitles().size(), 3);
    EXPECT_EQ(rig->groupLogDescriptions(1), lostMessages);
}

// The row and the mail of a loss wait through a disable of the group: its
// link is gone, and the timer still writes them once the database takes
// them.
TEST_F(RefusedLinkStateTest, ALossThatWaitsIsWrittenAfterItsGroupIsDisabled)
{
    refuse({GroupLog, MailQueue});
    sim->stop();
    ASSERT_TRUE(testsupport::waitFor([&] { return lost(1); }, WaitMs));
    someTicks();
    handle("0x009", {"2", "0", "", ""});
    ASSERT_EQ(ConnectionTable[1].Mode, "0");
    EXPECT_TRUE(rig->groupLogDescriptions(1).isEmpty());

    accept({GroupLog, MailQueue});
    timerTick();
    EXPECT_EQ(rig->groupLogDescriptions(1), lostMessages);
    EXPECT_EQ(rig->queuedMailTitles(), lostMessages);
}
