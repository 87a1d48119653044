/*
 * Takes a PDU's identity replies into its record in memory and passes the names of the changed
 * columns to the sink. Each Apply routine finds the record with pduOfReply, cuts the text out of
 * the reply, sets fields through ChangedColumns and stores them through storeIdentity, which takes
 * them back on failure. The model reply does more: readModelLayout builds the outlets from the
 * model file, and these are stored one by one before the PDU's own columns.
 */
#include "service/IdentityReplies.h"

#include "service/PDUStatusEvaluation.h"
#include "service/ServiceLogging.h"

#include "device_link/IPDongleTable.h"
#include "device_link/mConvertion.h"
#include "device_link/mGSini.h"
#include "platform/TextFormats.h"
#include "platform/TextChecks.h"

#include <utility>

namespace corvantis {

namespace {

constexpr int TextOffset = 7;
constexpr int ModelWidth = 22;
constexpr int NameWidth = 16;

// Returns null when the reply cannot be placed, and the callers then stop without a change. The
// PDU index is tested only for being negative, so replyPDUIndex has to keep it below the size of
// PDUs.
PDURecord *pduOfReply(const QString &PDUData, qint16 group, int *pduIndex)
{
    *pduIndex = replyPDUIndex(PDUData);
    if (group < 0 || group >= GroupCount || *pduIndex < 0) {
        qCWarning(lcService) << "identity reply for group index" << group << "without a PDU index 00 to 15 left alone";
        return nullptr;
    }
    return &IPDongleTable[std::size_t(group)].PDUs[std::size_t(*pduIndex)];
}

// Runs the store of the changes; when it fails they are taken back and the
// PDU's identity reads are due again, so that its next status reply queues
// them and their answers store what this one could not.
template<typename Store>
void storeIdentity(PDURecord &pdu, ChangedColumns &changed, Store &&store)
{
    try {
        changed.storeOrUndo(std::forward<Store>(store));
    } catch (...) {
        // By now storeOrUndo has put the old texts back. The exception goes on, so the caller
        // still learns of the failure.
        pdu.IdentityReadsDue = true;
        throw;
    }
}

} // namespace

QString identityReplyModel(const QString &PDUData) { return statusReplyText(PDUData, TextOffset, ModelWidth); }

QString identityReplyName(const QString &PDUData)
{
    // The characters are removed after the cut to 16 bytes, so a name holding some of them comes
    // out shorter; no later byte moves up.
    return toRemoveSpecialChar(statusReplyText(PDUData, TextOffset, NameWidth));
}

QString modelSensorFlag(const QString &model)
{
    // "/TH" holds "/T"; the lower-case "a" marks the sensor in some makers' names.
    const bool sensor = model.contains(QLatin1String("/T")) || model.contains(u'a');
    return sensor ? QStringLiteral("1") : QStringLiteral("0");
}

// Example: rows "AB0,C", order "2,1,3" and control "101" give three outlets: "01" with number 2,
// type A, control 0, circuit 0; "02" with number 1, type B, control 1, circuit 0; "03" with number
// 3, type C, control 1, circuit 1. The total is 3.
ModelLayout readModelLayout(const QString &model, const QString &modelFile)
{
    ModelLayout layout;
    // An empty text splits into one empty row, which has no outlets; the layout then ends with
    // total 0 and still counts as complete.
    const QStringList rows = toGetINI(model, QStringLiteral("RowDataV2"), modelFile).split(u',');
    const QStringList order = toGetINI(model, QStringLiteral("OutletOrderV2"), modelFile).split(u',');
    const QString control = toGetINI(model, QStringLiteral("OutletControlV2"), modelFile);
    // Runs on across the rows, so the order list is read as one sequence and not per row.
    int o = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QString &row = rows.at(r);
        const auto n = int(row.size() - row.count(u'0'));
        // Counted before the row's outlets are checked: in an incomplete layout the total can be
        // larger than the number of outlets.
        layout.total += n;
        for (int k = 1; k <= n; ++k) {
            // Ends the layout at the first outlet beyond OutletCount or without an order entry.
            // This also keeps the outlets within the record's array, which ApplyPDUModel indexes
            // without a further test.
            if (o >= OutletCount || o >= order.size()) {
                layout.complete = false;
                return layout;
            }
            const QString &entry = order.at(o);
            bool ok = false;
            const int position = entry.toInt(&ok);
            if (!ok || position < 1) {
                layout.complete = false;
                return layout;
            }
            ModelOutlet outlet;
            outlet.OutletID = platform::twoDigits(o + 1);
            outlet.OutletNumber = entry;
            outlet.OutletType = row.at(k - 1);
            // The flag is looked up by outlet number, not by running index; a number past the end
            // of the control text gets an empty flag.
            outlet.OutletControl = position <= control.size() ? QString(control.at(position - 1)) : QString();
            outlet.CircuitType = QString::number(r);
            layout.outlets.push_back(outlet);
            ++o;
        }
    }
    return layout;
}

