// The pure rules of the link events: the poll-cycle barrier over the three
// link lists, the connection state's transitions, the reset of a lost
// link's PDUs, the dongle identity and the age of run-time stamps.

#include "service/RunTimeStamp.h"
#include "service/LinkEvents.h"
#include "service/PollCycle.h"
#include "device_link/uctlIPDongle.h"

#include "platform/Clock.h"
#include "tests/support/ClockSteps.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

using namespace corvantis;

namespace {

QStringList texts(std::initializer_list<int> controls)
{
    QStringList out;
    for (int c : controls)
        out << QString::number(c);
    return out;
}

} // namespace

TEST(PollCycleLists, TheLastReportReleasesEveryLinkInReportOrder)
{
    PollCycle cycle;
    EXPECT_EQ(cycle.lst_IPDongleDead().size(), 15);
    EXPECT_EQ(cycle.takeFreeControl(), 0);
    EXPECT_EQ(cycle.takeFreeControl(), 1);
    EXPECT_EQ(cycle.takeFreeControl(), 2);
    EXPECT_EQ(cycle.lst_IPDongleProcess(), texts({0, 1, 2}));

    PollCycleStep step = cycle.processCompleted(1);
    EXPECT_FALSE(step.stopReporter);
    EXPECT_TRUE(step.release.isEmpty());
    step = cycle.processCompleted(0);
    EXPECT_TRUE(step.release.isEmpty());
    EXPECT_EQ(cycle.lst_IPDongleAlive(), texts({1, 0}));

    step = cycle.processCompleted(2);
    EXPECT_FALSE(step.stopReporter);
    EXPECT_EQ(step.release, QList<int>({1, 0, 2}));
    EXPECT_EQ(cycle.lst_IPDongleProcess(), texts({1, 0, 2}));
    EXPECT_TRUE(cycle.lst_IPDongleAlive().isEmpty());
}

TEST(PollCycleLists, ReturningTheLastControlNotToReportEndsTheCycle)
{
    // Groups 01 and 02 disabled: group 03 is served by control 0, group 04 by 1.
    PollCycle cycle;
    ASSERT_EQ(cycle.takeFreeControl(), 0);
    ASSERT_EQ(cycle.takeFreeControl(), 1);
    EXPECT_TRUE(cycle.processCompleted(1).release.isEmpty());

    // Group 03 disabled while control 0's tick is armed: its link is halted
    // and will not report, so the links that waited for it go on now.
    EXPECT_EQ(cycle.returnControl(0), QList<int>({1}));
    EXPECT_EQ(cycle.lst_IPDongleDead().last(), "0");
    EXPECT_EQ(cycle.lst_IPDongleProcess(), texts({1}));
    EXPECT_TRUE(cycle.lst_IPDongleAlive().isEmpty());

    // A tick that was under way at the disable still reports: that link is
    // stopped, and no other is touched.
    const PollCycleStep step = cycle.processCompleted(0);
    EXPECT_TRUE(step.stopReporter);
    EXPECT_TRUE(step.release.isEmpty());
    EXPECT_FALSE(cycle.lst_IPDongleProcess().contains("0"));
    EXPECT_FALSE(cycle.lst_IPDongleAlive().contains("0"));

    // A control returned while others have yet to report ends nothing.
    const int next = cycle.takeFreeControl();
    EXPECT_TRUE(cycle.returnControl(1).isEmpty());
    EXPECT_EQ(cycle.lst_IPDongleProcess(), texts({next}));
}

TEST(PollCycleLists, ALinkThatHadReportedIsNeverReleasedOnceDisabled)
{
    PollCycle cycle;
    cycle.takeFreeControl();
    cycle.takeFreeControl();
    cycle.processCompleted(0);
    EXPECT_TRUE(cycle.returnControl(0).isEmpty());
    const PollCycleStep step = cycle.processCompleted(1);
    EXPECT_EQ(step.release, QList<int>({1}));
    EXPECT_EQ(cycle.lst_IPDongleDead().count("0"), 1);
}

TEST(PollCycleLists, FreeControlsAreHandedOutInListOrderUntilNoneIsLeft)
{
    PollCycle cycle;
    for (int c = 0; c < 15; ++c)
        ASSERT_EQ(cycle.takeFreeControl(), c);
    EXPECT_EQ(cycle.takeFreeControl(), -1);
    cycle.returnControl(7);
    cycle.returnControl(3);
    cycle.returnControl(3); // not in the cycle any more: nothing happens
    EXPECT_EQ(cycle.lst_IPDongleDead(), texts({7, 3}));
    EXPECT_EQ(cycle.takeFreeControl(), 7);
}

