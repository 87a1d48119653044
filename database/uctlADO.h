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

    // ---- Settings caches and settings changes ----

    // ---- Web logins, requests and processes, service status ----

    // ---- Event, reading and system logs; daily text export ----

    // Writes one row into the event log of the group at M_IPDongleIdx (0 to
    // 14), named from the PDUGroup that ConnectionTable holds there, with the
    // texts of the GroupEventCode M_EventNumber; M_UserID, when not empty,
    // prefixes the description. A number outside the codes writes no row. The
    // PDU and outlet indexes are checked only for codes that name them.
    // Throws DatabaseError for a group index outside 0 to 14 before any
    // statement, and for a failing statement or index check after the
    // trimming, which then stays done.
    void toSETSYSLog(qint16 M_EventNumber, const QString &M_UserID, qint16 M_IPDongleIdx = 0, qint16 M_PDUIdx = 0,
                     qint16 M_OutletIdx = 0, const QString &M_ExData = QString());
    // Writes one reading row of the PDU at (vIPDongleIdx, vPDUIdx) from its
    // PDURecord in IPDongleTable; the trimming counts that PDU's level only.
    void toSETTimeLog(qint16 vIPDongleIdx, qint16 vPDUIdx);
    // Writes one system log row with the texts of the SystemEventCode.
    void toSETOverallSYSLog(qint16 M_EventNumber, const QString &M_UserID, const QString &M_ExData = QString());

    // Each writes the daily text files of the day M_Date ("YYYY/MM/DD")
    // below the backup folder of the settings cache, replacing earlier ones:
    // every group's reading logs by level, every group's event log, the
    // system log. Returns false when a file could not be written (the others
    // are still written), so that the day is not counted as backed up. Throws
    // DatabaseError when M_Date is not a date, before anything is selected,
    // or when a selection fails. Lets pending events run after each row.
    bool toExportPDULog_TxttLog(const QString &M_Date);
    bool toExportSysLog_TxttLog(const QString &M_Date);
    bool toExportOverallSysLog_TxttLog(const QString &M_Date);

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
