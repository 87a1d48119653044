// The plain status evaluation over reply bytes: decoding, state codes,
// changed columns, log rows, outlets, replacement, reconnection, the critical
// event and the circuit alarm mail gate on a settable clock.

#include "tests/service/StatusReplies.h"
#include "tests/support/ClockSteps.h"

#include "device_link/mPDUCmd.h"
#include "platform/Clock.h"
#include "platform/TextFormats.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace corvantis;
using namespace statustest;
using corvantis::testsupport::clockSteps;
using corvantis::testsupport::stepWallClock;

namespace {

// Both constants are zero-based, while keys and texts count from one: group index 2 is "03" in the
// mail texts and level index 1 is "02". The sink's records use the indexes, so "log 5 2 1 0 0"
// carries group 2 and level 1.
constexpr qint16 G = 2; // group key "03"
constexpr int P = 1; // level "02"

// The evaluated state lives in the global tables IPDongleTable and SettingsCache, not in the
// fixture. A test that loops over cases must therefore call setUpGroup again for each one, and
// restartClock as well if it uses evaluateAt. m_readings is reset by neither, so a value set in
// one case is still there in the next.
class StatusEvaluation : public ::testing::Test {
protected:
    void SetUp() override { setUpGroup(G, "03"); }
    void TearDown() override { resetTables(); }

    PDURecord &pdu() { return IPDongleTable[G].PDUs[P]; }

    // The sink is emptied first, so every expectation after a call sees the records of that one
    // evaluation and nothing of earlier ones. In these tests the result is true when the reply
    // brings a PDUID other than the stored one, and false when the PDUID is unchanged or the reply
    // is refused.
    bool evaluate(const QString &reply)
    {
        m_sink.clear();
        return EvaluatePDUStatus(reply, G, m_clock, m_sink);
    }
    bool evaluate() { return evaluate(statusReply(m_readings, P)); }

    // Evaluates the readings once this many seconds have passed since the
    // clock started, whatever its wall reading was set to meanwhile.
    void evaluateAt(int seconds)
    {
        // Only the difference is advanced, so the argument is an absolute time: evaluateAt(20) and
        // then evaluateAt(30) advances 20 s and then 10 s. Calling it twice with the same second
        // advances nothing and evaluates again at the same instant.
        const qint64 passedMs = m_clock.elapsedMs();
        // A failed ASSERT leaves only this helper, not the test that called it: the evaluation is
        // skipped, the sink keeps the records of the previous one, and the test goes on.
        ASSERT_GE(seconds * 1000LL, passedMs) << "time only goes on; restartClock() for a new case";
        m_clock.advanceMs(seconds * 1000LL - passedMs);
        evaluate();
    }
    // The whole clock object is replaced because elapsed time has to return to zero too. Setting
    // the wall reading back would leave elapsedMs where it was.
    void restartClock() { m_clock = platform::ManualClock(m_start); }

    // Must stay declared ahead of m_clock, whose initializer reads it; members are initialized in
    // the order of declaration.
    const QDateTime m_start = QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0));
    platform::ManualClock m_clock{m_start};
    SimulatedPDUReadings m_readings;
    RecordingSink m_sink;
};

TEST_F(StatusEvaluation, FirstReplyAtEmptyLevelStoresEveryReadingAndTheOutlets)
{
    m_readings.outletCount = 3;
    // 0x5 is binary 101, so of the three outlets the first and third are on and the second is off.
    m_readings.outletStates = 0x5;
    EXPECT_TRUE(evaluate());

    // The comparison covers order as well as content, and the same list joined with commas is the
    // text of the sink's record. A column that is not listed, such as TempEnable, must not be
    // reported as changed.
    const QStringList expected{"PDUID",
                               "DeviceLevel",
                               "PDUStatus",
                               "CircuitAStatus",
                               "CircuitAMax",
                               "CircuitALoading",
                               "CircuitAThreshold",
                               "CircuitBStatus",
                               "CircuitBMax",
                               "CircuitBLoading",
                               "CircuitBThreshold",
                               "MTSNum",
                               "TempStatus",
                               "TempLoading",
                               "HumidityLoading",
                               "TempThreshold",
                               "HumidityThreshold",
                               "isAlive",
                               "LinkageCheck"};
    EXPECT_EQ(m_sink.pduColumns, expected);
    // The PDU row has to be the first thing the sink receives, ahead of the outlet rows.
    EXPECT_EQ(m_sink.calls.first(), "pdu 2 1 " + expected.join(','));
    EXPECT_EQ(pdu().PDUID, "PDU00001");
    EXPECT_EQ(pdu().DeviceLevel, "02");
    EXPECT_EQ(pdu().CircuitALoading, "050");
    EXPECT_EQ(pdu().CircuitBLoading, "040");
    EXPECT_EQ(pdu().CircuitAThreshold, "160");
    EXPECT_EQ(pdu().CircuitAMax, "100");
    EXPECT_EQ(pdu().CircuitBMax, "090");
    EXPECT_EQ(pdu().MTSNum, "3");
    EXPECT_EQ(pdu().PDUStatus, "1");
    EXPECT_EQ(pdu().CircuitAStatus, "1");
    EXPECT_EQ(pdu().TempStatus, "-");
    EXPECT_EQ(pdu().isAlive, "1");
    EXPECT_EQ(pdu().LinkageCheck, "1");
    // No replacement at an empty level: nothing is deleted, no row logged.
    EXPECT_FALSE(m_sink.calls.join('\n').contains("delete"));
    EXPECT_TRUE(m_sink.logs.isEmpty());
    // The sink gets one entry per handled outlet, here three, each with the columns that changed
    // for that outlet.
    ASSERT_EQ(m_sink.outletColumns.size(), 3);
    for (const QStringList &columns : m_sink.outletColumns)
        EXPECT_EQ(columns, QStringList({"OutletID", "OutletStatus"}));
    EXPECT_EQ(pdu().Outlets[0].OutletStatus, "1");
    EXPECT_EQ(pdu().Outlets[1].OutletStatus, "0");
    EXPECT_EQ(pdu().Outlets[2].OutletStatus, "1");
    EXPECT_EQ(pdu().Outlets[2].OutletID, "03");
    // Outlets past the reply's count are left untouched, so the fourth entry stays empty.
    EXPECT_TRUE(pdu().Outlets[3].OutletID.isEmpty());
}

