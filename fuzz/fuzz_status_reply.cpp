// Any reply handed on as a status or identity reply, in byte notation as the
// link gives it or as damaged notation: every field read from the bytes it
// names (only the characters 32 to 126, trimmed; the flag and outlet bits of
// their bytes), a PDU index of 00 to 15 or none, and an evaluation that
// stores only for the PDU the reply names, the stored readings being the
// reply's, and that changes nothing when the same reply comes again.
//
// The input: the group index (first byte, 15 is out of range), whether the
// rest is taken as reply bytes or as notation text (second byte, lowest
// bit), then the reply.

#include "device_link/IPDongleTable.h"
#include "device_link/mConvertion.h"
#include "fuzz/FuzzCheck.h"
#include "service/IdentityReplies.h"
#include "service/PDUStatusEvaluation.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace corvantis;

namespace {

struct Recorder : StatusEvaluationSink {
    struct Store {
        qint16 group, pdu, outlet;
        QStringList columns;
    };
    QList<Store> pdus, outlets;
    int logs = 0, mails = 0, deletes = 0;

    void writeGroupLog(GroupEvent, qint16, qint16, qint16, const QString &) override { ++logs; }
    void queueMail(const QString &) override { ++mails; }
    void deleteOutlets(qint16, qint16) override { ++deletes; }
    void storePDU(qint16 g, qint16 p, const QStringList &columns) override { pdus.append({g, p, -1, columns}); }
    void storeOutlet(qint16 g, qint16 p, qint16 o, const QStringList &columns) override
    {
        outlets.append({g, p, o, columns});
    }
};

// Bytes offset to offset + width - 1 of the reply as a field reads them,
// worked out from the bytes apart from the notation routines.
QString referenceText(const QByteArray &bytes, qsizetype offset, qsizetype width)
{
    QString kept;
    for (qsizetype i = offset; i < offset + width && i < bytes.size(); ++i) {
        const auto c = quint8(bytes.at(i));
        if (c >= 32 && c <= 126)
            kept += QChar(c);
    }
    while (kept.startsWith(u' '))
        kept.remove(0, 1);
    while (kept.endsWith(u' '))
        kept.chop(1);
    return kept;
}

bool bitOf(const QByteArray &bytes, qsizetype offset, int bit)
{
    return offset < bytes.size() && (quint8(bytes.at(offset)) >> bit) & 1;
}

bool isPrintableTrimmed(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    }
    return !text.startsWith(u' ') && !text.endsWith(u' ');
}

