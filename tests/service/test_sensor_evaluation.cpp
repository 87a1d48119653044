// The sensor status evaluation: the status code rules, the sensor log rows,
// the temperature, humidity and TH sensor mail gates, and how a plain status
// reply in between starts the sensor over.

#include "service/SensorStatusEvaluation.h"
#include "tests/service/StatusReplies.h"
#include "tests/support/ClockSteps.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

using namespace corvantis;
using namespace statustest;

namespace {

// G and P are zero-based indexes, one below the numbers in the text fields: index 4 holds group
// "05" and index 2 holds level "03".
constexpr qint16 G = 4; // group key "05"
constexpr int P = 2; // level "03"

TEST(SensorStatusCode, Rules)
{
    struct Case {
        const char *enable, *flag, *t, *h, *tt, *ht, *code;
    };
    // The first rule that fits decides. An enabled sensor with T "----" gives "0" even when the
    // flag is "0", and a flag of "0" gives "1" even at 0500 over 0280. A flagged reading that
    // reaches its threshold counts as high: 0280 against 0280 gives "2". Code "2" stands for
    // temperature alone, "3" for humidity alone, "4" for both and "5" for neither. The threshold
    // "x280" is no number and is treated as missing, which leaves 070 over 060 and code "3".
    const Case cases[] = {
        // 1: disconnected sensor, whatever the flag
        {"1", "1", "----", "040", "0280", "060", "0"},
        {"1", "0", "----", "---", "0280", "060", "0"},
        // 2: no alarm flagged, whatever the readings
        {"1", "0", "0500", "099", "0280", "060", "1"},
        {"0", "0", "----", "040", "0280", "060", "1"},
        {"1", " ", "0300", "040", "0280", "060", "1"},
        // 3: flagged without a temperature (sensor not enabled)
        {"0", "1", "----", "070", "0280", "060", "5"},
        // 4: no humidity
        {"1", "1", "0280", "---", "0280", "060", "2"},
        {"1", "1", "0279", "---", "0280", "060", "5"},
        // 5 to 8
        {"1", "1", "0300", "060", "0280", "060", "4"},
        {"1", "1", "0300", "040", "0280", "060", "2"},
        {"1", "1", "0200", "061", "0280", "060", "3"},
        {"1", "1", "0200", "040", "0280", "060", "5"},
        // Below zero and above 16 bits.
        {"1", "1", "-050", "040", "-100", "060", "2"},
        {"1", "1", "9999", "040", "0280", "060", "2"},
        // Missing thresholds count as missing: no comparison holds.
        {"1", "1", "0300", "070", "----", "---", "5"},
        {"1", "1", "0300", "---", "----", "060", "5"},
        {"1", "1", "0300", "070", "0280", "---", "2"},
        {"1", "1", "0300", "070", "x280", "060", "3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.t) + " " + c.h + " " + c.tt + " " + c.ht);
        // The block is filled by position from plain strings, so two swapped arguments would still
        // compile. The order is flag, T, H, TT, HT.
        const SensorBlock block{c.flag, c.t, c.h, c.tt, c.ht};
        EXPECT_EQ(sensorStatusCode(c.enable, block), c.code);
    }
}

TEST(SensorStatusCode, DecodedFromTheReply)
{
    SimulatedPDUReadings readings;
    readings.temperature = "0300";
    readings.temperatureThreshold = "0280";
    readings.humidity = "40";
    readings.humidityThreshold = "060";
    const SensorBlock block = decodeSensorBlock(statusReply(readings, 0, true));
    EXPECT_EQ(block.alarmFlag, "1"); // the simulated PDU flags what is at or above its threshold
    EXPECT_EQ(block.T, "0300");
    // The two characters come back as sent; the decoder does not pad them to the three digits of
    // the threshold.
    EXPECT_EQ(block.H, "40");
    EXPECT_EQ(block.TT, "0280");
    EXPECT_EQ(block.HT, "060");
    // Setting sensorAlarm overrides the computed flag: 0300 is still above 0280, yet the reply now
    // carries "0".
    readings.sensorAlarm = false;
    EXPECT_EQ(decodeSensorBlock(statusReply(readings, 0, true)).alarmFlag, "0");
}

// Starts from an enabled PDU in status "1" (normal), so a test sets just the readings it is about,
// calls evaluate() and compares the table record and the sink.
class SensorEvaluation : public ::testing::Test {
protected:
    void SetUp() override
    {
        setUpGroup(G, "05");
        PDURecord &record = pdu();
        record.PDUID = "PDU00001";
        record.DeviceLevel = "03";
        record.isAlive = "1";
        record.HumidityStatus = "1";
        record.TempEnable = "1";
        record.TempStatus = "1";
    }
    void TearDown() override { resetTables(); }

    // Returns a reference into the global table, so a test can preset the state that the next
    // evaluation starts from and read back what it left.
    PDURecord &pdu() { return IPDongleTable[G].PDUs[P]; }

    // One call stands for one reading. The sink is cleared first, so expectations cover the latest
    // reading alone, and the clock moves on 5 s before the evaluation, which the interval test
    // counts on. With sensor false the reply has no sensor block and goes through
    // EvaluatePDUStatus.
    void evaluate(bool sensor = true)
    {
        m_sink.clear();
        m_clock.advanceSecs(5);
        const QString reply = statusReply(m_readings, P, sensor);
        if (sensor)
            EvaluatePDUSensorStatus(reply, G, m_clock, m_sink);
        else
            EvaluatePDUStatus(reply, G, m_clock, m_sink);
    }
    void temperature(const char *t) { m_readings.temperature = t; }
    void humidity(const char *h) { m_readings.humidity = h; }

    platform::ManualClock m_clock;
    // Keeps its values between evaluate() calls: a temperature set once stays until the test sets
    // another.
    SimulatedPDUReadings m_readings; // 25.0 degrees of 35.0, 45 % of 80
    RecordingSink m_sink;
};

// The expected mail texts contain the group key and level stored by SetUp(), so "05" and "03" have
// to change here together with G, P and the record.
const QString kDisconnected = "Sensor connection - Disconnection 05 - PDU Level 03 - TH sensor";
const QString kReconnected = "Sensor connection - Reconnection 05 - PDU Level 03 - TH sensor";
const QString kTempAlarm = "Temp. alarm - IP dongle group 05 - PDU Level 03";
const QString kTempNormal = "Temp. normal - IP dongle group 05 - PDU Level 03";
const QString kHumidAlarm = "Humid. alarm - IP dongle group 05 - PDU Level 03";
const QString kHumidNormal = "Humid. normal - IP dongle group 05 - PDU Level 03";

TEST_F(SensorEvaluation, StoresTheSensorFieldsInStepOrder)
{
    // Both statuses are preset to values the reading will change. Unchanged fields are not
    // written, so without this the two columns would be absent from the list compared below.
    pdu().HumidityStatus = "0";
    pdu().TempStatus = "-";
    evaluate();
    EXPECT_EQ(pdu().TempStatus, "1");
    EXPECT_EQ(pdu().HumidityStatus, "1");
    EXPECT_EQ(pdu().TempLoading, "0250");
    EXPECT_EQ(pdu().HumidityLoading, "045");
    EXPECT_EQ(pdu().TempThreshold, "0350");
    EXPECT_EQ(pdu().HumidityThreshold, "080");
    const QStringList columns = m_sink.pduColumns;
    // Columns before HumidityStatus belong to earlier steps and are cut off. The assertion on the
    // index comes first because indexOf() gives -1 for a missing column.
    const qsizetype first = columns.indexOf("HumidityStatus");
    ASSERT_GE(first, 0);
    EXPECT_EQ(columns.mid(first),
              QStringList({"HumidityStatus", "TempStatus", "TempLoading", "HumidityLoading", "TempThreshold",
                           "HumidityThreshold", "LinkageCheck"}));
    EXPECT_TRUE(m_sink.logs.isEmpty());
    // The same reading a second time changes no field, so no column is written.
    evaluate();
    EXPECT_TRUE(m_sink.pduColumns.isEmpty());
}

TEST_F(SensorEvaluation, DisconnectionAndReconnection)
{
    temperature("----");
    evaluate();
    EXPECT_EQ(pdu().TempStatus, "0");
    EXPECT_EQ(m_sink.logs, QList<GroupEvent>({GroupEvent::SensorDisconnection}));
    EXPECT_TRUE(m_sink.mails.isEmpty());
    EXPECT_FALSE(pdu().SensorLostTime.isEmpty());
    // The first reading without a temperature logs the loss and sets SensorLostTime; the mail
    // waits for this second one. No log row follows, since the status code stays "0".
    evaluate();
    EXPECT_TRUE(m_sink.logs.isEmpty());
    EXPECT_EQ(m_sink.mails, QStringList({kDisconnected}));
    evaluate();
    EXPECT_TRUE(m_sink.mails.isEmpty());
    temperature("0250");
    // The return needs no second reading: log row and mail come together, and both stamps are
    // cleared so that a later loss starts afresh.
    evaluate();
    EXPECT_EQ(m_sink.logs, QList<GroupEvent>({GroupEvent::SensorReconnection}));
    EXPECT_EQ(m_sink.mails, QStringList({kReconnected}));
    EXPECT_TRUE(pdu().SensorLostTime.isEmpty());
    EXPECT_TRUE(pdu().SensorLostMailTime.isEmpty());
}

TEST_F(SensorEvaluation, OneReadingWithoutTemperatureStillMailsTheReconnection)
{
    temperature("----");
    evaluate();
    temperature("0250");
    // The disconnection mail was still pending after the single lost reading and was not sent, yet
    // the return is mailed.
    evaluate();
    EXPECT_EQ(m_sink.logs, QList<GroupEvent>({GroupEvent::SensorReconnection}));
    EXPECT_EQ(m_sink.mails, QStringList({kReconnected}));
}

TEST_F(SensorEvaluation, LogRowsOfEachCodeChange)
{
    struct Case {
        const char *from;
        const char *t, *h;
        QList<GroupEvent> rows;
    };
    constexpr GroupEvent Temp = GroupEvent::TempAlarm;
    constexpr GroupEvent Humidity = GroupEvent::HumidityAlarm;
    constexpr GroupEvent Back = GroupEvent::SensorReconnection;
    constexpr GroupEvent Gone = GroupEvent::SensorDisconnection;
    // Thresholds are 0350 and 080, so 0400 and 090 are high. Rows depend on the old and the new
    // code: "2" to "4" logs both alarms again, "4" to "2" logs the temperature again, and "2" to
    // "2" logs nothing. Leaving "0" puts the reconnection before the alarms, and a return from "4"
    // to "1" has no row.
    const Case cases[] = {
        {"1", "0400", "090", {Temp, Humidity}},
        {"0", "0400", "045", {Back, Temp}},
        {"0", "0250", "090", {Back, Humidity}},
        {"0", "0250", "045", {Back}},
        {"2", "0400", "090", {Temp, Humidity}},
        {"4", "0400", "045", {Temp}},
        {"4", "0250", "045", {}},
        {"2", "----", "045", {Gone}},
        {"2", "0400", "045", {}},
        {"-", "0400", "045", {Temp}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.t + " " + c.h);
        // The old code is written straight into the record, while the alarm stamps carry over from
        // the rows before. Only the log rows are compared here, not the mails.
        pdu().TempStatus = c.from;
        temperature(c.t);
        humidity(c.h);
        evaluate();
        EXPECT_EQ(m_sink.logs, c.rows);
    }
}

TEST_F(SensorEvaluation, BothAlarmsMailTemperatureThenHumidity)
{
    temperature("0400");
    humidity("090");
    evaluate();
    EXPECT_EQ(pdu().TempStatus, "4");
    EXPECT_TRUE(m_sink.mails.isEmpty());
    evaluate();
    EXPECT_EQ(m_sink.mails, QStringList({kTempAlarm, kHumidAlarm}));
    evaluate();
    EXPECT_TRUE(m_sink.mails.isEmpty());
    // Humidity back to normal, temperature still high.
    humidity("045");
    // The end of an alarm is mailed with the first normal reading, and humidity ends on its own
    // while the temperature alarm stays open.
    evaluate();
    EXPECT_EQ(m_sink.mails, QStringList({kHumidNormal}));
    temperature("0250");
    evaluate();
    EXPECT_EQ(m_sink.mails, QStringList({kTempNormal}));
}

TEST_F(SensorEvaluation, AlarmMailRepeatsAfterTheInterval)
{
    SettingsCache.SMTPConfiguration.Interval = "1";
    temperature("0400");
    evaluate();
    evaluate();
    EXPECT_EQ(m_sink.mails, QStringList({kTempAlarm}));
    m_clock.advanceSecs(55); // 60 s after the mail: not more than the interval
    evaluate();
    EXPECT_TRUE(m_sink.mails.isEmpty());
    // With the 5 s inside evaluate() this reading comes 66 s after the mail, past the interval of
    // one minute.
    m_clock.advanceSecs(1);
    evaluate();
    EXPECT_EQ(m_sink.mails, QStringList({kTempAlarm}));
}

// The sensor gates wait on elapsed time too: a wall clock set back between
// two readings neither keeps back an alarm or a lost sensor's mail nor
// loses the mail of its end; one set forward mails nothing early.
TEST_F(SensorEvaluation, MailsWhateverTheWallClockDoes)
{
    for (const auto &step : testsupport::clockSteps()) {
        SCOPED_TRACE(step.name);
        // Called by hand so that each clock step begins with a fresh record instead of the stamps
        // of the step before.
        SetUp();
        QStringList mailed;
        // Joins the reading and its mails into one entry; "0400:" with nothing after the colon
        // means that no mail went out.
        const auto reading = [&](const char *t) {
            temperature(t);
            evaluate();
            mailed << t + QStringLiteral(":") + m_sink.mails.join('|');
        };
        reading("0400");
        // The clock is stepped while the alarm mail is pending, the moment when a wait measured by
        // wall time would go wrong. The same is done below for the lost sensor.
        testsupport::stepWallClock(m_clock, step);
        reading("0400");
        reading("0250");
        reading("----");
        testsupport::stepWallClock(m_clock, step);
        reading("----");
        reading("0250");
        EXPECT_EQ(mailed,
                  QStringList({"0400:", "0400:" + kTempAlarm, "0250:" + kTempNormal, "----:", "----:" + kDisconnected,
                               "0250:" + kReconnected}));
    }
}

TEST_F(SensorEvaluation, MailSwitchOffFreezesTheSensorStamps)
{
    temperature("0400");
    evaluate();
    const QString stamp = pdu().TempAlarmTime;
    SettingsCache.SMTPConfiguration.Enable = "0";
    // With mail switched off the evaluation leaves the alarm stamp as it was and sets no mail
    // time, however many readings pass.
    evaluate();
    evaluate();
    EXPECT_EQ(pdu().TempAlarmTime, stamp);
    EXPECT_TRUE(pdu().TempMailTime.isEmpty());
    EXPECT_TRUE(m_sink.mails.isEmpty());
    temperature("0250");
    evaluate(); // the end passes while the switch is off
    EXPECT_EQ(pdu().TempAlarmTime, stamp);
    SettingsCache.SMTPConfiguration.Enable = "1";
    // The stamp kept from before the switch-off still marks an open alarm, so its end is mailed
    // now, although the alarm itself was not.
    evaluate();
    EXPECT_EQ(m_sink.mails, QStringList({kTempNormal}));
}

TEST_F(SensorEvaluation, PlainReplyInBetweenStartsTheSensorOver)
{
    temperature("0400");
    evaluate();
    evaluate();
    EXPECT_EQ(m_sink.mails, QStringList({kTempAlarm}));
    evaluate(false);
    EXPECT_EQ(pdu().TempStatus, "-");
    EXPECT_TRUE(pdu().TempAlarmTime.isEmpty());
    EXPECT_TRUE(pdu().TempMailTime.isEmpty());
    // From "-" the alarm counts as new: it is logged again, and its mail waits for one more
    // reading.
    evaluate();
    EXPECT_EQ(pdu().TempStatus, "2");
    EXPECT_EQ(m_sink.logs, QList<GroupEvent>({GroupEvent::TempAlarm}));
    EXPECT_TRUE(m_sink.mails.isEmpty()); // pending again
    evaluate();
    EXPECT_EQ(m_sink.mails, QStringList({kTempAlarm}));
}

TEST_F(SensorEvaluation, NotAttributableAlarmMailsNothing)
{
    m_readings.sensorAlarm = true; // flagged, but every reading below its threshold
    evaluate();
    evaluate();
    EXPECT_EQ(pdu().TempStatus, "5");
    EXPECT_TRUE(m_sink.logs.isEmpty());
    EXPECT_TRUE(m_sink.mails.isEmpty());
}

TEST_F(SensorEvaluation, ThresholdOfDashesCountsAsMissingAndTheRestGoesOn)
{
    m_readings.sensorAlarm = true;
    temperature("0400");
    m_readings.temperatureThreshold = "----";
    // Two outlets are asked for so that the check on outletColumns shows the outlet part of the
    // reply is still evaluated despite the unusable threshold.
    m_readings.outletCount = 2;
    evaluate();
    EXPECT_EQ(pdu().TempStatus, "5");
    EXPECT_EQ(pdu().TempThreshold, "----");
    EXPECT_EQ(m_sink.outletColumns.size(), 2);
    EXPECT_TRUE(m_sink.pduColumns.contains("TempThreshold"));
}

TEST_F(SensorEvaluation, SensorNotEnabledWithoutTemperature)
{
    // With the sensor not enabled, a missing temperature is no disconnection: the flag alone
    // decides between "5" and "1", and nothing is logged.
    pdu().TempEnable = "0";
    temperature("----");
    m_readings.sensorAlarm = true;
    evaluate();
    EXPECT_EQ(pdu().TempStatus, "5");
    m_readings.sensorAlarm = false;
    evaluate();
    EXPECT_EQ(pdu().TempStatus, "1");
    EXPECT_TRUE(m_sink.logs.isEmpty());
}

} // namespace
