#pragma once

#include "database/SettingsCache.h"
#include "device_link/ConnectionTable.h"
#include "device_link/IPDongleTable.h"
#include "device_link/mConvertion.h"
#include "service/PDUStatusEvaluation.h"
#include "tests/support/QtPrinters.h"
#include "tools/DongleSimulator.h"

#include <QStringList>

// Status replies as a simulated PDU sends them, in the byte notation the
// link hands to the evaluation, and a sink that records what an evaluation
// asks for.
namespace statustest {

inline QString notation(const QByteArray &bytes) { return corvantis::toBytesToNotation(bytes, int(bytes.size()) - 1); }

inline QString statusReply(const corvantis::SimulatedPDUReadings &readings, int pduIndex = 1, bool sensor = false)
{
    return notation(corvantis::DongleSimulator::statusReply(pduIndex, sensor ? 0x34 : 0x16, readings));
}

// An identity reply as a simulated PDU sends it to the read of the model
// (command byte 0x1A), the location (0x10), the name (0x15) or an outlet's
// name (0x11), with `text` as the text read.
inline QString identityReply(quint8 commandByte, const QByteArray &text, int outlet = 0, int pduIndex = 1)
{
    corvantis::SimulatedPDUReadings readings;
    readings.model = readings.name = readings.location = text;
    readings.outletNames[std::size_t(outlet)] = text;
    QByteArray frame("\x06PD", 3);
    frame += QByteArray::number(pduIndex).rightJustified(2, '0');
    frame += char(commandByte == 0x1A ? 0x1A : commandByte == 0x10 ? 0x10 : commandByte == 0x15 ? 0x15 : 0x11);
    frame += QByteArray::number(outlet).rightJustified(2, '0');
    frame += "G\r\n";
    return notation(corvantis::DongleSimulator::identityReply(pduIndex, frame, readings));
}

// Replaces byte `offset` of a reply in notation by another element or text.
inline QString withElement(QString reply, int offset, const QString &element)
{
    return reply.replace(4 * offset, 4, element);
}

class RecordingSink : public corvantis::StatusEvaluationSink {
public:
    void writeGroupLog(corvantis::GroupEvent event, qint16 g, qint16 p, qint16 o, const QString &exData) override
    {
        calls << QStringLiteral("log %1 %2 %3 %4 %5").arg(int(event)).arg(g).arg(p).arg(o).arg(exData);
        logs << event;
    }
    void queueMail(const QString &text) override
    {
        calls << QStringLiteral("mail ") + text;
        mails << text;
    }
    void deleteOutlets(qint16 g, qint16 p) override { calls << QStringLiteral("delete %1 %2").arg(g).arg(p); }
    void storePDU(qint16 g, qint16 p, const QStringList &columns) override
    {
        calls << QStringLiteral("pdu %1 %2 ").arg(g).arg(p) + columns.join(u',');
        pduColumns = columns;
    }
    void storeOutlet(qint16 g, qint16 p, qint16 o, const QStringList &columns) override
    {
        calls << QStringLiteral("outlet %1 %2 %3 ").arg(g).arg(p).arg(o) + columns.join(u',');
        outletColumns << columns;
    }
    void clear() { *this = RecordingSink(); }

    QStringList calls;
    QList<corvantis::GroupEvent> logs;
    QStringList mails;
    QStringList pduColumns;
    QList<QStringList> outletColumns;
};

inline void resetTables()
{
    for (corvantis::ConnectionRecord &c : corvantis::ConnectionTable)
        c = corvantis::ConnectionRecord{};
    for (int g = 0; g < corvantis::GroupCount; ++g)
        for (int p = 0; p < corvantis::PDUCount; ++p)
            corvantis::toClearPDU(g, p);
    corvantis::SettingsCache = corvantis::SettingsCacheRecord{};
}

// Empty tables, the group key at group g, alarm mail on with a 15-minute
// interval.
inline void setUpGroup(qint16 g, const QString &key)
{
    resetTables();
    corvantis::ConnectionTable[std::size_t(g)].PDUGroup = key;
    corvantis::SettingsCache.SMTPConfiguration.Enable = QStringLiteral("1");
    corvantis::SettingsCache.SMTPConfiguration.Interval = QStringLiteral("15");
}

} // namespace statustest