TEST_F(StatusEvaluation, SameReplyAgainChangesNothing)
{
    m_readings.circuitALoading = "170"; // in alarm: the stamp is in memory only
    evaluate();
    // Five seconds is well within the 30 s wait, so the standing alarm cannot bring a mail into
    // this check.
    m_clock.advanceSecs(5);
    EXPECT_FALSE(evaluate());
    EXPECT_TRUE(m_sink.pduColumns.isEmpty());
    // Outlets are passed to the sink even when nothing changed: the default count of 8 gives eight
    // entries, each with an empty column list.
    ASSERT_EQ(m_sink.outletColumns.size(), 8);
    for (const QStringList &columns : m_sink.outletColumns)
        EXPECT_TRUE(columns.isEmpty());
    EXPECT_TRUE(m_sink.logs.isEmpty());
    EXPECT_TRUE(m_sink.mails.isEmpty());
}

// Every combination of the four evaluated flag bits, with and without the
// four bits that mean nothing.
TEST_F(StatusEvaluation, CircuitFlagsGiveTheStateCodesAndAlarmRows)
{
    // The high half of the byte carries the four evaluated bits: 0x80 and 0x40 for circuits A and
    // B connected, 0x20 and 0x10 for their alarms. For example 0xB0 is A connected with both alarm
    // bits set, which gives PDUStatus "4", circuit A "2", circuit B "0" and a log row for A alone.
    for (int high = 0; high < 16; ++high) {
        for (const int low : {0x0, 0xF}) {
            const quint8 flags = quint8(high << 4 | low);
            SCOPED_TRACE(flags);
            // Alarm rows are written only when an alarm starts, so each combination needs a table
            // without a previous alarm. Without this, a circuit already in alarm from the previous
            // flags would log no row.
            setUpGroup(G, "03");
            m_readings.circuitFlags = flags;
            evaluate();
            const bool aConnected = flags & 0x80, bConnected = flags & 0x40;
            const bool aAlarm = flags & 0x20, bAlarm = flags & 0x10;
            // The PDU's code looks at the alarm bits alone, whereas a circuit's own code puts a
            // missing connection before its alarm.
            const char *pduStatus = aAlarm && bAlarm ? "4" : aAlarm ? "2" : bAlarm ? "3" : "1";
            EXPECT_EQ(pdu().PDUStatus, pduStatus);
            EXPECT_EQ(pdu().CircuitAStatus, !aConnected ? "0" : aAlarm ? "2" : "1");
            EXPECT_EQ(pdu().CircuitBStatus, !bConnected ? "0" : bAlarm ? "2" : "1");
            // A row needs both the connection and the alarm bit. The last number of the row tells
            // the circuits apart, 0 for A and 1 for B.
            QStringList rows;
            if (aConnected && aAlarm)
                rows << "log 5 2 1 0 0";
            if (bConnected && bAlarm)
                rows << "log 5 2 1 0 1";
            EXPECT_EQ(m_sink.calls.filter("log"), rows);
        }
    }
}

TEST_F(StatusEvaluation, CircuitAlarmRowOnlyWhenTheAlarmStarts)
{
    m_readings.circuitALoading = "160"; // at the alarm current: the PDU flags it
    evaluate();
    EXPECT_EQ(m_sink.calls.filter("log"), QStringList({"log 5 2 1 0 0"}));
    evaluate();
    EXPECT_TRUE(m_sink.logs.isEmpty());
    m_readings.circuitALoading = "159";
    evaluate();
    // The end of an alarm changes the status columns but writes no log row.
    EXPECT_TRUE(m_sink.logs.isEmpty());
    EXPECT_EQ(pdu().CircuitAStatus, "1");
    // Going from 160 to 159 crosses the threshold of 160, so PDUStatus and CircuitAStatus both
    // fall from "2" to "1" and the loading changes with them. Columns that kept their value are
    // absent.
    EXPECT_EQ(m_sink.pduColumns, QStringList({"PDUStatus", "CircuitAStatus", "CircuitALoading"}));
}

