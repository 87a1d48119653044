// The data access control's device-table members: the start-up loaders, the
// field-list writers, the outlet rename, the reset of a PDU that stopped
// answering and the deletions.

#include "database/uctlADO.h"

#include "database/IndexCheck.h"

#include "database/core/DatabaseError.h"
#include "database/DeviceRow.h"
#include "device_link/mGlobalVariablePDU.h"

namespace corvantis {

namespace {

// These three columns are the keys of the device tables. The loaders both sort by them and turn
// their text into array entries, so a select that left one out would give entryOfKey nothing to
// work on.
const QString kPDUGroup = QStringLiteral("PDUGroup");
const QString kDeviceLevel = QStringLiteral("DeviceLevel");
const QString kOutletID = QStringLiteral("OutletID");

void checkGroup(int g) { checkIndex(g, GroupCount, "group"); }

// Belongs before any subscript of IPDongleTable or ConnectionTable: the group is checked first,
// then the PDU within it.
void checkPDU(int g, int p)
{
    checkGroup(g);
    checkIndex(p, PDUCount, "PDU");
}

// The count is a parameter of its own because a field array may run on past the stored columns:
// PDURecord::Fields does, and toGETPDU passes StoredFieldCount to stop before the rest.
template<typename Fields>
QStringList fieldNames(const Fields &fields, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QLatin1String(fields[i].name));
    return names;
}

// Copies the named columns of a row into the record's fields of the same
// names. Every value is read before the first is stored, so a row with a
// missing column leaves its entry as it was.
template<typename Record, typename Fields>
void loadFields(Record &record, const Fields &fields, int count, const StatementRow &row)
{
    QStringList values;
    for (int i = 0; i < count; ++i)
        values.append(row.text(QLatin1String(fields[i].name)));
    for (int i = 0; i < count; ++i)
        record.*fields[i].member = values.at(i);
}

// Has no stored-row check, unlike insertRow: a select, an update to fixed values or a delete by
// key leaves the same rows when it is run twice.
StatementResult run(uctlADO &ado, const ComposedStatement &statement)
{
    return ado.runStatement(statement.sql, statement.values);
}

// The insert after an update found no row; a lost reply is checked by
// looking for the very row.
void insertRow(uctlADO &ado, const DeviceRow &row)
{
    // Composed once, with one reading of the clock, so that the check looks for exactly the values
    // that were sent.
    const ComposedStatement statement = row.insert(ado.clock().now());
    ado.runStatement(statement.sql, statement.values,
                     ado.rowStoredCheck(row.table().name, row.table().columnNames(), statement.values));
}

// The update of a field-list writer; true when a row took it.
bool updateRow(uctlADO &ado, const DeviceRow &row, const QStringList &fieldList, int fieldNumber)
{
    // PostgreSQL counts a matched row even when its values stay the same. Zero therefore means
    // that no row has these keys, which is what sends the toSET writers on to their insert.
    return run(ado, row.update(fieldList, fieldNumber, ado.clock().now())).rowsAffected != 0;
}

// The key texts come from the records in memory, not from the indexes, so a select or delete
// reaches the rows those records name at that moment. Callers check both indexes first.
QList<std::pair<QString, QString>> pduKeys(int g, int p)
{
    return {{kPDUGroup, ConnectionTable[g].PDUGroup}, {kDeviceLevel, IPDongleTable[g].PDUs[p].DeviceLevel}};
}

} // namespace

// ---- Loading ----

void uctlADO::toGETConnection()
{
    const auto &fields = ConnectionRecord::StoredFields;
    const StatementResult result =
        run(*this, selectStatement(QStringLiteral("tb_Connection"), fieldNames(fields, fields.size()), {}, kPDUGroup));
    // The key of a row, not its position in the result, picks the entry. A group without a row
    // keeps whatever its entry held before.
    for (const StatementRow &row : result.rows) {
        ConnectionRecord &record = ConnectionTable[entryOfKey(row.text(kPDUGroup), GroupCount, kPDUGroup)];
        loadFields(record, fields, fields.size(), row);
        // Run-time state starts afresh with each loaded row, after loadFields has succeeded for
        // it.
        record.LiveState = QStringLiteral("-");
        record.RequestNote.clear();
        record.DisconnectMailTime.clear();
    }
}