TEST(PollCycleLists, EveryControlStaysInExactlyOneListWhateverHappens)
{
    // Random start-ups, disables and reports, as links, the group mode
    // request and the cycle interleave them.
    QRandomGenerator random(19);
    PollCycle cycle;
    QSet<int> ticking; // links whose tick is running (taken or released, not yet reported)
    for (int round = 0; round < 5000; ++round) {
        switch (random.bounded(3)) {
        case 0: {
            const int c = cycle.takeFreeControl();
            if (c >= 0)
                ticking.insert(c);
            break;
        }
        case 1: {
            // A disable halts the link at once; a tick already under way
            // still reports (it is stopped then), an armed one never does.
            const int c = random.bounded(15);
            if (random.bounded(2) == 0)
                ticking.remove(c);
            for (int r : cycle.returnControl(c))
                ticking.insert(r);
            break;
        }
        default:
            if (!ticking.isEmpty()) {
                const QList<int> running = ticking.values();
                const int c = running.at(random.bounded(int(running.size())));
                ticking.remove(c);
                const PollCycleStep step = cycle.processCompleted(c);
                for (int r : step.release)
                    ticking.insert(r);
            }
        }
        QStringList all = cycle.lst_IPDongleDead() + cycle.lst_IPDongleProcess() + cycle.lst_IPDongleAlive();
        all.sort();
        QStringList expected;
        for (int c = 0; c < 15; ++c)
            expected << QString::number(c);
        expected.sort();
        ASSERT_EQ(all, expected) << "round " << round;
        // A link of the cycle that waits for release is never left without
        // a link of the cycle that is still to report, and every one of
        // those ticks, so its report will come.
        if (!cycle.lst_IPDongleAlive().isEmpty()) {
            ASSERT_FALSE(cycle.lst_IPDongleProcess().isEmpty()) << "round " << round;
        }
        for (const QString &pending : cycle.lst_IPDongleProcess())
            ASSERT_TRUE(ticking.contains(pending.toInt())) << "round " << round;
    }
}

TEST(LinkState, TransitionsOfTheConnectionState)
{
    struct Case {
        const char *state;
        qint32 status;
        LinkStateChange::Kind kind;
        const char *after;
    };
    const Case cases[] = {
        {"-", 1, LinkStateChange::FirstContact, "1"}, {"-", 0, LinkStateChange::None, "-"},
        {"-", 2, LinkStateChange::None, "-"},         {"1", 0, LinkStateChange::Disconnection, "0"},
        {"1", 1, LinkStateChange::None, "1"},         {"1", 2, LinkStateChange::None, "1"},
        {"0", 1, LinkStateChange::Reconnection, "1"}, {"0", 0, LinkStateChange::None, "0"},
        {"0", 2, LinkStateChange::None, "0"},         {"", 1, LinkStateChange::None, ""},
    };
    for (const Case &c : cases) {
        const LinkStateChange change = linkStateChange(QString::fromLatin1(c.state), c.status);
        EXPECT_EQ(change.kind, c.kind) << c.state << " " << c.status;
        EXPECT_EQ(change.LiveState, QString::fromLatin1(c.after)) << c.state << " " << c.status;
    }
    EXPECT_EQ(connectionMailText(LinkStateChange::Disconnection, "03"), "Disconnection - IP dongle group 03");
    EXPECT_EQ(connectionMailText(LinkStateChange::Reconnection, "12"), "Reconnection - IP dongle group 12");
}

TEST(LinkState, ALostLinksPDUGetsItsPlaceholdersOnceAndLosesItsStamps)
{
    PDURecord pdu;
    pdu.DeviceLevel = "01";
    pdu.PDUStatus = "1";
    pdu.CircuitAStatus = "1";
    pdu.CircuitALoading = "2.5";
    pdu.CircuitAThreshold = "10";
    pdu.CircuitBStatus = "0"; // already the placeholder
    pdu.CircuitBLoading = "---";
    pdu.CircuitBThreshold = "---";
    pdu.CircuitCStatus = "0";
    pdu.TempStatus = "1";
    pdu.TempLoading = "24.0";
    pdu.TempThreshold = "40";
    pdu.HumidityLoading = "---";
    pdu.HumidityThreshold = "---";
    pdu.isAlive = "1";
    pdu.CriticalEvent = "0";
    pdu.ControlTime = "2026/01/01 00:00:00";
    pdu.Name = "kept";
    for (int i = PDURecord::StoredFieldCount; i < PDURecord::FieldCount; ++i)
        pdu.field(i) = QStringLiteral("stamp");

    const QStringList changed = resetLostLinkPDU(pdu).names();
    EXPECT_EQ(changed,
              QStringList({"PDUStatus", "CircuitAStatus", "CircuitALoading", "CircuitAThreshold", "TempStatus",
                           "TempLoading", "TempThreshold", "isAlive", "ControlTime"}));
    EXPECT_EQ(pdu.PDUStatus, "0");
    EXPECT_EQ(pdu.CircuitALoading, "---");
    EXPECT_EQ(pdu.TempStatus, "-");
    EXPECT_EQ(pdu.TempLoading, "----");
    EXPECT_EQ(pdu.isAlive, "-");
    EXPECT_EQ(pdu.ControlTime, "");
    EXPECT_EQ(pdu.Name, "kept");
    for (int i = PDURecord::StoredFieldCount; i < PDURecord::FieldCount; ++i)
        EXPECT_EQ(pdu.field(i), QString()) << PDURecord::Fields[i].name;

    EXPECT_TRUE(resetLostLinkPDU(pdu).isEmpty());
}