TEST_F(StatusEvaluation, OutletStateWords)
{
    struct Case {
        quint8 count;
        quint32 word;
        const char *states; // outlets 1 to count
    };
    // The lowest bit of the word is outlet 1. With 8 outlets 0x105 gives 1 and 3, and its bit 8 is
    // ignored; with 16 outlets the same bit turns on outlet 9. In 0x00800001 the bits 0 and 23 are
    // outlets 1 and 24.
    const Case cases[] = {
        {8, 0x00000105, "10100000"},
        {8, 0xFFFFFF00, "00000000"},
        {16, 0x00000105, "1010000010000000"},
        {16, 0x0000FFFF, "1111111111111111"},
        {24, 0x00800001, "100000000000000000000001"},
        {24, 0xFF5A0F81, "100000011111000001011010"}, // byte 59 is never read
        {24, 0x00FFFFFF, "111111111111111111111111"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.states);
        setUpGroup(G, "03");
        m_readings.outletCount = c.count;
        m_readings.outletStates = c.word;
        evaluate();
        QString states;
        for (int o = 0; o < c.count; ++o) {
            states += pdu().Outlets[o].OutletStatus;
            EXPECT_EQ(pdu().Outlets[o].OutletID, QString("%1").arg(o + 1, 2, 10, QChar('0')));
        }
        EXPECT_EQ(states, c.states);
        // The table entry is larger than the reported count in some cases, and the remaining
        // entries must not receive a state even when the word has higher bits set.
        for (int o = c.count; o < OutletCount; ++o)
            EXPECT_TRUE(pdu().Outlets[o].OutletStatus.isEmpty());
        EXPECT_EQ(m_sink.outletColumns.size(), c.count);
    }
}

TEST_F(StatusEvaluation, OutletCountFromTheModelOrTheReplyAndAtMost24)
{
    struct Case {
        const char *model;
        const char *total;
        quint8 mts;
        int handled;
    };
    // With no model known the reply's own count is used, so 12 wins over a stored total of "16".
    // With a model the stored total is used, so "16" wins over 8 and the unreadable "x" gives 0.
    // Either source is cut to 24, as with "30" and 40.
    const Case cases[] = {{"", "", 8, 8},     {"", "16", 12, 12},   {"M-1", "16", 8, 16},
                          {"M-1", "x", 8, 0}, {"M-1", "30", 8, 24}, {"", "", 40, 24}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handled);
        setUpGroup(G, "03");
        pdu().PDUID = "PDU00001"; // no replacement, so the model stays
        pdu().ModelNumber = c.model;
        pdu().TotalOutletNum = c.total;
        m_readings.outletCount = c.mts;
        evaluate();
        EXPECT_EQ(m_sink.outletColumns.size(), c.handled);
    }
}

TEST_F(StatusEvaluation, DashesAndDamagedFields)
{
    m_readings.circuitALoading = "---";
    m_readings.circuitBThreshold = "---";
    m_readings.outletCount = 16;
    // 0x1FF turns on outlets 1 to 9, so the state spans two bytes and damage to the lower one can
    // be told apart from the upper one.
    m_readings.outletStates = 0x1FF;
    QString reply = statusReply(m_readings, P);
    // A control character inside a text is dropped, blanks around it trimmed.
    reply = withElement(reply, 31, "<20>");
    // With its first letter turned into a blank and its third into a control character, PDU00001
    // comes out as D00001.
    reply = withElement(reply, 33, "<01>");
    // Damaged elements: the digits of a flag or state byte cannot be read.
    reply = withElement(reply, 57, "<Fg>");
    // One bad digit voids the whole byte, which then counts as zero. Had the F of the damaged flag
    // byte been used, both circuits would be connected and in alarm; instead both read "0" and the
    // PDU "1". The damaged state byte likewise turns outlets 1 to 8 off, while outlet 9 is in the
    // next byte and stays on.
    reply = withElement(reply, 62, "<0Z>");
    evaluate(reply);
    EXPECT_EQ(pdu().CircuitALoading, "---");
    EXPECT_EQ(pdu().CircuitBThreshold, "---");
    EXPECT_EQ(pdu().PDUID, "D00001");
    EXPECT_EQ(pdu().PDUStatus, "1");
    EXPECT_EQ(pdu().CircuitAStatus, "0");
    EXPECT_EQ(pdu().CircuitBStatus, "0");
    EXPECT_EQ(pdu().Outlets[0].OutletStatus, "0");
    EXPECT_EQ(pdu().Outlets[8].OutletStatus, "1");
}

TEST_F(StatusEvaluation, ReplyWithoutPDUIndexOrGroupChangesNothing)
{
    const QString good = statusReply(m_readings, P);
    // The three replies put a letter, the number 16 and a leading blank where the PDU's index is
    // read. An element is four characters long, so replace(16, 4, ...) swaps exactly one. All
    // three are refused before anything reaches the sink.
    for (const QString &reply : {withElement(good, 4, "<41>"), withElement(good, 3, "<31>").replace(16, 4, "<36>"),
                                 withElement(good, 3, "<20>")}) {
        SCOPED_TRACE(reply.left(24).toStdString());
        m_sink.clear();
        EXPECT_FALSE(EvaluatePDUStatus(reply, G, m_clock, m_sink));
        EXPECT_TRUE(m_sink.calls.isEmpty());
    }
    // The reply itself is good here, so the group index alone causes the refusal.
    EXPECT_FALSE(EvaluatePDUStatus(good, 15, m_clock, m_sink));
    EXPECT_FALSE(EvaluatePDUStatus(good, -1, m_clock, m_sink));
    EXPECT_TRUE(m_sink.calls.isEmpty());
    // Every level of the group is checked, not just P, because a misread index could have stored
    // the PDU at another level.
    for (const PDURecord &record : IPDongleTable[G].PDUs)
        EXPECT_TRUE(record.PDUID.isEmpty());
}

