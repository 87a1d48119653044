#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSqlQuery;

namespace corvantis {

// One row that a statement returned, every value as text (a NULL reads as
// the empty text).
class StatementRow
{
public:
    StatementRow(std::shared_ptr<const QStringList> columns, QStringList values);

    // The value of the named column; throws DatabaseError when the statement
    // returned no column of that name, as a misspelt column must not read as
    // an empty value.
    QString text(const QString &column) const;
    QString text(qsizetype index) const;
    qsizetype size() const { return m_values.size(); }

private:
    std::shared_ptr<const QStringList> m_columns;
    QStringList m_values;
};

struct StatementResult
{
    QList<StatementRow> rows;
    // Rows that an INSERT, UPDATE or DELETE changed.
    int rowsAffected = 0;
};

// The main program's data access control: its one connection to the service
// database and the statements that the monitoring service runs. The table
// operations build on runStatement.
class uctlADO : public QObject
{
    Q_OBJECT

public:
    explicit uctlADO(QObject *parent = nullptr);
    ~uctlADO() override;

    // Opens the connection to vDatabase as vUser. vDataSource is accepted
    // and not used. A failure to open is dropped without a report: the first
    // statement tries to open the connection again and raises an error if
    // that fails too.
    void toOpenConn(const QString &vPassword, const QString &vUser, const QString &vDataSource,
                    const QString &vDatabase);
    // Closes the connection and forgets it; every statement after this
    // raises DatabaseError. Closing a connection that never opened does
    // nothing.
    void toCloseConn();

    // Runs one statement with `values` bound to its '?' marks in order, each
    // as text (an empty or null QString as the empty text, never as NULL);
    // each statement commits by itself. A statement that fails because the
    // connection is gone reopens the connection once and runs again.
    // Throws DatabaseError when it fails.
    StatementResult runStatement(const QString &sql, const QStringList &values = {});

    // ---- Device tables: loading, writing, rename, reset, deletion ----
    //
    // The rows of tb_Connection, tb_IPDongle, tb_PDU and tb_Outlet and the
    // process-wide ConnectionTable and IPDongleTable. Rows are found by the
    // keys the records hold now: PDUGroup of the group's ConnectionRecord
    // (also for dongle, PDU and outlet rows), DeviceLevel of the PDURecord,
    // OutletID of the OutletRecord. Indexes count from 0 (group 0..14, PDU
    // 0..15, outlet 0..23); one outside its range, a failing statement or a
    // row that cannot be placed throws DatabaseError before anything of that
    // call is changed.

    // Start-up loaders, called once each before any link starts:
    // toGETConnection and toGETIPDongle, then for every group with a
    // PDUGroup toGETPDU, then for every PDU with a DeviceLevel toGETOutlet.
    // Each fills only the entries of the rows it reads (key text as a number
    // minus one) and clears nothing. A row whose key is no number or lies
    // outside its table throws at that row; the rows before it stay loaded.
    // toGETConnection sets LiveState to "-" and empties RequestNote and
    // DisconnectMailTime of each loaded group; LinkControl is left alone.
    void toGETConnection();
    void toGETIPDongle();
    // Also empties the 15 in-memory evaluation fields of each loaded PDU.
    void toGETPDU(qint16 vIPDongleIdx);
    void toGETOutlet(qint16 vIPDongleIdx, qint16 vPDUIdx);

    // Field-list writers: the first vFieldNumber names of vFieldList are the
    // columns whose record fields the caller has just set; each is written
    // from the record, and LastDateModified is stamped. A count below 1
    // writes nothing and checks nothing. Key columns and LastDateModified in
    // the list are passed over; a name that is no column of the table (case
    // and blanks count) throws and writes nothing. When no row took the
    // update the whole row is inserted from the record; toSETPDU and
    // toSETOutlet first store the new-row defaults in the record. No row is
    // inserted whose keys are not two-digit texts in range.
    void toSETConnection(qint16 vConnIdx, const QStringList &vFieldList, qint16 vFieldNumber);
    void toSETIPDongle(qint16 vIPDongleIdx, const QStringList &vFieldList, qint16 vFieldNumber);
    void toSETPDU(qint16 vIPDongleIdx, qint16 vPDUIdx, const QStringList &vFieldList, qint16 vFieldNumber);
    void toSETOutlet(qint16 vIPDongleIdx, qint16 vPDUIdx, qint16 vOutletIdx, const QStringList &vFieldList,
                     qint16 vFieldNumber);

    // Sets OutletName and LastDateModified of the outlet's row; true when a
    // row took it. Neither inserts a row nor changes the record, whose
    // OutletName the caller has set already.
    bool toChangeMTOutletName(qint16 V_IPdongleIdx, qint16 V_PDUIdx, qint16 V_OutletIdx, const QString &V_VAL);
    // Puts the placeholders of readings that are not available into the
    // PDU's record and then into its row (no row is inserted when none is
    // there); the placeholders stay in memory when the update fails.
    void toSETDisconnectedPDU(qint16 vIPDongleIdx, qint16 vPDUIdx);
    // Delete every tb_Outlet row of the PDU, or its tb_PDU row; the records
    // are not touched, the caller clears them afterwards. Outlet rows refer
    // to their PDU's row, so a caller removing a PDU deletes them first.
    void toDELETEPDU(qint16 vIPDongleIdx, qint16 vPDUIdx);
    void toDELETEOutlet(qint16 vIPDongleIdx, qint16 vPDUIdx);
    void toDELPDU(qint16 M_GroupLevel, qint16 M_PDULevel);
    void toDELOutlet(qint16 M_GroupLevel, qint16 M_PDULevel);

    // ---- Settings caches and settings changes ----

    // ---- Web logins, requests and processes, service status ----

    // ---- Event, reading and system logs; daily text export ----

    // ---- Daily log reader, past-log reload, CSV export ----

private:
    std::optional<StatementResult> tryStatement(const QString &sql, const QStringList &values, QString *failure);
    bool connectionGone();

    QString m_connectionName;

    // ---- state: device tables ----

    // ---- state: settings ----

    // ---- state: logins, requests ----

    // ---- state: logs ----

    // ---- state: past-log reload ----
};

} // namespace corvantis
