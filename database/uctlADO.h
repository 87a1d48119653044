#pragma once

#include "database/ClearedRequest.h"
#include "database/LogIndex.h"
#include "database/core/DatabaseConnection.h"
#include "database/LogEventCodes.h"
#include "database/RequestListItem.h"
#include "platform/Clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvantis {

struct RequestListItem;

// The main program's data access control: its one connection to the service
// database and the statements that the monitoring service runs. The table
// operations build on runStatement.
//
// Where the members live: uctlADO.cpp the connection; uctlADO_DeviceTables.cpp
// the device tables; uctlADO_Settings.cpp the settings caches and setters;
// uctlADO_Requests.cpp web logins, requests, processes and service status;
// uctlADO_Logs.cpp the event, reading and system logs; uctlADO_DailyExport.cpp
// the daily text export; uctlADO_PastLog.cpp the past-log reload and CSV
// export.
//
// How the SQL is made: a statement over a table whose columns the schema
// tables (SchemaTables) list - the device rows (DeviceRow), the settings
// loaders and setters, the log rows, the past-log views - is composed from
// those columns, so that a column is named in one place. A statement over a
// fixed handful of columns of one table (logins, requests, processes, the
// mail queue) is written out whole. Either way every value is a bound
// parameter, and table names come only from the schema or from checked group
// keys.
class uctlADO : public QObject {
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
    // connection is gone reopens the connection once and runs again, so only
    // reads and writes whose second run cannot change the outcome go here.
    // Throws DatabaseError when it fails.
    StatementResult runStatement(const QString &sql, const QStringList &values = {});
    // A write that a second run would change: after a lost connection it
    // runs again only when `firstRun` finds the first run did not take effect.
    StatementResult runStatement(const QString &sql, const QStringList &values,
                                 const DatabaseConnection::FirstRunCheck &firstRun);
    // A write that can neither run twice nor be checked: raised after a lost
    // connection.
    StatementResult runStatementOnce(const QString &sql, const QStringList &values = {});
    // Keeps the statement prepared between its runs on this connection, for
    // one that runs every minute for every PDU.
    void keepPreparedStatement(const QString &sql) { m_connection.keepPreparedStatement(sql); }
    // The check for an insert into `table`: it took effect when a row with
    // exactly these column values is there.
    DatabaseConnection::FirstRunCheck rowStoredCheck(const QString &table, const QStringList &columns,
                                                     const QStringList &values);
    // Statements run through runStatement since the control was made (a
    // statement run again after a reconnection counts once); for measuring
    // what a piece of work costs.
    quint64 statementCount() const { return m_statementCount; }

    // Where the row stamps, the log times and the export date come from:
    // the system clock unless a test sets another. The clock must outlive
    // this control.
    void setClock(platform::Clock &clock) { m_clock = &clock; }
    platform::Clock &clock() const { return *m_clock; }

    // ---- Device tables: loading, writing, rename, reset, deletion ----
    //
    // The rows of tb_Connection, tb_IPDongle, tb_PDU and tb_Outlet and the
    // process-wide ConnectionTable and IPDongleTable. Rows are found by the
    // keys the records hold now: PDUGroup of the group's ConnectionRecord
    // (also for dongle, PDU and outlet rows), DeviceLevel of the PDURecord,
    // OutletID of the OutletRecord. Indexes count from 0 (group 0..14, PDU
    // 0..15, outlet 0..23); one outside its range throws DatabaseError
    // before anything is changed, and so does a failing statement, leaving
    // what the call did before it.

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

    // Start-up loaders of SettingsCache, PastLogTable and SystemUserTable,
    // called once each, in this order, after toChangeSNMPServer. Each copies
    // its row(s) into the cache; a missing row leaves its fields as they
    // were, except "TempUnit", which toGETTempUnit inserts with "0". A table
    // with more rows than its cache has entries fills the entries and leaves
    // the further rows out. A loader whose statement fails logs the failure
    // and leaves its cache untouched, so start-up goes on with the next one.
    void toGETBackupSetting();
    void toGETAutoRefresh();
    void toGETAutoScan();
    void toGETTempUnit();
    void toGETSNMP();
    void toGETSMTP();
    void toGETSMTPRecipient();
    void toGETPastLog();
    void toGETSystemUser();
    void toGETLogPastLog();