TEST_F(StatusEvaluation, ReplacedPDULosesItsOutletsAndModel)
{
    // A different PDUID means a replacement whatever the stored alive state is: "-", "0" and "1"
    // must all give the same result.
    for (const char *alive : {"-", "0", "1"}) {
        SCOPED_TRACE(alive);
        setUpGroup(G, "03");
        pdu().PDUID = "OLD00001";
        pdu().DeviceLevel = "02";
        pdu().isAlive = alive;
        pdu().ModelNumber = "M-24";
        pdu().TotalOutletNum = "24";
        // Every outlet entry is filled, including those past the new PDU's eight, so that anything
        // left over from the old PDU would show.
        for (OutletRecord &outlet : pdu().Outlets) {
            outlet.OutletID = "xx";
            outlet.OutletName = "old name";
        }
        m_readings.outletCount = 8;
        EXPECT_TRUE(evaluate());
        EXPECT_TRUE(m_sink.calls.contains("delete 2 1"));
        EXPECT_TRUE(pdu().ModelNumber.isEmpty());
        // Eight entries show that the old model and total are dropped before the outlets are
        // counted. With "M-24" still stored the total of "24" would have been used.
        EXPECT_EQ(m_sink.outletColumns.size(), 8);
        EXPECT_EQ(pdu().Outlets[0].OutletID, "01");
        EXPECT_TRUE(pdu().Outlets[0].OutletName.isEmpty());
        EXPECT_TRUE(pdu().Outlets[8].OutletID.isEmpty());
        // A PDU of known model was replaced: the critical event is raised.
        EXPECT_EQ(pdu().CriticalEvent, "1");
        EXPECT_EQ(pdu().ControlTime, "2026/03/04 10:00:00");
        EXPECT_TRUE(m_sink.pduColumns.contains("CriticalEvent"));
        EXPECT_TRUE(m_sink.pduColumns.contains("ControlTime"));
    }
}

TEST_F(StatusEvaluation, ReplacementWithoutKnownModelRaisesNoEvent)
{
    pdu().PDUID = "OLD00001";
    pdu().isAlive = "1";
    // ModelNumber stays empty in this test, which is the only condition for the event that is
    // missing. The outlets are still deleted, but the event stays at "0" and no ControlTime is
    // written.
    pdu().CriticalEvent = "0";
    EXPECT_TRUE(evaluate());
    EXPECT_TRUE(m_sink.calls.contains("delete 2 1"));
    EXPECT_EQ(pdu().CriticalEvent, "0");
    EXPECT_TRUE(pdu().ControlTime.isEmpty());
}

TEST_F(StatusEvaluation, CriticalEventIsLoweredAfterTenSeconds)
{
    // This first reading stores the PDU, so the later column lists can show nothing but the change
    // of the event itself.
    evaluate();
    pdu().CriticalEvent = "1";
    pdu().ControlTime = "2026/03/04 10:00:00";
    // The hold ends only after more than ten seconds: at 10 s the event still stands, at 11 s it
    // is lowered and its time emptied in the same evaluation.
    evaluateAt(10);
    EXPECT_EQ(pdu().CriticalEvent, "1");
    EXPECT_TRUE(m_sink.pduColumns.isEmpty());
    evaluateAt(11);
    EXPECT_EQ(pdu().CriticalEvent, "0");
    EXPECT_TRUE(pdu().ControlTime.isEmpty());
    EXPECT_EQ(m_sink.pduColumns, QStringList({"CriticalEvent", "ControlTime"}));
}

TEST_F(StatusEvaluation, Reconnection)
{
    struct Case {
        const char *mailSwitch;
        const char *lostMail;
        bool mailed;
    };
    // The reconnection mail needs both the mail switch on and an earlier mail about the loss. A
    // PDU whose loss was never mailed comes back without a mail.
    const Case cases[] = {{"1", "2026/03/04 09:00:00", true}, {"1", "", false}, {"0", "2026/03/04 09:00:00", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mailSwitch + std::string(" ") + c.lostMail);
        setUpGroup(G, "03");
        SettingsCache.SMTPConfiguration.Enable = c.mailSwitch;
        pdu().PDUID = "PDU00001";
        pdu().DeviceLevel = "02";
        pdu().isAlive = "0";
        pdu().FirstMissTime = "2026/03/04 09:00:00";
        pdu().LostMailTime = c.lostMail;
        // The PDUID is unchanged, so the result is false although the PDU has just come back. The
        // log row is the first record and appears in all three cases, whether a mail goes out or
        // not.
        EXPECT_FALSE(evaluate());
        EXPECT_EQ(m_sink.calls.first(), "log 7 2 1 0 ");
        EXPECT_EQ(m_sink.mails,
                  c.mailed ? QStringList{"Reconnection - IP dongle group 03 - PDU Level 02"} : QStringList{});
        // Both loss stamps are emptied even when no mail was sent, so the next loss starts from
        // nothing.
        EXPECT_TRUE(pdu().LostMailTime.isEmpty());
        EXPECT_TRUE(pdu().FirstMissTime.isEmpty());
        EXPECT_EQ(pdu().isAlive, "1");
        EXPECT_FALSE(m_sink.calls.join('\n').contains("delete"));
    }
}

