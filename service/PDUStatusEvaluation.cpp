#include "service/PDUStatusEvaluation.h"

#include "database/SettingsCache.h"
#include "device_link/ConnectionTable.h"
#include "device_link/IPDongleTable.h"
#include "device_link/mConvertion.h"
#include "service/RequestCommand.h"
#include "service/RunTimeStamp.h"
#include "service/SensorStatusEvaluation.h"
#include "service/ServiceLogging.h"
#include "platform/TextFormats.h"

#include <QScopeGuard>

#include <utility>

namespace corvantis {

namespace {

const QString kYes = QStringLiteral("1");
const QString kNo = QStringLiteral("0");
const QString kNoSensorData = QStringLiteral("-");

// A circuit alarm is mailed only once it has lasted this long, so that a
// short overload does not page anyone.
constexpr qint64 CircuitAlarmMailAfterSecs = 30;
// A raised CriticalEvent is lowered by the first reply after this many seconds.
constexpr qint64 CriticalEventHoldSecs = 10;

// How long the PDU's critical event has stood, on the monotonic clock. One
// raised before this run (ControlTime loaded with the table) has no run-time
// stamp: its stored local time gives, once, how long it had stood, never less
// than nothing, and the rest of its hold is measured from there. nullopt for a
// ControlTime that is no time: such an event is never lowered.
std::optional<qint64> criticalEventHeldSecs(PDURecord &pdu, const platform::Clock &clock)
{
    if (pdu.ControlTimeHeldSince.isEmpty()) {
        const QDateTime raised = platform::fromStampText(pdu.ControlTime);
        if (!raised.isValid())
            return std::nullopt;
        pdu.ControlTimeHeldSince = runTimeStamp(clock, qMax<qint64>(0, raised.secsTo(clock.now())));
    }
    return runTimeStampAge(pdu.ControlTimeHeldSince, clock);
}

QString element(const QString &data, int offset, int width) { return data.mid(4 * offset, 4 * width); }

// The eight bits of one byte, most significant first; all clear for a damaged
// element, whose digits could not be told apart from their neighbours'.
QString byteBits(const QString &data, int offset)
{
    const QString bits = toNotationToBinary(element(data, offset, 1));
    if (bits.size() != 8)
        return QStringLiteral("00000000");
    return bits;
}

int pduIndexOf(const QString &text)
{
    if (text.size() != 2 || !text.at(0).isDigit() || !text.at(1).isDigit())
        return -1;
    const int index = text.toInt();
    return index <= 15 ? index : -1;
}

// "01" to "24": the outlet and level keys, made once since every reply of
// every PDU compares them.
const std::array<QString, OutletCount> &twoDigitKeys()
{
    static const std::array<QString, OutletCount> keys = [] {
        std::array<QString, OutletCount> k;
        for (int i = 0; i < OutletCount; ++i)
            k[std::size_t(i)] = platform::twoDigits(i + 1);
        return k;
    }();
    return keys;
}

// A stored count of outlets; a text that is no whole number counts as no
// outlets, and a PDU has at most 24.
int outletCountOf(const QString &text)
{
    bool ok = false;
    const int count = text.toInt(&ok);
    if (!ok || count < 0)
        return 0;
    return std::min(count, OutletCount);
}

} // namespace

QString statusReplyText(const QString &PDUData, int offset, int width)
{
    return toRemoveNonPrintable(toNotationToText(element(PDUData, offset, width)));
}

int replyPDUIndex(const QString &PDUData) { return pduIndexOf(statusReplyText(PDUData, 3, 2)); }

PDUStatusReply decodePDUStatusReply(const QString &PDUData)
{
    PDUStatusReply reply;
    reply.pduIndex = replyPDUIndex(PDUData);
    reply.PDUID = statusReplyText(PDUData, 31, 8);
    reply.CircuitALoading = statusReplyText(PDUData, 39, 3);
    reply.CircuitBLoading = statusReplyText(PDUData, 42, 3);
    reply.CircuitAThreshold = statusReplyText(PDUData, 45, 3);
    reply.CircuitBThreshold = statusReplyText(PDUData, 48, 3);
    reply.CircuitAMax = statusReplyText(PDUData, 51, 3);
    reply.CircuitBMax = statusReplyText(PDUData, 54, 3);
    const QString flags = byteBits(PDUData, 57);
    reply.circuitAConnected = flags.at(0) == u'1';
    reply.circuitBConnected = flags.at(1) == u'1';
    reply.circuitAAlarm = flags.at(2) == u'1';
    reply.circuitBAlarm = flags.at(3) == u'1';
    reply.MTSNum = toNotationToByteValue(element(PDUData, 58, 1));
    // Byte 62 holds outlets 1 to 8, byte 61 outlets 9 to 16, byte 60 outlets
    // 17 to 24; byte 59 would be outlets 25 to 32, which no PDU has.
    for (int b = 0; b < 3; ++b) {
        const QString bits = byteBits(PDUData, 62 - b);
        for (int bit = 0; bit < 8; ++bit)
            reply.outletStates[std::size_t(8 * b + bit)] = bits.at(7 - bit) == u'1' ? u'1' : u'0';
    }
    return reply;
}

QString pduStatusCode(bool circuitAAlarm, bool circuitBAlarm)
{
    if (circuitAAlarm && circuitBAlarm)
        return QStringLiteral("4");
    if (circuitAAlarm)
        return QStringLiteral("2");
    if (circuitBAlarm)
        return QStringLiteral("3");
    return kYes;
}

QString circuitStatusCode(bool connected, bool alarm)
{
    if (!connected)
        return kNo;
    return alarm ? QStringLiteral("2") : kYes;
}

QString alarmMailText(const QString &event, const QString &groupKey, const QString &level, const QString &ending,
                      const QString &word)
{
    return event + QStringLiteral(" - ") + word + groupKey + QStringLiteral(" - PDU Level ") + level + ending;
}

std::optional<qint64> mailIntervalMinutes(const QString &setting)
{
    const std::optional<int> minutes = toStrictNumber(setting, 0, 999999999);
    if (!minutes)
        return std::nullopt;
    return *minutes;
}

GateMail AlarmMailGate::step(bool inCondition, std::optional<qint64> intervalMinutes, const platform::Clock &clock)
{
    const std::optional<qint64> alarmAge = runTimeStampAge(alarmStamp, clock);
    if (!inCondition) {
        const bool mailed = alarmAge && *alarmAge > firstMailAfterSecs;
        alarmStamp.clear();
        mailStamp.clear();
        return mailed ? GateMail::Normal : GateMail::None;
    }
    if (alarmStamp.isEmpty()) {
        alarmStamp = runTimeStamp(clock);
        return GateMail::None;
    }
    if (!alarmAge || *alarmAge <= firstMailAfterSecs)
        return GateMail::None;
    if (!mailStamp.isEmpty()) {
        const std::optional<qint64> mailAge = runTimeStampAge(mailStamp, clock);
        if (!intervalMinutes || !mailAge || *mailAge <= *intervalMinutes * 60)
            return GateMail::None;
    }
    mailStamp = runTimeStamp(clock);
    return GateMail::Alarm;
}

bool evaluateStatusReply(const QString &PDUData, qint16 GroupIdx, const SensorBlock *sensor,
                         const platform::Clock &clock, StatusEvaluationSink &sink)
{
    const PDUStatusReply reply = decodePDUStatusReply(PDUData);
    if (GroupIdx < 0 || GroupIdx >= GroupCount || reply.pduIndex < 0) {
        qCWarning(lcService) << "status reply for group index" << GroupIdx << "with no PDU index 00 to 15 left alone";
        return false;
    }
    const qint16 g = GroupIdx;
    const auto p = qint16(reply.pduIndex);
    PDURecord &pdu = IPDongleTable[std::size_t(g)].PDUs[std::size_t(p)];
    const QString &groupKey = ConnectionTable[std::size_t(g)].PDUGroup;
    const bool mailOn = SettingsCache.SMTPConfiguration.Enable == kYes;
    const std::optional<qint64> interval = mailIntervalMinutes(SettingsCache.SMTPConfiguration.Interval);
    ChangedColumns changed;
    // The record's changes count as stored only once the store below has
    // written them: when a step before it fails, the changed columns go
    // with the next store.
    const auto unstoredColumns = [&] {
        QStringList columns = pdu.UnstoredColumns;
        for (const QString &name : changed.names()) {
            if (!columns.contains(name))
                columns.append(name);
        }
        return columns;
    };
    auto keepUnstored = qScopeGuard([&] { pdu.UnstoredColumns = unstoredColumns(); });

    // Identity. A new PDUID at a level that held a PDU is another PDU. The
    // new PDUID is taken only once the old PDU's outlet rows are deleted, so
    // that the next reply replaces it when the deletion fails; its critical
    // event is raised with it.
    bool replaced = false;
    if (reply.PDUID != pdu.PDUID) {
        replaced = !pdu.isAlive.isEmpty();
        // Read before the replacement empties it: only a PDU whose model was
        // known raises the critical event.
        const bool replacedKnownModel = replaced && !pdu.ModelNumber.isEmpty();
        if (replaced) {
            sink.deleteOutlets(g, p);
            pdu.ModelNumber.clear();
            toClearOutlets(g, p);
        }
        changed.set(pdu.PDUID, reply.PDUID, QLatin1StringView("PDUID"));
        pdu.IdentityReadsDue = true;
        if (replacedKnownModel) {
            changed.set(pdu.CriticalEvent, kYes, QLatin1StringView("CriticalEvent"));
            changed.set(pdu.ControlTime, platform::stampText(clock.now()), QLatin1StringView("ControlTime"));
            pdu.ControlTimeHeldSince = runTimeStamp(clock);
        }
    }
    changed.set(pdu.DeviceLevel, twoDigitKeys()[std::size_t(p)], QLatin1StringView("DeviceLevel"));
    pdu.FirstMissTime.clear();

    // Reconnection after the no-answer handling had declared the PDU gone.
    if (pdu.isAlive == kNo) {
        sink.writeGroupLog(GroupEvent::PDUReconnection, g, p);
        if (mailOn && !pdu.LostMailTime.isEmpty())
            sink.queueMail(alarmMailText(QStringLiteral("Reconnection"), groupKey, pdu.DeviceLevel));
        pdu.LostMailTime.clear();
    }

    const QString pduStatus = pduStatusCode(reply.circuitAAlarm, reply.circuitBAlarm);
    const QString circuitAStatus = circuitStatusCode(reply.circuitAConnected, reply.circuitAAlarm);
    const QString circuitBStatus = circuitStatusCode(reply.circuitBConnected, reply.circuitBAlarm);

    // Circuit alarm mails.
    if (mailOn) {
        const auto mailCircuit = [&](GateMail mail, const QString &ending) {
            if (mail != GateMail::None)
                sink.queueMail(alarmMailText(mail == GateMail::Alarm ? QStringLiteral("Amp. alarm")
                                                                     : QStringLiteral("Amp. normal"),
                                             groupKey, pdu.DeviceLevel, ending));
        };
        AlarmMailGate gateA{pdu.CircuitAAlarmTime, pdu.CircuitAMailTime, CircuitAlarmMailAfterSecs};
        mailCircuit(gateA.step(circuitAStatus == u"2", interval, clock), QStringLiteral(" - Circuit A"));
        AlarmMailGate gateB{pdu.CircuitBAlarmTime, pdu.CircuitBMailTime, CircuitAlarmMailAfterSecs};
        mailCircuit(gateB.step(circuitBStatus == u"2", interval, clock), QStringLiteral(" - Circuit B"));
    } else {
        for (QString *stamp :
             {&pdu.CircuitAAlarmTime, &pdu.CircuitAMailTime, &pdu.CircuitBAlarmTime, &pdu.CircuitBMailTime})
            stamp->clear();
    }

    // Stored states and readings; only the start of a circuit alarm is logged.
    changed.set(pdu.PDUStatus, pduStatus, QLatin1StringView("PDUStatus"));
    struct Column {
        QString PDURecord::*field;
        const char *name;
    };
    const auto storeCircuit = [&](const std::array<Column, 4> &columns, const std::array<QString, 4> &values,
                                  const QString &circuit) {
        if (pdu.*columns[0].field != values[0] && values[0] == u"2")
            sink.writeGroupLog(GroupEvent::AmpAlarm, g, p, 0, circuit);
        for (std::size_t i = 0; i < columns.size(); ++i)
            changed.set(pdu.*columns[i].field, values[i], QLatin1StringView(columns[i].name));
    };
    storeCircuit({{{&PDURecord::CircuitAStatus, "CircuitAStatus"},
                   {&PDURecord::CircuitAMax, "CircuitAMax"},
                   {&PDURecord::CircuitALoading, "CircuitALoading"},
                   {&PDURecord::CircuitAThreshold, "CircuitAThreshold"}}},
                 {circuitAStatus, reply.CircuitAMax, reply.CircuitALoading, reply.CircuitAThreshold},
                 QStringLiteral("0"));
    storeCircuit({{{&PDURecord::CircuitBStatus, "CircuitBStatus"},
                   {&PDURecord::CircuitBMax, "CircuitBMax"},
                   {&PDURecord::CircuitBLoading, "CircuitBLoading"},
                   {&PDURecord::CircuitBThreshold, "CircuitBThreshold"}}},
                 {circuitBStatus, reply.CircuitBMax, reply.CircuitBLoading, reply.CircuitBThreshold},
                 QStringLiteral("1"));
    changed.set(pdu.MTSNum, reply.MTSNum, QLatin1StringView("MTSNum"));

    if (sensor) {
        evaluateSensorBlock(*sensor, g, p, changed, clock, sink);
    } else {
        // A reply without a sensor block: no sensor data, and every sensor
        // condition starts afresh with the next sensor reply.
        if (pdu.HumidityStatus == kNo && pdu.TempEnable != kNo)
            changed.set(pdu.TempEnable, kNo, QLatin1StringView("TempEnable"));
        changed.set(pdu.TempStatus, kNoSensorData, QLatin1StringView("TempStatus"));
        changed.set(pdu.TempLoading, kNoSensorData, QLatin1StringView("TempLoading"));
        changed.set(pdu.HumidityLoading, kNoSensorData, QLatin1StringView("HumidityLoading"));
        changed.set(pdu.TempThreshold, kNoSensorData, QLatin1StringView("TempThreshold"));
        changed.set(pdu.HumidityThreshold, kNoSensorData, QLatin1StringView("HumidityThreshold"));
        for (QString *stamp : {&pdu.TempAlarmTime, &pdu.TempMailTime, &pdu.HumidityAlarmTime, &pdu.HumidityMailTime,
                               &pdu.SpareStamp1, &pdu.SpareStamp2, &pdu.SensorLostTime, &pdu.SensorLostMailTime})
            stamp->clear();
    }

    // Critical event: lowered by the first reply after it has stood for a
    // while.
    if (!replaced && !pdu.ControlTime.isEmpty()) {
        const std::optional<qint64> held = criticalEventHeldSecs(pdu, clock);
        if (held && *held > CriticalEventHoldSecs) {
            changed.set(pdu.CriticalEvent, kNo, QLatin1StringView("CriticalEvent"));
            changed.set(pdu.ControlTime, QString(), QLatin1StringView("ControlTime"));
            pdu.ControlTimeHeldSince.clear();
        }
    }

    changed.set(pdu.isAlive, kYes, QLatin1StringView("isAlive"));
    changed.set(pdu.LinkageCheck, kYes, QLatin1StringView("LinkageCheck"));
    sink.storePDU(g, p, unstoredColumns());
    keepUnstored.dismiss();
    pdu.UnstoredColumns.clear();

    const int outlets = outletCountOf(pdu.ModelNumber.isEmpty() ? pdu.MTSNum : pdu.TotalOutletNum);
    // An outlet's change counts only once stored, so that the next reply
    // finds it again when its store fails.
    for (int o = 0; o < outlets; ++o) {
        OutletRecord &outlet = pdu.Outlets[std::size_t(o)];
        changed.clear();
        changed.set(outlet.OutletID, twoDigitKeys()[std::size_t(o)], QLatin1StringView("OutletID"));
        changed.set(outlet.OutletStatus, reply.outletStates[std::size_t(o)] == u'1' ? kYes : kNo,
                    QLatin1StringView("OutletStatus"));
        changed.storeOrUndo([&] { sink.storeOutlet(g, p, qint16(o), changed.names()); });
    }
    // Reached only when everything was stored; a caller that cannot queue
    // the identity reads sets it again.
    return std::exchange(pdu.IdentityReadsDue, false);
}

bool EvaluatePDUStatus(const QString &PDUData, qint16 GroupIdx, const platform::Clock &clock,
                       StatusEvaluationSink &sink)
{
    return evaluateStatusReply(PDUData, GroupIdx, nullptr, clock, sink);
}

} // namespace corvantis
