/*
 * Turns the sensor part of a status reply into one code and acts on it. EvaluatePDUSensorStatus
 * cuts the block out of the reply and hands it to evaluateStatusReply. evaluateSensorBlock derives
 * the code, steps the mail gates with it, then compares it with the stored TempStatus to write log
 * rows, and last updates the record in the shared IPDongleTable. The comparison needs the old
 * TempStatus, so that field has to change after it.
 */
#include "service/SensorStatusEvaluation.h"

#include "database/SettingsCache.h"
#include "device_link/ConnectionTable.h"
#include "device_link/IPDongleTable.h"

namespace corvantis {

namespace {

const QString kNoTemperature = QStringLiteral("----");
const QString kNoHumidity = QStringLiteral("---");

// The sensor conditions are mailed from the second reading that shows them
// on: any stamp at all is old enough.
constexpr qint64 SensorMailAfterSecs = -1;

// The parse takes decimal text up to 32767, so "253" gives 253 while "----", an empty text or
// "40000" gives nullopt. A placeholder therefore never passes for a reading of zero.
std::optional<qint16> reading(const QString &text)
{
    bool ok = false;
    const qint16 value = text.toShort(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// At or above; false when either side is missing, so that a flagged alarm no
// comparison explains stays "not attributable".
bool atOrAbove(const QString &value, const QString &threshold)
{
    const auto v = reading(value);
    const auto t = reading(threshold);
    return v && t && *v >= *t;
}

} // namespace

SensorBlock decodeSensorBlock(const QString &PDUData)
{
    SensorBlock block;
    // T, H and the flag lie next to each other, as do the two thresholds, but position 74 between
    // H and TT belongs to no field. Shifting one offset misreads that field without an error here.
    block.alarmFlag = statusReplyText(PDUData, 66, 1);
    block.T = statusReplyText(PDUData, 67, 4);
    block.H = statusReplyText(PDUData, 71, 3);
    block.TT = statusReplyText(PDUData, 75, 4);
    block.HT = statusReplyText(PDUData, 79, 3);
    return block;
}

// The order of the tests decides the code: an enabled sensor without a temperature is "0" even
// when the alarm flag is set. With flag "1", T "305", TT "300", H "60" and HT "80", only the
// temperature comparison holds and the result is "2".
QString sensorStatusCode(const QString &TempEnable, const SensorBlock &block)
{
    if (TempEnable == u"1" && block.T == kNoTemperature)
        return QStringLiteral("0");
    if (block.alarmFlag != u"1")
        return QStringLiteral("1");
    // Reached only when TempEnable is not "1", as the first test has already taken the enabled
    // case.
    if (block.T == kNoTemperature)
        return QStringLiteral("5");
    const bool temperature = atOrAbove(block.T, block.TT);
    if (block.H == kNoHumidity)
        return temperature ? QStringLiteral("2") : QStringLiteral("5");
    const bool humidity = atOrAbove(block.H, block.HT);
    if (temperature && humidity)
        return QStringLiteral("4");
    if (temperature)
        return QStringLiteral("2");
    if (humidity)
        return QStringLiteral("3");
    return QStringLiteral("5");
}

void evaluateSensorBlock(const SensorBlock &block, qint16 groupIdx, qint16 pduIdx, ChangedColumns &changed,
                         const platform::Clock &clock, StatusEvaluationSink &sink)
{
    // A reference, so the steps below change the shared table itself. Both indexes must be in
    // range before the call.
    PDURecord &pdu = IPDongleTable[std::size_t(groupIdx)].PDUs[std::size_t(pduIdx)];
    const QString code = sensorStatusCode(pdu.TempEnable, block);

    // With alarm mail switched off the sensor stamps stay as they are, so a
    // condition that outlasts the switch is mailed as soon as it is back on.
    if (SettingsCache.SMTPConfiguration.Enable == u"1") {
        const QString &groupKey = ConnectionTable[std::size_t(groupIdx)].PDUGroup;
        const std::optional<qint64> interval = mailIntervalMinutes(SettingsCache.SMTPConfiguration.Interval);
        const auto mail = [&](GateMail due, const QString &alarm, const QString &normal) {
            if (due != GateMail::None)
                sink.queueMail(alarmMailText(due == GateMail::Alarm ? alarm : normal, groupKey, pdu.DeviceLevel));
        };
        // The gates are built anew for each reply, so what they remember between replies has to
        // live in the record's stamp fields.
        AlarmMailGate temperature{pdu.TempAlarmTime, pdu.TempMailTime, SensorMailAfterSecs};
        // Code "4" counts for this gate and for the humidity gate, so one reply can queue two
        // mails.
        mail(temperature.step(code == u"2" || code == u"4", interval, clock), QStringLiteral("Temp. alarm"),
             QStringLiteral("Temp. normal"));
        AlarmMailGate humidity{pdu.HumidityAlarmTime, pdu.HumidityMailTime, SensorMailAfterSecs};
        mail(humidity.step(code == u"3" || code == u"4", interval, clock), QStringLiteral("Humid. alarm"),
             QStringLiteral("Humid. normal"));
        // The sensor's own mails name the event in place of the group words.
        AlarmMailGate sensor{pdu.SensorLostTime, pdu.SensorLostMailTime, SensorMailAfterSecs};
        const GateMail due = sensor.step(code == u"0", interval, clock);
        if (due != GateMail::None)
            sink.queueMail(alarmMailText(
                QStringLiteral("Sensor connection"), groupKey, pdu.DeviceLevel, QStringLiteral(" - TH sensor"),
                due == GateMail::Alarm ? QStringLiteral("Disconnection ") : QStringLiteral("Reconnection ")));
    }

    // This column is set to "1" whatever the code is; a humidity alarm shows in TempStatus as "3"
    // or "4".
    changed.set(pdu.HumidityStatus, QStringLiteral("1"), QLatin1StringView("HumidityStatus"));

    // Log rows follow a change of code, so a lasting condition is not logged with each reply. A
    // step from "0" to "2" writes the reconnection and then the temperature alarm; a step from "2"
    // to "4" writes the temperature alarm again beside the humidity one.
    if (code != pdu.TempStatus) {
        if (code == u"0") {
            sink.writeGroupLog(GroupEvent::SensorDisconnection, groupIdx, pduIdx);
        } else {
            if (pdu.TempStatus == u"0")
                sink.writeGroupLog(GroupEvent::SensorReconnection, groupIdx, pduIdx);
            if (code == u"2" || code == u"4")
                sink.writeGroupLog(GroupEvent::TempAlarm, groupIdx, pduIdx);
            if (code == u"3" || code == u"4")
                sink.writeGroupLog(GroupEvent::HumidityAlarm, groupIdx, pduIdx);
        }
        // Set after the log rows: if one of them throws, TempStatus keeps the old code and the
        // next reply meets the same change again.
        changed.set(pdu.TempStatus, code, QLatin1StringView("TempStatus"));
    }

    changed.set(pdu.TempLoading, block.T, QLatin1StringView("TempLoading"));
    changed.set(pdu.HumidityLoading, block.H, QLatin1StringView("HumidityLoading"));
    changed.set(pdu.TempThreshold, block.TT, QLatin1StringView("TempThreshold"));
    changed.set(pdu.HumidityThreshold, block.HT, QLatin1StringView("HumidityThreshold"));
}

bool EvaluatePDUSensorStatus(const QString &PDUData, qint16 GroupIdx, const platform::Clock &clock,
                             StatusEvaluationSink &sink)
{
    const SensorBlock block = decodeSensorBlock(PDUData);
    // The block lives on this stack frame, so the pointer is valid only during the call.
    return evaluateStatusReply(PDUData, GroupIdx, &block, clock, sink);
}

} // namespace corvantis