TEST_F(StatusEvaluation, PlainReplyEmptiesTheSensorFields)
{
    PDURecord &record = pdu();
    record.PDUID = "PDU00001";
    // "0" stands for a model without the sensor, which is why TempEnable falls from "1" to "0"
    // below.
    record.HumidityStatus = "0";
    record.TempEnable = "1";
    record.TempStatus = "2";
    record.TempLoading = "0300";
    record.HumidityLoading = "---";
    record.TempThreshold = "0280";
    // Already holds the "-" that a plain reply gives, so this column must not be reported, while
    // HumidityLoading goes from "---" to "-" and must be.
    record.HumidityThreshold = "-";
    for (QString *stamp :
         {&record.TempAlarmTime, &record.TempMailTime, &record.HumidityAlarmTime, &record.HumidityMailTime,
          &record.SpareStamp1, &record.SpareStamp2, &record.SensorLostTime, &record.SensorLostMailTime})
        *stamp = "2026/03/04 09:00:00";
    evaluate();
    // The sensor columns have to follow each other directly, so five are taken from TempEnable on
    // and compared as one run.
    const QStringList sensorColumns = m_sink.pduColumns.mid(m_sink.pduColumns.indexOf("TempEnable"), 5);
    EXPECT_EQ(sensorColumns,
              QStringList({"TempEnable", "TempStatus", "TempLoading", "HumidityLoading", "TempThreshold"}));
    EXPECT_FALSE(m_sink.pduColumns.contains("HumidityThreshold"));
    EXPECT_EQ(record.TempEnable, "0");
    EXPECT_EQ(record.TempStatus, "-");
    EXPECT_EQ(record.TempLoading, "-");
    EXPECT_TRUE(record.TempAlarmTime.isEmpty());
    EXPECT_TRUE(record.SpareStamp1.isEmpty());
    EXPECT_TRUE(record.SensorLostMailTime.isEmpty());
    EXPECT_TRUE(m_sink.logs.isEmpty());
    EXPECT_TRUE(m_sink.mails.isEmpty());

    // A model with the sensor keeps its enable switch.
    record.HumidityStatus = "1";
    record.TempEnable = "1";
    evaluate();
    EXPECT_EQ(record.TempEnable, "1");
}

// ---- Circuit alarm mails ----

const QString kAlarmA = "Amp. alarm - IP dongle group 03 - PDU Level 02 - Circuit A";
const QString kNormalA = "Amp. normal - IP dongle group 03 - PDU Level 02 - Circuit A";
const QString kAlarmB = "Amp. alarm - IP dongle group 03 - PDU Level 02 - Circuit B";
const QString kNormalB = "Amp. normal - IP dongle group 03 - PDU Level 02 - Circuit B";

TEST_F(StatusEvaluation, CircuitAlarmMailAfterThirtySecondsAndNormalAtItsEnd)
{
    evaluate(); // a first, quiet reading stores the PDU
    m_readings.circuitALoading = "175";
    QStringList mailed;
    // The stamp is set at 0, and the mail needs more than 30 s, so the reading at 30 sends none
    // and the one at 40 sends the first. At 60 the repeat interval has not passed.
    for (int s : {0, 20, 30, 40, 60}) {
        evaluateAt(s);
        mailed << QString::number(s) + ":" + m_sink.mails.join('|');
    }
    EXPECT_EQ(mailed, QStringList({"0:", "20:", "30:", "40:" + kAlarmA, "60:"}));
    m_readings.circuitALoading = "100";
    // 100 is below the threshold of 160, so the alarm ends here. Its normal mail goes out once,
    // and because both stamps are emptied the reading at 80 has nothing left to report.
    evaluateAt(70);
    EXPECT_EQ(m_sink.mails, QStringList({kNormalA}));
    EXPECT_TRUE(pdu().CircuitAAlarmTime.isEmpty());
    EXPECT_TRUE(pdu().CircuitAMailTime.isEmpty());
    evaluateAt(80);
    EXPECT_TRUE(m_sink.mails.isEmpty());
}

TEST_F(StatusEvaluation, ShortCircuitAlarmEndsWithoutMail)
{
    m_readings.circuitBLoading = "175";
    evaluateAt(0);
    EXPECT_FALSE(pdu().CircuitBAlarmTime.isEmpty());
    m_readings.circuitBLoading = "100";
    // The alarm lasted 20 s, too short for either mail, but its stamp is still emptied. The second
    // alarm is therefore timed from 30 and not from 0.
    evaluateAt(20);
    EXPECT_TRUE(m_sink.mails.isEmpty());
    EXPECT_TRUE(pdu().CircuitBAlarmTime.isEmpty());
    // Pending for more than 30 s but never mailed: the end is still mailed.
    m_readings.circuitBLoading = "175";
    evaluateAt(30);
    m_readings.circuitBLoading = "100";
    // 61 - 30 is 31 s, just past the wait. No reading fell between the start and the end, so no
    // alarm mail could go out.
    evaluateAt(61);
    EXPECT_EQ(m_sink.mails, QStringList({kNormalB}));
}

TEST_F(StatusEvaluation, CircuitAlarmMailRepeatsAfterTheInterval)
{
    // The interval is in minutes, so "2" is 120 s. Both circuits are in alarm and stamped
    // together, which is why each due reading counts two mails.
    SettingsCache.SMTPConfiguration.Interval = "2";
    m_readings.circuitALoading = "175";
    m_readings.circuitBLoading = "175";
    QStringList mailed;
    for (int s : {0, 31, 100, 151, 152, 272, 273}) {
        evaluateAt(s);
        mailed << QString::number(s) + ":" + QString::number(m_sink.mails.size());
    }
    // 31 the first mail, 152 more than two minutes later, 273 again (at 272
    // the last mail is exactly two minutes old).
    EXPECT_EQ(mailed, QStringList({"0:0", "31:2", "100:0", "151:0", "152:2", "272:0", "273:2"}));
    // A second evaluation at the same instant as the last mail sends nothing.
    evaluateAt(273);
    EXPECT_EQ(m_sink.calls.filter("mail"), QStringList());
}