TEST(DongleIdentity, OnlyChangedColumnsInTheirOrder)
{
    DongleIdentity identity{{
        {"PDUGroup", "03"},
        {"Name", "Dongle"},
        {"Password", "ABCDEF"},
        {"Location", "Room"},
        {"DHCP", "0"},
        {"DeviceIPAddress", "10.0.0.2"},
        {"Subnet", "255.0.0.0"},
        {"Gateway", "10.0.0.1"},
        {"Port", "4000"},
        {"IPDongleID", "SN1"},
        {"MACAddress", "00:1A:2B:3C:4D:5E"},
        {"FirmwareVersion", "1.02"},
    }};
    IPDongleRecord dongle;
    EXPECT_EQ(takeDongleIdentity(dongle, identity).names().size(), 12);
    EXPECT_EQ(dongle.MACAddress, "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(dongle.IPDongleID, "SN1");
    EXPECT_TRUE(takeDongleIdentity(dongle, identity).isEmpty());

    identity[11].value = "1.03";
    identity[1].value = "dongle"; // case counts
    EXPECT_EQ(takeDongleIdentity(dongle, identity).names(), QStringList({"Name", "FirmwareVersion"}));
    EXPECT_EQ(dongle.FirmwareVersion, "1.03");
}

// A dongle holds a location of up to 48 characters, its column 16: the row
// takes the first 16 rather than failing as a whole, and the same location
// reported again changes nothing.
TEST(DongleIdentity, ALongerLocationIsStoredAsItsStart)
{
    IPDongleProperties reported;
    const QString location = QStringLiteral("Building 4, hall 2, row 7, rack 12, top shelf left");
    reported.IPDongleLocation = location.left(48);
    reported.IPDongleDeviceName = QStringLiteral("Dongle");
    IPDongleRecord dongle;
    EXPECT_TRUE(
        takeDongleIdentity(dongle, dongleIdentityOf(reported, QStringLiteral("03"))).names().contains("Location"));
    EXPECT_EQ(dongle.Location, location.left(16));
    EXPECT_EQ(dongle.Name, QStringLiteral("Dongle"));
    EXPECT_TRUE(takeDongleIdentity(dongle, dongleIdentityOf(reported, QStringLiteral("03"))).isEmpty());
}

TEST(LinkState, TheDisconnectionMailIsRepeatedOnlyAfterTheInterval)
{
    platform::ManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(23, 50)));
    const QString sent = runTimeStamp(clock);
    const std::optional<qint64> thirty = 30;
    clock.advanceSecs(600);
    EXPECT_FALSE(disconnectionMailDue(sent, thirty, clock));
    clock.advanceSecs(1200); // 1800 s: not more than the interval yet
    EXPECT_FALSE(disconnectionMailDue(sent, thirty, clock));
    clock.advanceSecs(1); // past midnight, 1801 s
    EXPECT_TRUE(disconnectionMailDue(sent, thirty, clock));

    EXPECT_FALSE(disconnectionMailDue(QString(), thirty, clock));
    EXPECT_FALSE(disconnectionMailDue(sent, std::nullopt, clock));
    EXPECT_TRUE(disconnectionMailDue(sent, 0, clock));
    // Above 546 minutes the interval still counts in full.
    EXPECT_FALSE(disconnectionMailDue(sent, 600, clock));
}

TEST(LinkState, TheDisconnectionMailRepeatWaitsTheIntervalWhateverTheWallClockDoes)
{
    for (const auto &step : testsupport::clockSteps()) {
        SCOPED_TRACE(step.name);
        platform::ManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
        const QString sent = runTimeStamp(clock);
        const std::optional<qint64> thirty = 30;
        clock.advanceSecs(600);
        testsupport::stepWallClock(clock, step);
        clock.advanceSecs(1200); // 1800 s since the mail
        EXPECT_FALSE(disconnectionMailDue(sent, thirty, clock));
        clock.advanceSecs(1);
        EXPECT_TRUE(disconnectionMailDue(sent, thirty, clock));
    }
}