    // Setters: one update each; true when a row changed (also when the value
    // stored equals the old one), false when no row matched. They never
    // touch a cache: the caller stores the new value there first, and the
    // setters keyed by a cache entry take their key (and toChangePastLog,
    // toChangeSMTPRecipient and toChangeLogPastLog their values) from it.
    // A failing statement, an index outside its table, or a value refused
    // by isSingleLineText (backup path, SNMP port and community, SMTP server,
    // port, sender address and name, recipient address) throws DatabaseError
    // before anything is written.
    bool toChangeBackupSettingEnable(const QString &V_VAL);
    // V_VAL with every backslash doubled, as the backup-path request carries
    // it; stored with single backslashes.
    bool toChangeBackupSettingPath(const QString &V_VAL);
    bool toChangeSystemSettingAutoRefresh(const QString &V_VAL);
    bool toChangeSystemSettingAutoScan(const QString &V_VAL);
    bool toChangeSystemSettingTempUnit(const QString &V_VAL);
    bool toChangeSNMPEnable(const QString &V_VAL);
    bool toChangeSNMPServer(const QString &V_VAL);
    bool toChangeSNMPPort(const QString &V_VAL);
    bool toChangeSNMPCommunityString(const QString &V_VAL);
    bool toChangeSMTPEnable(const QString &V_VAL);
    bool toChangeSMTPServer(const QString &V_VAL);
    bool toChangeSMTPPort(const QString &V_VAL);
    bool toChangePOP3Server(const QString &V_VAL);
    bool toChangePOP3Port(const QString &V_VAL);
    bool toChangeSMTPUserEmail(const QString &V_VAL);
    bool toChangeSMTPUserName(const QString &V_VAL);
    bool toChangeSMTPUserPassword(const QString &V_VAL);
    bool toChangeSMTPInterval(const QString &V_VAL);
    // Writes Type to toDate of PastLogTable[V_PDUGroupIdx] into the row of
    // its PDUGroup.
    bool toChangePastLog(qint16 V_PDUGroupIdx);
    // Writes the EmailAddress that SettingsCache.MailRecipient[V_Idx] holds
    // into the row of its Idx; V_VAL, the same text, is not read.
    bool toChangeSMTPRecipient(qint16 V_Idx, const QString &V_VAL);
    // The user setters update the row of SystemUserTable[V_Idx].SystemUserID.
    bool toChangeSystemUserName(qint16 V_Idx, const QString &V_VAL);
    // V_VAL is the PasswordDigest of the new password, stored as given.
    bool toChangeSystemUserPassword(qint16 V_Idx, const QString &V_VAL);
    bool toChangeSystemUserEnable(qint16 V_Idx, const QString &V_Enable, const QString &V_Name,
                                  const QString &V_Password);
    // Writes the six fields of SettingsCache.SYSLogPastLog.
    bool toChangeLogPastLog();

    // ---- Web logins, requests and processes, service status ----

    // True when a user of tb_SystemUser has exactly this login name and
    // password digest (both compared as passed, case included); M_SYSID then
    // receives the user's key. An empty name or digest is never a user, as
    // free slots hold both empty. M_SYSID is left alone on false.
    bool toAuthenticateUserLogin(const QString &M_UserID, const QString &M_Password, QString &M_SYSID);
    // Ends every login of the user, whatever its age.
    void toDeleteTimeoutLogin(const QString &M_SYSID);
    // Logs in the passport row that the web front end wrote beforehand; no
    // such row, nothing is written.
    void toCreatePassport(const QString &M_SYSID, const QString &M_Passport);
    void toDeletePassport(const QString &M_Passport);