TEST_F(StatusEvaluation, CircuitAlarmMailOrderAThenB)
{
    m_readings.circuitALoading = "175";
    m_readings.circuitBLoading = "175";
    evaluateAt(0);
    evaluateAt(31);
    // When both circuits are due in the same evaluation, A is mailed ahead of B.
    EXPECT_EQ(m_sink.mails, QStringList({kAlarmA, kAlarmB}));
}

TEST_F(StatusEvaluation, IntervalThatIsNoNumberNeverRepeats)
{
    // An empty text, a word, a negative number and a fraction all count as no interval. The first
    // mail does not depend on it and still goes out at 31 s.
    for (const char *interval : {"", "x", "-5", "1.5"}) {
        SCOPED_TRACE(interval);
        setUpGroup(G, "03");
        // The previous case left the clock at 100000 s, so evaluateAt(0) would fail its check
        // without a restart.
        restartClock();
        SettingsCache.SMTPConfiguration.Interval = interval;
        m_readings.circuitALoading = "175";
        evaluateAt(0);
        evaluateAt(31);
        EXPECT_EQ(m_sink.mails, QStringList({kAlarmA}));
        evaluateAt(100000);
        EXPECT_TRUE(m_sink.mails.isEmpty());
        EXPECT_EQ(pdu().CircuitAStatus, "2"); // the rest of the evaluation went on
        EXPECT_EQ(pdu().isAlive, "1");
    }
}

TEST_F(StatusEvaluation, IntervalZeroRepeatsAtEveryLaterReading)
{
    SettingsCache.SMTPConfiguration.Interval = "0";
    m_readings.circuitALoading = "175";
    evaluateAt(0);
    evaluateAt(31);
    // A repeat needs more time than the interval, even when that is zero. A second reading at 31 s
    // is no time after the mail and sends nothing; one second later is enough.
    evaluateAt(31);
    EXPECT_TRUE(m_sink.mails.isEmpty());
    evaluateAt(32);
    EXPECT_EQ(m_sink.mails, QStringList({kAlarmA}));
}

TEST_F(StatusEvaluation, MailSwitchOffEmptiesCircuitStampsAndStartsOver)
{
    m_readings.circuitALoading = "175";
    evaluateAt(0);
    evaluateAt(31);
    EXPECT_EQ(m_sink.mails.size(), 1);
    SettingsCache.SMTPConfiguration.Enable = "0";
    // With the switch off a reading empties both stamps while the alarm still stands, and sends no
    // mail.
    evaluateAt(40);
    EXPECT_TRUE(pdu().CircuitAAlarmTime.isEmpty());
    EXPECT_TRUE(pdu().CircuitAMailTime.isEmpty());
    EXPECT_TRUE(m_sink.mails.isEmpty());
    SettingsCache.SMTPConfiguration.Enable = "1";
    evaluateAt(50); // stamped afresh
    evaluateAt(80);
    EXPECT_TRUE(m_sink.mails.isEmpty());
    // 81 - 50 is 31 s. The mail counts as a first one: only 50 s have passed since the mail at 31
    // s, far less than the repeat interval, so the old mail stamp plays no part.
    evaluateAt(81);
    EXPECT_EQ(m_sink.mails, QStringList({kAlarmA}));
    // Off while the alarm ends: no normal mail, ever.
    SettingsCache.SMTPConfiguration.Enable = "0";
    m_readings.circuitALoading = "100";
    // The alarm ends while no stamp is kept, so the reading at 100 finds no alarm to close.
    evaluateAt(90);
    SettingsCache.SMTPConfiguration.Enable = "1";
    evaluateAt(100);
    EXPECT_TRUE(m_sink.mails.isEmpty());
}

TEST_F(StatusEvaluation, AlarmBitOfUnconnectedCircuitIsNoCircuitAlarm)
{
    m_readings.circuitAConnected = false;
    m_readings.circuitALoading = "175";
    evaluateAt(0);
    evaluateAt(100);
    // The PDU's status follows the alarm bit alone and reads "2", while the unconnected circuit
    // reads "0". No stamp is set for it, so no mail follows even after 100 s.
    EXPECT_EQ(pdu().PDUStatus, "2");
    EXPECT_EQ(pdu().CircuitAStatus, "0");
    EXPECT_TRUE(m_sink.mails.isEmpty());
    EXPECT_TRUE(pdu().CircuitAAlarmTime.isEmpty());
}

TEST_F(StatusEvaluation, StampsMeasureElapsedTimeAcrossAClockChange)
{
    // The local clock goes back an hour at 03:00 in central Europe: 31 s
    // after 02:59:50 summer time it reads 02:00:21.
    const QDateTime before =
        QDateTime(QDate(2026, 10, 25), QTime(0, 59, 50), Qt::UTC).toTimeZone(QTimeZone("Europe/Berlin"));
    // Stops the test early if the time zone data does not give the summer time reading that the
    // rest relies on.
    ASSERT_EQ(before.time(), QTime(2, 59, 50));
    m_clock.setNow(before);
    m_readings.circuitALoading = "175";
    evaluate();
    m_clock.advanceSecs(31);
    evaluate();
    EXPECT_EQ(m_clock.now().time(), QTime(2, 0, 21));
    // By local readings the second reply comes almost an hour before the first, 02:00:21 against
    // 02:59:50. The mail goes out because 31 s have really passed.
    EXPECT_EQ(m_sink.mails, QStringList({kAlarmA}));
}

