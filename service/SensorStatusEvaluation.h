#pragma once

#include "service/PDUStatusEvaluation.h"

// The evaluation of a PDU's sensor status reply (the answer to "0x23T"):
// the steps of the plain status evaluation, with the temperature and
// humidity (TH) sensor evaluated in place of emptying its fields: its status
// code, its log rows and its alarm, normal, disconnection and reconnection
// mails.
namespace corvantis {

// The sensor block after byte 65, as texts (characters 32 to 126, trimmed).
struct SensorBlock {
    QString alarmFlag; // "1": the PDU flags a sensor alarm
    QString T; // temperature, tenths of a degree, "----" when the PDU has none
    QString H; // humidity, "---" when the PDU has none
    QString TT; // temperature alarm threshold
    QString HT; // humidity alarm threshold
};

SensorBlock decodeSensorBlock(const QString &PDUData);

// TempStatus from the stored TempEnable and the block: "0" sensor
// disconnected, "1" no alarm flagged, "2" temperature, "3" humidity, "4"
// both, "5" flagged but not attributable. A reading or threshold that is not
// a 16-bit whole number counts as missing, and a comparison with a missing
// value is false.
QString sensorStatusCode(const QString &TempEnable, const SensorBlock &block);

// The sensor steps of a sensor status reply for the PDU at (groupIdx,
// pduIdx): mails, HumidityStatus, log rows and the TempStatus change, the
// four readings. Changed fields are named in `changed`.
void evaluateSensorBlock(const SensorBlock &block, qint16 groupIdx, qint16 pduIdx, ChangedColumns &changed,
                         const platform::Clock &clock, StatusEvaluationSink &sink);

// Evaluates an acknowledged sensor status reply; arguments and result as
// EvaluatePDUStatus.
bool EvaluatePDUSensorStatus(const QString &PDUData, qint16 GroupIdx, const platform::Clock &clock,
                             StatusEvaluationSink &sink);

} // namespace corvantis