    // Appends every new request (Status "1") to rList as a RequestListItem,
    // oldest LastDateModified first, marking each taken (Status "0"). A row
    // is queued only when this call's own marking changed it, so a request
    // that another connection took first, or that the front end removed in
    // the meantime, is never carried out twice.
    void toGETRequest(RequestList &rList);
    // Sets Output of the request; a missing request changes nothing.
    void toSETRequestByID(const QString &M_Index, const QString &M_VAL);
    // Deletes the tb_Process row of a ProcessToken or RequestID; a missing
    // row changes nothing.
    void toSETRequest(const QString &index);
    // Inserts the tb_Process row of a device command in flight; a key that
    // is already there raises DatabaseError.
    void toAddRequest(const QString &index, const QString &VAL);
    // Inserts the tb_Process row of one device command of the request, keyed
    // by a ProcessToken that no row holds yet, with the group key as its
    // Value; returns the token. Throws DatabaseError when a statement fails.
    QString toAddProcessRow(const QString &RequestID, const QString &PDUGroup,
                            const RandomFraction &fraction = processRandomFraction);
    // Counts the call; every tenth call ages each taken request by one and
    // deletes those already aged three times. A request whose Timeout is no
    // number is deleted rather than stopping the sweep, as it could never
    // age out otherwise.
    void toDELETERequest();

    // Drops everything that belongs to a run (logins, processes, requests)
    // and the stored link and PDU states; called at start-up and shutdown.
    // `report` hears of each request cleared, with its state, and of an
    // answer of the clearing statement that was lost.
    void toStartupDatabase(const StartupResetReport &report = {});
    // Writes the service status ("2" starting, "1" running, "0" stopped)
    // for the web front end; without the "Service" row nothing is written.
    void toStartedService(const QString &M_SysStatus);

    // ---- Event, reading and system logs; daily text export ----

    // Writes one row into the event log of the group at M_IPDongleIdx (0 to
    // 14), named from the PDUGroup that ConnectionTable holds there, with the
    // texts of the GroupEvent M_EventNumber; M_UserID, when not empty,
    // prefixes the description. A value that is no GroupEvent writes no row.
    // The PDU and outlet indexes are checked only for events that name them.
    // Throws DatabaseError for a group index outside 0 to 14 before any
    // statement, and for a failing statement or index check after the
    // trimming, which then stays done. The row carries M_Moment, the
    // clock's now when that is null: a row written late keeps the moment of
    // its event, so the log reads in order.
    void toSETSYSLog(GroupEvent M_EventNumber, const QString &M_UserID, qint16 M_IPDongleIdx = 0, qint16 M_PDUIdx = 0,
                     qint16 M_OutletIdx = 0, const QString &M_ExData = QString(),
                     const QDateTime &M_Moment = QDateTime());
    // Writes one reading row of the PDU at (vIPDongleIdx, vPDUIdx) from its
    // PDURecord in IPDongleTable; the trimming keeps that PDU's level only.
    // The level's row count is kept in memory from its first count on (see
    // m_readingCounts); it is counted again only after a failure on the log.
    void toSETTimeLog(qint16 vIPDongleIdx, qint16 vPDUIdx);
    // A reading row that could not be written, and why.
    struct TimeLogFailure {
        qint16 pdu;
        QString reason;
    };
    // The rows of one group's minute: for each PDU index of vPDUIdxs the
    // row toSETTimeLog writes, with the same trimming, all in one
    // transaction. When the transaction fails, the rows are written one at a
    // time instead, so one bad row never loses the others. Returns the rows
    // that were not written.
    QList<TimeLogFailure> toSETTimeLogs(qint16 vIPDongleIdx, const QList<qint16> &vPDUIdxs);
    // Writes one system log row with the texts of the SystemEvent; a value
    // that is none writes no row.
    void toSETOverallSYSLog(SystemEvent M_EventNumber, const QString &M_UserID, const QString &M_ExData = QString());

    // Each writes the daily text files of the day M_Date ("YYYY/MM/DD")
    // below the backup folder of the settings cache, replacing earlier ones:
    // every group's reading logs by level, every group's event log, the
    // system log. Returns false when a file could not be written (the others
    // are still written), so that the day is not counted as backed up; the
    // first such file's reason goes into `error` (if given and still empty)
    // and nothing is logged here: the caller logs once for the whole day,
    // where an unwritable folder would give a line for each file. Throws
    // DatabaseError when M_Date is not a date, before anything is selected,
    // or when a selection fails. Lets pending events run after each row.
    bool toExportPDULog_TxttLog(const QString &M_Date, QString *error = nullptr);
    bool toExportSysLog_TxttLog(const QString &M_Date, QString *error = nullptr);
    bool toExportOverallSysLog_TxttLog(const QString &M_Date, QString *error = nullptr);