// A step of the wall clock, back or forward, while the alarm stands: the first
// mail still waits its 30 s, and the end of a mailed alarm is still mailed.
TEST_F(StatusEvaluation, CircuitAlarmGateWaitsOnElapsedTimeWhateverTheWallClockDoes)
{
    for (const auto &step : clockSteps()) {
        SCOPED_TRACE(step.name);
        setUpGroup(G, "03");
        restartClock();
        m_readings.circuitALoading = "175";
        evaluateAt(0);
        // The step comes after the alarm was stamped at 0 and before the wait is over, so a wait
        // taken from wall readings would end too early or too late.
        stepWallClock(m_clock, step);
        QStringList mailed;
        for (int s : {10, 30, 31}) {
            evaluateAt(s);
            mailed << QString::number(s) + ":" + m_sink.mails.join('|');
        }
        m_readings.circuitALoading = "100";
        evaluateAt(41);
        mailed << "41:" + m_sink.mails.join('|');
        EXPECT_EQ(mailed, QStringList({"10:", "30:", "31:" + kAlarmA, "41:" + kNormalA}));
        EXPECT_TRUE(pdu().CircuitAAlarmTime.isEmpty());
        EXPECT_TRUE(pdu().CircuitAMailTime.isEmpty());
    }
}

TEST_F(StatusEvaluation, CircuitAlarmRepeatWaitsTheIntervalWhateverTheWallClockDoes)
{
    for (const auto &step : clockSteps()) {
        SCOPED_TRACE(step.name);
        setUpGroup(G, "03"); // a 15-minute interval
        restartClock();
        m_readings.circuitALoading = "175";
        evaluateAt(0);
        evaluateAt(31);
        ASSERT_EQ(m_sink.mails, QStringList({kAlarmA}));
        // 331 s, five minutes after the mail at 31, so the wall clock is stepped in the middle of
        // the repeat interval.
        evaluateAt(31 + 5 * 60);
        stepWallClock(m_clock, step);
        QStringList mailed;
        // Counted from the mail at 31 s, 931 is exactly 900 s later and still too early; 932 is
        // the first reading past the 15 minutes.
        for (int s : {31 + 5 * 60 + 10, 31 + 15 * 60, 31 + 15 * 60 + 1}) {
            evaluateAt(s);
            mailed << QString::number(s) + ":" + m_sink.mails.join('|');
        }
        EXPECT_EQ(mailed, QStringList({"341:", "931:", "932:" + kAlarmA}));
    }
}

// The stored ControlTime keeps the local time of the replacement, while its
// hold is measured on elapsed time.
TEST_F(StatusEvaluation, CriticalEventHoldIsElapsedTimeWhateverTheWallClockDoes)
{
    for (const auto &step : clockSteps()) {
        SCOPED_TRACE(step.name);
        setUpGroup(G, "03");
        restartClock();
        pdu().PDUID = "OLD00001";
        pdu().isAlive = "1";
        pdu().ModelNumber = "M-24";
        // The replacement happens during this evaluation, so the event is raised by the service
        // itself and not set by hand.
        evaluateAt(0);
        ASSERT_EQ(pdu().CriticalEvent, "1");
        EXPECT_EQ(pdu().ControlTime, "2026/03/04 10:00:00");
        stepWallClock(m_clock, step);
        evaluateAt(10);
        EXPECT_EQ(pdu().CriticalEvent, "1");
        // The stored text must not be rewritten to match the stepped clock.
        EXPECT_EQ(pdu().ControlTime, "2026/03/04 10:00:00");
        evaluateAt(11);
        EXPECT_EQ(pdu().CriticalEvent, "0");
        EXPECT_TRUE(pdu().ControlTime.isEmpty());
        EXPECT_EQ(m_sink.pduColumns, QStringList({"CriticalEvent", "ControlTime"}));
    }
}

// A ControlTime that the table was loaded with was raised before this run:
// its stored text gives how long it has already stood, and the rest of the
// hold is measured on elapsed time from the first reply that finds it.
TEST_F(StatusEvaluation, LoadedCriticalEventHoldsOnlyWhatIsLeftOfItsHold)
{
    struct Case {
        const char *name;
        qint64 raisedSecsAgo; // by the wall clock, at the first reply
        qint64 step; // of the wall clock after that reply
        int loweredAt; // the reply that lowers it, one a second from 1
    };
    // An event raised 4 s before the start has stood 4 + s seconds at reply s: 10 at reply 6,
    // which is not enough, and 11 at reply 7. A time in the future counts as no age at all at
    // reply 1, so 11 s are reached at reply 12.
    const Case cases[] = {
        {"long ago", 3600, 0, 1},
        {"4 s ago", 4, 0, 7}, // as today: more than 10 s after it was raised
        {"4 s ago, then set back an hour", 4, -3600, 7},
        {"4 s ago, then set forward a day", 4, 86400, 7},
        // Never less than nothing: a full hold from the first reply.
        {"in the future of a clock set back", -3600, 0, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setUpGroup(G, "03");
        restartClock();
        // Stores the PDU first. The event is then written into the table by hand, as a load would
        // do, and the reply at 1 s is the first to find it.
        evaluateAt(0);
        pdu().CriticalEvent = "1";
        pdu().ControlTime = platform::stampText(m_clock.now().addSecs(-c.raisedSecsAgo));
        QStringList lowered;
        for (int s = 1; s <= 15; ++s) {
            evaluateAt(s);
            // The step waits until the first reply has taken the age from the stored text. Made
            // earlier, it would change that age instead of testing the time that is left.
            if (s == 1)
                m_clock.setNow(m_clock.now().addSecs(c.step));
            if (pdu().CriticalEvent == "0") {
                lowered << QString::number(s);
                break;
            }
        }
        // If no reply up to 15 s lowers the event, the list stays empty and the comparison fails,
        // so a hold that never ends is caught as well.
        EXPECT_EQ(lowered, QStringList{QString::number(c.loweredAt)});
    }
}

TEST(MailTexts, PiecesInOrder)
{
    EXPECT_EQ(alarmMailText("Temp. alarm", "15", "16"), "Temp. alarm - IP dongle group 15 - PDU Level 16");
    // The last argument takes the place of "IP dongle group " and must bring its own trailing
    // blank. The fourth is appended after the level as it stands, so its leading separator belongs
    // to the caller.
    EXPECT_EQ(alarmMailText("Sensor connection", "01", "01", " - TH sensor", "Disconnection "),
              "Sensor connection - Disconnection 01 - PDU Level 01 - TH sensor");
}

} // namespace

