// uctlADO: web logins and passports, requests and processes, service status
// and the reset at start-up and shutdown. The web front end writes tb_Request
// and tb_SystemUserLoggedin rows through its own connection at any time.

#include "database/uctlADO.h"

#include "database/DeviceRow.h"
#include "database/ProcessToken.h"

#include "database/RequestListItem.h"

#include <QDateTime>

namespace corvantis {

namespace {

const QString kNew = QStringLiteral("1");
const QString kTaken = QStringLiteral("0");
// A taken request is aged by this many sweeps before the next one deletes it.
constexpr int kRequestSweepsKept = 3;
constexpr qint16 kCallsPerRequestSweep = 10;

} // namespace

// Only one service runs against the database and the front end never sets a
// request back to new, so a request found taken after the reply of its
// marking was lost was taken by that very marking; one still new was not
// marked, and one gone was deleted by the front end meanwhile.
std::optional<StatementResult> uctlADO::markingAfterLostReply(const QString &requestID)
{
    const StatementResult found =
        m_connection.run(QStringLiteral("SELECT \"Status\" FROM \"tb_Request\" WHERE \"RequestID\" = ?"), {requestID});
    if (!found.rows.isEmpty() && found.rows.first().text(QStringLiteral("Status")) == kNew)
        return std::nullopt;
    StatementResult outcome;
    outcome.rowsAffected = found.rows.isEmpty() ? 0 : 1;
    return outcome;
}

bool uctlADO::toAuthenticateUserLogin(const QString &M_UserID, const QString &M_Password, QString &M_SYSID)
{
    if (M_UserID.isEmpty() || M_Password.isEmpty())
        return false;
    // The driver would cut both texts at a NUL and let "admin\0x" in as admin.
    if (M_UserID.contains(QChar(0)) || M_Password.contains(QChar(0)))
        return false;
    // Ordered so that two users with the same name and digest always give
    // the same key.
    const StatementResult found = runStatement(
        QStringLiteral("SELECT \"SystemUserID\" FROM \"tb_SystemUser\" WHERE \"UserID\" = ? AND \"Password\" = ? "
                       "ORDER BY \"SystemUserID\""),
        {M_UserID, M_Password});
    if (found.rows.isEmpty())
        return false;
    M_SYSID = found.rows.first().text(QStringLiteral("SystemUserID"));
    return true;
}

void uctlADO::toDeleteTimeoutLogin(const QString &M_SYSID)
{
    runStatement(QStringLiteral("DELETE FROM \"tb_SystemUserLoggedin\" WHERE \"SystemUserID\" = ?"), {M_SYSID});
}

void uctlADO::toCreatePassport(const QString &M_SYSID, const QString &M_Passport)
{
    runStatement(QStringLiteral("UPDATE \"tb_SystemUserLoggedin\" SET \"Passport\" = ?, \"SystemUserID\" = ?, "
                                "\"Status\" = ?, \"LastDateModified\" = ? WHERE \"Passport\" = ?"),
                 {M_Passport, M_SYSID, QStringLiteral("1"), modificationStamp(clock().now()), M_Passport});
}

void uctlADO::toDeletePassport(const QString &M_Passport)
{
    runStatement(QStringLiteral("DELETE FROM \"tb_SystemUserLoggedin\" WHERE \"Passport\" = ?"), {M_Passport});
}

void uctlADO::toGETRequest(RequestList &rList)
{
    const StatementResult fresh = runStatement(
        QStringLiteral("SELECT \"RequestID\", \"UserID\", \"Input\" FROM \"tb_Request\" WHERE \"Status\" = ? "
                       "ORDER BY \"LastDateModified\""),
        {kNew});
    for (const StatementRow &row : fresh.rows) {
        const QString requestID = row.text(QStringLiteral("RequestID"));
        // Mark first and queue only what this very update took: a second
        // connection reading the same new rows, or a row the front end
        // deleted since the read, changes nothing here, so no request (and
        // no device command of it) is carried out twice. A marking that
        // fails leaves the row new for the next call.
        const StatementResult marked = runStatement(
            QStringLiteral("UPDATE \"tb_Request\" SET \"Status\" = ? WHERE \"RequestID\" = ? AND \"Status\" = ?"),
            {kTaken, requestID, kNew}, [this, &requestID] { return markingAfterLostReply(requestID); });
        if (marked.rowsAffected != 1)
            continue;
        rList.append({requestID, row.text(QStringLiteral("UserID")), row.text(QStringLiteral("Input"))});
    }
}

void uctlADO::toSETRequestByID(const QString &M_Index, const QString &M_VAL)
{
    runStatement(QStringLiteral("UPDATE \"tb_Request\" SET \"Output\" = ? WHERE \"RequestID\" = ?"), {M_VAL, M_Index});
}

void uctlADO::toSETRequest(const QString &index)
{
    runStatement(QStringLiteral("DELETE FROM \"tb_Process\" WHERE \"Idx\" = ?"), {index});
}

void uctlADO::toAddRequest(const QString &index, const QString &VAL)
{
    runStatement(
        QStringLiteral("INSERT INTO \"tb_Process\" (\"Idx\", \"Value\") VALUES (?, ?)"), {index, VAL},
        rowStoredCheck(QStringLiteral("tb_Process"), {QStringLiteral("Idx"), QStringLiteral("Value")}, {index, VAL}));
}

QString uctlADO::toAddProcessRow(const QString &RequestID, const QString &PDUGroup, const RandomFraction &fraction)
{
    const QString token = freeProcessToken(
        RequestID,
        [this](const QString &candidate) {
            return !runStatement(QStringLiteral("SELECT 1 FROM \"tb_Process\" WHERE \"Idx\" = ?"), {candidate})
                        .rows.isEmpty();
        },
        fraction);
    toAddRequest(token, PDUGroup);
    return token;
}

void uctlADO::toDELETERequest()
{
    if (++RequestSweepCount < kCallsPerRequestSweep)
        return;
    RequestSweepCount = 0;

    const StatementResult taken = runStatement(
        QStringLiteral("SELECT \"RequestID\", \"Timeout\" FROM \"tb_Request\" WHERE \"Status\" = ?"), {kTaken});
    for (const StatementRow &row : taken.rows) {
        const QString requestID = row.text(QStringLiteral("RequestID"));
        bool isNumber = false;
        const int sweepsSeen = row.text(QStringLiteral("Timeout")).toInt(&isNumber);
        if (isNumber && sweepsSeen < kRequestSweepsKept) {
            runStatement(QStringLiteral("UPDATE \"tb_Request\" SET \"Timeout\" = ? WHERE \"RequestID\" = ?"),
                         {QString::number(sweepsSeen + 1), requestID});
        } else {
            runStatement(QStringLiteral("DELETE FROM \"tb_Request\" WHERE \"RequestID\" = ?"), {requestID});
        }
    }
}

void uctlADO::toStartupDatabase(const StartupResetReport &report)
{
    runStatement(QStringLiteral("DELETE FROM \"tb_SystemUserLoggedin\""));
    // Read before they go: a request's process rows are what tell one cut
    // short from one that finished.
    QStringList processKeys;
    if (report.cleared) {
        for (const StatementRow &row : runStatement(QStringLiteral("SELECT \"Idx\" FROM \"tb_Process\"")).rows)
            processKeys.append(row.text(0));
    }
    runStatement(QStringLiteral("DELETE FROM \"tb_Process\""));
    // The requests are read by the very statement that clears them, so none
    // goes without being reported. When its answer is lost it runs once more
    // on the reopened connection and names what the lost run left; what that
    // run cleared is gone without its names, which the report is told.
    const StatementResult requests = runStatement(
        QStringLiteral("DELETE FROM \"tb_Request\" RETURNING \"RequestID\", \"UserID\", \"Input\", \"Status\""), {},
        [&report]() -> std::optional<StatementResult> {
            if (report.unnamedCleared)
                report.unnamedCleared();
            return std::nullopt;
        });
    if (report.cleared) {
        QStringList requestIDs;
        for (const StatementRow &row : requests.rows)
            requestIDs.append(row.text(QStringLiteral("RequestID")));
        const QSet<QString> inProgress = requestsWithProcessKeys(processKeys, requestIDs);
        for (const StatementRow &row : requests.rows) {
            const QString requestID = row.text(QStringLiteral("RequestID"));
            const ClearedRequestState state = row.text(QStringLiteral("Status")) == kNew ? ClearedRequestState::New
                : inProgress.contains(requestID) ? ClearedRequestState::InProgress
                                                 : ClearedRequestState::Taken;
            report.cleared({{requestID, row.text(QStringLiteral("UserID")), row.text(QStringLiteral("Input"))}, state});
        }
    }
    runStatement(QStringLiteral("UPDATE \"tb_Connection\" SET \"ConnStatus\" = ?"), {QStringLiteral("0")});
    runStatement(QStringLiteral("UPDATE \"tb_PDU\" SET \"PDUStatus\" = ?, \"CircuitAStatus\" = ?, "
                                "\"CircuitBStatus\" = ?, \"CircuitCStatus\" = ?, \"TempStatus\" = ?, "
                                "\"isAlive\" = ?, \"CriticalEvent\" = ?, \"ControlTime\" = ?"),
                 {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                  QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("0"), QString()});
}

void uctlADO::toStartedService(const QString &M_SysStatus)
{
    runStatement(QStringLiteral("UPDATE \"tb_SysStatus\" SET \"Value\" = ? WHERE \"Idx\" = ?"),
                 {M_SysStatus, QStringLiteral("Service")});
}

} // namespace corvantis