    // ---- Daily log reader, past-log reload, CSV export ----

    // The web server's document root, below which the CSV exports go. The
    // service sets it once at start-up from the key WWWPath of section Apache
    // of Config.ini; until then it is empty, and an export writes no file
    // and returns no names.
    void setWWWPath(const QString &path) { m_WWWPath = path; }
    QString WWWPath() const { return m_WWWPath; }

    // Empties the past-log view of the group of PastLogTable[M_PDUGroupIdx]
    // and fills it from the daily files of the entry's period: Type "0" the
    // reading log of the level Par, "1" the event log, any other Type
    // nothing. Rows are keyed "0", "1", ... oldest day first, each day in
    // file order; a day without a readable file adds none, and a period
    // whose from lies after its to holds no day. Only the days that have a
    // daily file are read (their folders listed once), so a period of years
    // costs its recorded days; pending events run after each day read.
    // Throws DatabaseError before anything changes for an index outside 0 to
    // 14, a PDUGroup that is no group key, a period that is not two calendar
    // dates, a Par that is no level for Type "0", or
    // while a reload or CSV export of the same view runs (a second one would
    // empty the table under the first); and for a failing statement, leaving
    // the rows of the days before in place.
    void toLoadPastLog(qint16 M_PDUGroupIdx);
    // The same for tb_SYSTempLog from the system log's daily files and the
    // period SettingsCache.SYSLogPastLog.
    void toLoadLogPastLog();
    // Empties the group's past-log view and writes one CSV file per level
    // "01" to "16" of the group's reading log over the entry's period, newest
    // reading first, into WWWPath()/Temp_YYYYMMDD/ (today's date). M_FileName,
    // when given, receives the 16 names as Temp_YYYYMMDD\<file>.csv joined by
    // the character 31, or the empty text when a file could not be written.
    // A level with more than PDULogCSVMaxLines - 1 readings keeps the newest;
    // its older days are not read once its file is full.
    // Throws as toLoadPastLog (Type and Par are not read).
    void toExportPDULog_CSVLog(qint16 M_PDUGroupIdx, QString *M_FileName = nullptr);
    // Asked once the program is to close: a reload or CSV export that runs
    // ends at its next day (the view keeps the rows read so far, an export
    // gives no names), and one that starts later reads no day, so that a
    // shutdown never waits for a long period to be read.
    void toStopPastLogs() { m_pastLogsStopped = true; }

private:
    std::optional<StatementResult> markingAfterLostReply(const QString &requestID);
    DatabaseConnection m_connection;
    platform::Clock *m_clock = &platform::systemClock();
    quint64 m_statementCount = 0;

    // ---- state: device tables ----

    // ---- state: settings ----

    // ---- state: logins, requests ----
    // Calls of toDELETERequest since its last sweep, 0 to 9.
    qint16 RequestSweepCount = 0;

    // ---- state: logs ----
    struct ReadingRow;
    ReadingRow readingRow(qint16 vIPDongleIdx, qint16 vPDUIdx);
    void writeReadingRow(ReadingRow &row);
    void writeReadingRows(const QList<ReadingRow *> &rows);
    QHash<QString, int> &readingCounts(const QString &table, const QStringList &levels);
    void trimReadingLevel(const QString &table, const QString &level);
    // Rows of each level of each reading log: counted when a level is first
    // written, then kept in step by this control's trims and inserts, as
    // nothing else writes the reading logs. A failure of a statement on a
    // reading log drops that log's counts, and a new connection all of them,
    // so the next row counts afresh what the server really holds.
    QHash<QString, QHash<QString, int>> m_readingCounts;

    // ---- state: past-log reload ----
    QString m_WWWPath;
    // The past-log views that a reload or CSV export is filling or emptying
    // at the moment; its per-day yields let further requests run meanwhile.
    QStringList m_pastLogViewsBusy;
    bool m_pastLogsStopped = false;
};

} // namespace corvantis