namespace {

TEST(SimulatedPDUReadings, SetByOptionName)
{
    SimulatedPDUReadings r;
    EXPECT_TRUE(r.set("a-current", "175"));
    // 0xE0 is both circuits connected plus the alarm of A, which follows from the current of 175.
    // Disconnecting B then clears 0x40 and leaves 0xA0.
    EXPECT_EQ(r.flags(), 0xE0);
    EXPECT_TRUE(r.set("b-connected", "0"));
    EXPECT_EQ(r.flags(), 0xA0);
    // The value is read as hexadecimal and overrides the computed flags. The current and
    // connection set earlier are kept underneath, so "auto" brings 0xA0 back.
    EXPECT_TRUE(r.set("flags", "30"));
    EXPECT_EQ(r.flags(), 0x30);
    EXPECT_TRUE(r.set("flags", "auto"));
    EXPECT_EQ(r.flags(), 0xA0);
    EXPECT_TRUE(r.set("outlet-states", "a5"));
    EXPECT_EQ(r.outletStates, 0xA5u);
    EXPECT_TRUE(r.set("outlets", "24"));
    EXPECT_FALSE(r.sensorAlarmFlag());
    EXPECT_TRUE(r.set("humidity-threshold", "045"));
    EXPECT_TRUE(r.sensorAlarmFlag()); // humidity 045 at its threshold
    // An explicit "0" wins over the computed state, although the humidity is still at its
    // threshold.
    EXPECT_TRUE(r.set("sensor-alarm", "0"));
    EXPECT_FALSE(r.sensorAlarmFlag());
    EXPECT_TRUE(r.set("temperature", "----"));
    EXPECT_EQ(r.temperature, "----");
    // Values that do not fit one byte are refused, hexadecimal 100 for the flags and decimal 256
    // for the outlets, as are an unknown option name and a switch value other than those accepted.
    for (const auto &[field, value] : std::initializer_list<std::pair<const char *, const char *>>{
             {"nonsense", "1"}, {"flags", "100"}, {"outlets", "256"}, {"a-connected", "2"}, {"sensor-alarm", "x"}})
        EXPECT_FALSE(r.set(field, value)) << field;
}

// The simulated PDU takes the service's own switch frame, and its status
// reply then reports the switched outlet where the evaluation reads it.
TEST(SimulatedOutletSwitch, SwitchFrameTurnsTheOutletTheStatusReplyReports)
{
    struct Case {
        const char *outletField;
        const char *state;
        quint32 before;
        quint32 after;
    };
    // The outlet field counts from zero and names the bit: "04" is bit 4, 0x10, outlet 5, and "23"
    // is bit 23, 0x800000. A switch sets or clears its own bit only, so repeating it changes
    // nothing, and "24" lies past the last outlet and leaves the word as it was.
    const Case cases[] = {
        {"04", "1", 0x0, 0x10}, // outlet 5 on
        {"00", "1", 0x10, 0x11}, // outlet 1 on, outlet 5 stays
        {"23", "1", 0x0, 0x800000}, // outlet 24
        {"04", "0", 0x11, 0x01}, // outlet 5 off again
        {"04", "1", 0x10, 0x10}, // on twice
        {"24", "1", 0x0, 0x0}, // no outlet 25
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.outletField) + " " + c.state);
        SimulatedPDUReadings readings;
        readings.outletStates = c.before;
        const QString frame = toBuildPDUCmd(QStringLiteral("0x08P"), QStringLiteral("01"), QLatin1String(c.outletField),
                                            QLatin1String(c.state), 0);
        // The four delay digits are the link's, never sent.
        EXPECT_TRUE(DongleSimulator::identityReply(1, toNotationToText(frame.mid(4)).toLatin1(), readings).isEmpty());
        // The simulator gives no answer to a switch frame, so the changed readings are the only
        // sign that it was accepted.
        EXPECT_EQ(readings.outletStates, c.after);
        // The state makes a full round trip through a status reply. All 24 outlets are compared,
        // although the readings keep their default count of 8, because the decoder fills every
        // state regardless of that count.
        const PDUStatusReply decoded = decodePDUStatusReply(statusReply(readings));
        for (int o = 0; o < 24; ++o)
            EXPECT_EQ(decoded.outletStates[std::size_t(o)], (c.after >> o) & 1 ? u'1' : u'0') << "outlet " << o + 1;
    }
}

} // namespace