// Fills the text fields of each group's record and leaves its PDUs array alone; toGETPDU and
// toGETOutlet load that part.
void uctlADO::toGETIPDongle()
{
    const auto &fields = IPDongleRecord::Fields;
    const StatementResult result =
        run(*this, selectStatement(QStringLiteral("tb_IPDongle"), fieldNames(fields, fields.size()), {}, kPDUGroup));
    for (const StatementRow &row : result.rows) {
        IPDongleRecord &record = IPDongleTable[entryOfKey(row.text(kPDUGroup), GroupCount, kPDUGroup)];
        loadFields(record, fields, fields.size(), row);
    }
}

void uctlADO::toGETPDU(qint16 vIPDongleIdx)
{
    // The select below filters by the PDUGroup text in ConnectionTable, so a load of the
    // connections belongs before this one.
    checkGroup(vIPDongleIdx);
    const auto &fields = PDURecord::Fields;
    const StatementResult result =
        run(*this,
            selectStatement(QStringLiteral("tb_PDU"), fieldNames(fields, PDURecord::StoredFieldCount),
                            {{kPDUGroup, ConnectionTable[vIPDongleIdx].PDUGroup}}, kDeviceLevel));
    for (const StatementRow &row : result.rows) {
        PDURecord &pdu = IPDongleTable[vIPDongleIdx].PDUs[entryOfKey(row.text(kDeviceLevel), PDUCount, kDeviceLevel)];
        loadFields(pdu, fields, PDURecord::StoredFieldCount, row);
        // No PDU counts as not answering after a load, and no alarm or mail
        // time is pending.
        for (int i = PDURecord::StoredFieldCount; i < PDURecord::FieldCount; ++i)
            pdu.field(i).clear();
    }
}

void uctlADO::toGETOutlet(qint16 vIPDongleIdx, qint16 vPDUIdx)
{
    // The DeviceLevel that toGETPDU loaded is half of the key here, so the PDUs of the group are
    // loaded before their outlets.
    checkPDU(vIPDongleIdx, vPDUIdx);
    const auto &fields = OutletRecord::Fields;
    const StatementResult result = run(*this,
                                       selectStatement(QStringLiteral("tb_Outlet"), fieldNames(fields, fields.size()),
                                                       pduKeys(vIPDongleIdx, vPDUIdx), kOutletID));
    PDURecord &pdu = IPDongleTable[vIPDongleIdx].PDUs[vPDUIdx];
    for (const StatementRow &row : result.rows)
        loadFields(pdu.Outlets[entryOfKey(row.text(kOutletID), OutletCount, kOutletID)], fields, fields.size(), row);
}

// ---- Field-list writers ----

void uctlADO::toSETConnection(qint16 vConnIdx, const QStringList &vFieldList, qint16 vFieldNumber)
{
    // An empty field list ends here, before the index check: nothing is updated and no missing row
    // is inserted.
    if (vFieldNumber < 1)
        return;
    checkGroup(vConnIdx);
    // The values come from the record in memory, so a caller stores the new ones there first;
    // vFieldList just names the columns to update.
    const DeviceRow row = DeviceRow::connection(ConnectionTable[vConnIdx]);
    if (updateRow(*this, row, vFieldList, vFieldNumber))
        return;
    // Needed on the insert path alone: a new row must have keys that toGETConnection can later
    // turn back into an entry. The insert then takes the whole row, not just the listed fields.
    row.requireLoadableKeys();
    insertRow(*this, row);
}

void uctlADO::toSETIPDongle(qint16 vIPDongleIdx, const QStringList &vFieldList, qint16 vFieldNumber)
{
    if (vFieldNumber < 1)
        return;
    checkGroup(vIPDongleIdx);
    // The connection's record is passed along because the group's key lives there.
    const DeviceRow row = DeviceRow::ipDongle(ConnectionTable[vIPDongleIdx], IPDongleTable[vIPDongleIdx]);
    if (updateRow(*this, row, vFieldList, vFieldNumber))
        return;
    row.requireLoadableKeys();
    insertRow(*this, row);
}

void uctlADO::toSETPDU(qint16 vIPDongleIdx, qint16 vPDUIdx, const QStringList &vFieldList, qint16 vFieldNumber)
{
    if (vFieldNumber < 1)
        return;
    checkPDU(vIPDongleIdx, vPDUIdx);
    const ConnectionRecord &connection = ConnectionTable[vIPDongleIdx];
    PDURecord &pdu = IPDongleTable[vIPDongleIdx].PDUs[vPDUIdx];
    const DeviceRow row = DeviceRow::pdu(connection, pdu);
    if (updateRow(*this, row, vFieldList, vFieldNumber))
        return;
    // Comes before the defaults, so that keys refused here leave the record in memory untouched.
    row.requireLoadableKeys();
    setNewPDUDefaults(pdu);
    // The row is built again because the first one took its values before the defaults were set.
    // The defaults stay in the record as well, even when the insert fails.
    insertRow(*this, DeviceRow::pdu(connection, pdu));
}