void ApplyPDUModel(const QString &PDUData, qint16 group, const QString &modelFile, StatusEvaluationSink &sink)
{
    int p = -1;
    PDURecord *pdu = pduOfReply(PDUData, group, &p);
    if (!pdu)
        return;
    const QString model = identityReplyModel(PDUData);
    const ModelLayout layout = readModelLayout(model, modelFile);
    // The outlets found before a fault in the layout are stored as well. Each has its own
    // ChangedColumns, so a failing store takes back that outlet alone; those before it stay
    // stored, and the exception skips the rest.
    for (std::size_t o = 0; o < layout.outlets.size(); ++o) {
        const ModelOutlet &values = layout.outlets[o];
        OutletRecord &outlet = pdu->Outlets[o];
        ChangedColumns changed;
        changed.set(outlet.OutletID, values.OutletID, QLatin1StringView("OutletID"));
        changed.set(outlet.OutletNumber, values.OutletNumber, QLatin1StringView("OutletNumber"));
        changed.set(outlet.OutletType, values.OutletType, QLatin1StringView("OutletType"));
        changed.set(outlet.OutletControl, values.OutletControl, QLatin1StringView("OutletControl"));
        changed.set(outlet.CircuitType, values.CircuitType, QLatin1StringView("CircuitType"));
        storeIdentity(*pdu, changed, [&] { sink.storeOutlet(group, qint16(p), qint16(o), changed.names()); });
    }
    if (!layout.complete) {
        qCWarning(lcService).noquote() << "model" << platform::logQuoted(model) << "has no usable outlet layout in"
                                       << platform::logQuoted(modelFile);
        return;
    }
    // The model number is set last, after every outlet has been stored, so a failure among the
    // outlets leaves the old model in the record.
    ChangedColumns changed;
    changed.set(pdu->ModelNumber, model, QLatin1StringView("ModelNumber"));
    changed.set(pdu->TotalOutletNum, QString::number(layout.total), QLatin1StringView("TotalOutletNum"));
    changed.set(pdu->HumidityStatus, modelSensorFlag(model), QLatin1StringView("HumidityStatus"));
    storeIdentity(*pdu, changed, [&] { sink.storePDU(group, qint16(p), changed.names()); });
}

namespace {

// The member and the column name must belong together: the first says what changes in memory, the
// second what the sink is told to write.
void applyPDUText(const QString &PDUData, qint16 group, QString PDURecord::*field, const char *column,
                  StatusEvaluationSink &sink)
{
    int p = -1;
    PDURecord *pdu = pduOfReply(PDUData, group, &p);
    if (!pdu)
        return;
    ChangedColumns changed;
    changed.set(pdu->*field, identityReplyName(PDUData), QLatin1StringView(column));
    storeIdentity(*pdu, changed, [&] { sink.storePDU(group, qint16(p), changed.names()); });
}

} // namespace

void ApplyPDULocation(const QString &PDUData, qint16 group, StatusEvaluationSink &sink)
{
    applyPDUText(PDUData, group, &PDURecord::Location, "Location", sink);
}

void ApplyPDUName(const QString &PDUData, qint16 group, StatusEvaluationSink &sink)
{
    applyPDUText(PDUData, group, &PDURecord::Name, "Name", sink);
}

void ApplyOutletNames(const QString &PDUData, qint16 group, qint16 outlet, StatusEvaluationSink &sink)
{
    int p = -1;
    PDURecord *pdu = pduOfReply(PDUData, group, &p);
    if (!pdu)
        return;
    // Tested before the cast to std::size_t, which would turn a negative index into a huge one.
    if (outlet < 0 || outlet >= OutletCount) {
        qCWarning(lcService) << "outlet name reply for outlet index" << outlet << "left alone";
        return;
    }
    ChangedColumns changed;
    changed.set(pdu->Outlets[std::size_t(outlet)].OutletName, identityReplyName(PDUData),
                QLatin1StringView("OutletName"));
    storeIdentity(*pdu, changed, [&] { sink.storeOutlet(group, qint16(p), outlet, changed.names()); });
}

} // namespace corvantis