void checkAgainstBytes(const QByteArray &bytes, const QString &notation, const PDUStatusReply &reply)
{
    const QString index = referenceText(bytes, 3, 2);
    const bool digits = bytes.size() >= 5 && index.size() == 2 && index.at(0).isDigit() && index.at(1).isDigit();
    FUZZ_CHECK(reply.pduIndex == (digits && index.toInt() <= 15 ? index.toInt() : -1));
    FUZZ_CHECK(reply.PDUID == referenceText(bytes, 31, 8));
    FUZZ_CHECK(reply.CircuitALoading == referenceText(bytes, 39, 3));
    FUZZ_CHECK(reply.CircuitBLoading == referenceText(bytes, 42, 3));
    FUZZ_CHECK(reply.CircuitAThreshold == referenceText(bytes, 45, 3));
    FUZZ_CHECK(reply.CircuitBThreshold == referenceText(bytes, 48, 3));
    FUZZ_CHECK(reply.CircuitAMax == referenceText(bytes, 51, 3));
    FUZZ_CHECK(reply.CircuitBMax == referenceText(bytes, 54, 3));
    FUZZ_CHECK(reply.circuitAConnected == bitOf(bytes, 57, 7));
    FUZZ_CHECK(reply.circuitBConnected == bitOf(bytes, 57, 6));
    FUZZ_CHECK(reply.circuitAAlarm == bitOf(bytes, 57, 5));
    FUZZ_CHECK(reply.circuitBAlarm == bitOf(bytes, 57, 4));
    FUZZ_CHECK(reply.MTSNum == (bytes.size() > 58 ? QString::number(quint8(bytes.at(58))) : QString()));
    for (int o = 0; o < OutletCount; ++o)
        FUZZ_CHECK((reply.outletStates[std::size_t(o)] == u'1') == bitOf(bytes, 62 - o / 8, o % 8));

    FUZZ_CHECK(identityReplyModel(notation) == referenceText(bytes, 7, 22));
    QString name;
    for (const QChar c : referenceText(bytes, 7, 16)) {
        if (!QStringLiteral("#\"&';\\").contains(c))
            name += c;
    }
    FUZZ_CHECK(identityReplyName(notation) == name.trimmed());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A reply left alone is logged; the checks, not the log, judge it.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const auto group = qint16(data[0] % 16);
    const bool asBytes = (data[1] & 1) == 0;
    const QByteArray bytes = fuzz::bytesOf(data + 2, size - 2);
    const QString notation = asBytes ? toBytesToNotation(bytes, int(bytes.size()) - 1) : QString::fromLatin1(bytes);

    const PDUStatusReply reply = decodePDUStatusReply(notation);
    FUZZ_CHECK(reply.pduIndex >= -1 && reply.pduIndex <= 15);
    FUZZ_CHECK(reply.pduIndex == replyPDUIndex(notation));
    for (const QString *text : {&reply.PDUID, &reply.CircuitALoading, &reply.CircuitBLoading, &reply.CircuitAThreshold,
                                &reply.CircuitBThreshold, &reply.CircuitAMax, &reply.CircuitBMax})
        FUZZ_CHECK(isPrintableTrimmed(*text));
    FUZZ_CHECK(reply.MTSNum.isEmpty() || (reply.MTSNum.toInt() >= 0 && reply.MTSNum.toInt() <= 255));
    for (const QChar state : reply.outletStates)
        FUZZ_CHECK(state == u'0' || state == u'1');
    const QString model = identityReplyModel(notation);
    // A damaged element reads as the four characters it holds.
    FUZZ_CHECK(isPrintableTrimmed(model) && model.size() <= (asBytes ? 22 : 4 * 22));
    FUZZ_CHECK(modelSensorFlag(model) == (model.contains(u"/T") || model.contains(u'a') ? u"1" : u"0"));
    if (asBytes)
        checkAgainstBytes(bytes, notation, reply);

    // The evaluation, from a PDU seen for the first time: stored only for
    // the reply's PDU of a group in range, with the reply's readings.
    const bool inRange = group < GroupCount && reply.pduIndex >= 0;
    if (inRange)
        IPDongleTable[std::size_t(group)].PDUs[std::size_t(reply.pduIndex)] = PDURecord();
    const platform::ManualClock clock;
    Recorder first;
    (void)EvaluatePDUStatus(notation, group, clock, first);
    if (!inRange) {
        FUZZ_CHECK(first.pdus.isEmpty() && first.outlets.isEmpty() && first.logs == 0 && first.deletes == 0);
        return 0;
    }
    FUZZ_CHECK(first.pdus.size() == 1);
    FUZZ_CHECK(first.pdus[0].group == group && first.pdus[0].pdu == reply.pduIndex);
    const PDURecord &pdu = IPDongleTable[std::size_t(group)].PDUs[std::size_t(reply.pduIndex)];
    FUZZ_CHECK(pdu.PDUID == reply.PDUID && pdu.CircuitALoading == reply.CircuitALoading
               && pdu.CircuitBLoading == reply.CircuitBLoading && pdu.MTSNum == reply.MTSNum);
    const int outlets = qBound(0, reply.MTSNum.toInt(), OutletCount);
    FUZZ_CHECK(first.outlets.size() == outlets);
    for (qsizetype o = 0; o < first.outlets.size(); ++o) {
        FUZZ_CHECK(first.outlets[o].group == group && first.outlets[o].pdu == reply.pduIndex
                   && first.outlets[o].outlet == o);
        FUZZ_CHECK(pdu.Outlets[std::size_t(o)].OutletStatus == QString(reply.outletStates[std::size_t(o)]));
    }

    // The same reply again changes nothing.
    Recorder again;
    FUZZ_CHECK(!EvaluatePDUStatus(notation, group, clock, again));
    FUZZ_CHECK(again.pdus.size() == 1 && again.pdus[0].columns.isEmpty());
    FUZZ_CHECK(again.outlets.size() == outlets);
    for (const Recorder::Store &s : again.outlets)
        FUZZ_CHECK(s.columns.isEmpty());
    FUZZ_CHECK(again.logs == 0 && again.deletes == 0);
    return 0;
}