void uctlADO::toSETOutlet(qint16 vIPDongleIdx, qint16 vPDUIdx, qint16 vOutletIdx, const QStringList &vFieldList,
                          qint16 vFieldNumber)
{
    if (vFieldNumber < 1)
        return;
    checkPDU(vIPDongleIdx, vPDUIdx);
    checkIndex(vOutletIdx, OutletCount, "outlet");
    const ConnectionRecord &connection = ConnectionTable[vIPDongleIdx];
    const PDURecord &pdu = IPDongleTable[vIPDongleIdx].PDUs[vPDUIdx];
    // Not const, unlike pdu, because a missing row makes setNewOutletDefaults write into this
    // entry.
    OutletRecord &outlet = IPDongleTable[vIPDongleIdx].PDUs[vPDUIdx].Outlets[vOutletIdx];
    const DeviceRow row = DeviceRow::outlet(connection, pdu, outlet);
    if (updateRow(*this, row, vFieldList, vFieldNumber))
        return;
    row.requireLoadableKeys();
    // As in toSETPDU, the defaults go into the record first and a fresh row then carries them to
    // the insert.
    setNewOutletDefaults(outlet);
    insertRow(*this, DeviceRow::outlet(connection, pdu, outlet));
}

// ---- Rename, reset, deletion ----

bool uctlADO::toChangeMTOutletName(qint16 V_IPdongleIdx, qint16 V_PDUIdx, qint16 V_OutletIdx, const QString &V_VAL)
{
    checkPDU(V_IPdongleIdx, V_PDUIdx);
    checkIndex(V_OutletIdx, OutletCount, "outlet");
    const PDURecord &pdu = IPDongleTable[V_IPdongleIdx].PDUs[V_PDUIdx];
    DeviceRow row = DeviceRow::outlet(ConnectionTable[V_IPdongleIdx], pdu, pdu.Outlets[V_OutletIdx]);
    const QString column = QStringLiteral("OutletName");
    // The new name goes into the row alone; the record in memory keeps the old one. With no stored
    // outlet the update takes no row and the result is false, as nothing is inserted here.
    row.setValue(column, V_VAL);
    return updateRow(*this, row, {column}, 1);
}

void uctlADO::toSETDisconnectedPDU(qint16 vIPDongleIdx, qint16 vPDUIdx)
{
    checkPDU(vIPDongleIdx, vPDUIdx);
    PDURecord &pdu = IPDongleTable[vIPDongleIdx].PDUs[vPDUIdx];
    // Memory changes first, since the row below is built from it. The placeholders remain there
    // even if the update fails.
    setDisconnectedPlaceholders(pdu);
    const QStringList &columns = disconnectedColumns();
    // The result is ignored on purpose of the flow: a PDU without a stored row stays without one.
    updateRow(*this, DeviceRow::pdu(ConnectionTable[vIPDongleIdx], pdu), columns, columns.size());
}

// The keys hold no OutletID, so one statement removes every outlet row of the PDU. The records in
// memory stay, and a later toSETOutlet would insert from them again.
void uctlADO::toDELETEOutlet(qint16 vIPDongleIdx, qint16 vPDUIdx)
{
    checkPDU(vIPDongleIdx, vPDUIdx);
    run(*this, deleteStatement(QStringLiteral("tb_Outlet"), pduKeys(vIPDongleIdx, vPDUIdx)));
}

void uctlADO::toDELETEPDU(qint16 vIPDongleIdx, qint16 vPDUIdx)
{
    checkPDU(vIPDongleIdx, vPDUIdx);
    // Names tb_PDU alone; the outlet rows have their own call, toDELETEOutlet.
    run(*this, deleteStatement(QStringLiteral("tb_PDU"), pduKeys(vIPDongleIdx, vPDUIdx)));
}

// Both arguments are passed on as array indexes, despite the word level in their names; they are
// not DeviceLevel texts.
void uctlADO::toDELOutlet(qint16 M_GroupLevel, qint16 M_PDULevel) { toDELETEOutlet(M_GroupLevel, M_PDULevel); }

void uctlADO::toDELPDU(qint16 M_GroupLevel, qint16 M_PDULevel) { toDELETEPDU(M_GroupLevel, M_PDULevel); }

} // namespace corvantis
