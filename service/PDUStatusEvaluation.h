#pragma once

#include "database/LogEventCodes.h"
#include "service/ChangedColumns.h"
#include "platform/Clock.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The evaluation of a PDU's status reply (the answer to "0x22P") into the
// PDU's readings and states in IPDongleTable, the changed columns of tb_PDU
// and tb_Outlet, group log rows and alarm mails.
//
// The evaluation itself is plain code over the process-wide device tables
// and SettingsCache: everything it wants written goes, in the order it
// arises, to a StatusEvaluationSink. StatusEvaluationStore is the sink that
// writes to the database and the mail queue; tests and benchmarks record or
// drop the calls instead.
namespace corvantis {

// Where an evaluation's effects go, one call per effect, in order. A call
// that throws ends the evaluation there; what was done before it stays.
class StatusEvaluationSink {
public:
    virtual ~StatusEvaluationSink() = default;
    // One row of the group's event log (toSETSYSLog with an empty user).
    virtual void writeGroupLog(GroupEvent event, qint16 groupIdx, qint16 pduIdx, qint16 outletIdx = 0,
                               const QString &exData = QString()) = 0;
    // One alarm mail whose text is both title and body.
    virtual void queueMail(const QString &text) = 0;
    // Every tb_Outlet row of the PDU, before a new PDU at its level is stored.
    virtual void deleteOutlets(qint16 groupIdx, qint16 pduIdx) = 0;
    // The named fields of the PDU's record; an empty list writes nothing.
    virtual void storePDU(qint16 groupIdx, qint16 pduIdx, const QStringList &columns) = 0;
    virtual void storeOutlet(qint16 groupIdx, qint16 pduIdx, qint16 outletIdx, const QStringList &columns) = 0;
};

// The fields of a status reply that the evaluation reads. Texts keep only the
// characters 32 to 126, trimmed; readings stay as the PDU sent them (three
// digits in tenths of an ampere, or dashes).
struct PDUStatusReply {
    int pduIndex = -1; // 0 to 15; -1 when the two index characters are not such a number
    QString PDUID;
    QString CircuitALoading;
    QString CircuitBLoading;
    QString CircuitAThreshold;
    QString CircuitBThreshold;
    QString CircuitAMax;
    QString CircuitBMax;
    bool circuitAConnected = false;
    bool circuitBConnected = false;
    bool circuitAAlarm = false;
    bool circuitBAlarm = false;
    QString MTSNum; // the outlet count byte as decimal text
    // "1" or "0" for outlets 1 to 24, outlet 1 first.
    std::array<QChar, 24> outletStates{};
};

// The text of `width` bytes from byte `offset` of a reply in byte notation:
// each byte as its character, only the characters 32 to 126 kept, trimmed.
QString statusReplyText(const QString &PDUData, int offset, int width);

// The PDU index of any reply (bytes 3 and 4 as two digits), 0 to 15; -1
// when they are not such a number.
int replyPDUIndex(const QString &PDUData);

// Decodes a reply in byte notation (byte k at characters 4k to 4k+3). A
// damaged element reads as the characters it holds; a flag or state bit that
// is not a clean "1" reads as clear.
PDUStatusReply decodePDUStatusReply(const QString &PDUData);

// The state codes of tb_PDU. The presence bits play no part in PDUStatus.
QString pduStatusCode(bool circuitAAlarm, bool circuitBAlarm);
QString circuitStatusCode(bool connected, bool alarm);

// The text of an alarm mail: event, " - ", word, group key, " - ",
// "PDU Level ", level, ending.
QString alarmMailText(const QString &event, const QString &groupKey, const QString &level,
                      const QString &ending = QString(), const QString &word = QStringLiteral("IP dongle group "));

// A whole number of minutes as the mail interval setting holds it; nullopt
// when the text is not one.
std::optional<qint64> mailIntervalMinutes(const QString &setting);

// The mail gate of one alarm condition over its two run-time stamps, one
// step per evaluated reply: the first reading stamps the condition, the first
// mail is due once the stamp is more than firstMailAfterSecs old, the mail
// is due again whenever the last one is more than the interval old, and the
// end of a condition that had been stamped more than firstMailAfterSecs ago
// is due once. A missing interval never repeats. Returns the mail due.
enum class GateMail { None, Alarm, Normal };

struct AlarmMailGate {
    QString &alarmStamp;
    QString &mailStamp;
    qint64 firstMailAfterSecs;

    GateMail step(bool inCondition, std::optional<qint64> intervalMinutes, const platform::Clock &clock);
};

struct PDURecord;
struct SensorBlock;

// Steps shared by the plain and the sensor status evaluation; `sensor` is the
// decoded sensor block of a sensor status reply, null for a plain one.
bool evaluateStatusReply(const QString &PDUData, qint16 GroupIdx, const SensorBlock *sensor,
                         const platform::Clock &clock, StatusEvaluationSink &sink);

// Evaluates an acknowledged status reply of the group at GroupIdx (0 to 14).
// True when the reply's PDUID differs from the stored one, or did so at an
// earlier reply whose evaluation failed, or the PDU's identity reads are due
// again (an identity reply's store failed); then the caller queues the
// identity reads of the PDU, and sets IdentityReadsDue again when it cannot.
// A PDU index that is not 0 to 15 or a group index outside 0 to 14 changes
// nothing and returns false. When a call of the sink throws, nothing is
// lost for the next reply: the tb_PDU columns changed so far go with the
// next store (UnstoredColumns), an outlet keeps the state before its failed
// store, and a new PDUID is not taken before the old PDU's outlet rows are
// deleted.
bool EvaluatePDUStatus(const QString &PDUData, qint16 GroupIdx, const platform::Clock &clock,
                       StatusEvaluationSink &sink);

} // namespace corvantis
