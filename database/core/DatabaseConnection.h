#pragma once

#include "database/core/DatabaseError.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QSqlDatabase;
class QSqlQuery;

namespace corvantis {

// One row that a statement returned, every value as text (a NULL reads as
// the empty text).
class StatementRow {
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

struct StatementResult {
    QList<StatementRow> rows;
    // Rows that an INSERT, UPDATE or DELETE changed.
    int rowsAffected = 0;
};

// One ODBC connection to the service database's server, shared by the data
// access control, the mail queue and the installer: opening with the
// program's connection text, bound statements, the one reopen after a lost
// connection, and error texts without the server's DETAIL line (which can
// quote a whole row, passwords included). Each open gets a Qt connection name
// of its own, so several connections live side by side in one process.
class DatabaseConnection {
public:
    // `owner` names the connection in Qt's registry ("uctlADO-3"); it is
    // never logged with anything secret.
    explicit DatabaseConnection(QString owner);
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection &) = delete;
    DatabaseConnection &operator=(const DatabaseConnection &) = delete;

    // Opens a connection to `database` as `user`, in place of any held
    // before. False when it could not be opened: the failure is logged (the
    // database and user, never the password) and the connection is still
    // held, so that run() tries it again.
    bool open(const QString &database, const QString &user, const QString &password);
    // The same with a whole ODBC connection text, for a caller whose driver,
    // server or login come from its own settings (the SNMP agent).
    bool openConnectionText(const QString &connectionText);
    // True while the connection is open as far as this side knows; a server
    // that went away shows only when the next statement fails.
    bool isOpen() const;
    // Keeps each statement with values prepared for its next run (a caller
    // that runs a few statements very often, like the SNMP agent's lookup),
    // so the server is not asked to describe it again. Off by default.
    void setKeepPreparedStatements(bool keep) { m_keepPrepared = keep; }
    // The same for one statement text only, for a caller that runs a few of
    // its many statements very often (the reading log every minute).
    void keepPreparedStatement(const QString &sql) { m_keptStatements.insert(sql); }
    // Bounds every wait on the server for a caller that must never hang on
    // it (the SNMP agent answers while it waits): opening the connection, and
    // each statement, which the server cancels when it runs longer; run()
    // then raises a DatabaseError that ranOut(). Takes effect at the next
    // open; 0, the default, waits as long as the server takes.
    void setWaitLimit(int milliseconds) { m_waitLimitMs = milliseconds; }
    // Closes and forgets the connection; closing one that never opened does
    // nothing.
    void close();
    bool isHeld() const { return !m_name.isEmpty(); }

    // Asked after the connection broke during a write, on the reopened
    // connection: the result the write had when its first run took effect
    // (the server can commit and then lose the reply), nothing when it must
    // run again.
    using FirstRunCheck = std::function<std::optional<StatementResult>()>;

    // Runs one statement with `values` bound to its '?' marks in order, each
    // as text (an empty or null QString as the empty text, never as NULL);
    // each statement commits by itself. A statement that fails because the
    // connection is gone reopens the connection once and runs again, so only
    // reads and writes whose second run cannot change the outcome go here.
    // A value holding NUL, which PostgreSQL text cannot store and the driver
    // would cut short, is refused before anything is sent.
    // Throws DatabaseError when it fails or the connection was closed.
    StatementResult run(const QString &sql, const QStringList &values = {});
    // The same for a write that a second run would change (an insert, an
    // update whose WHERE tests what it sets): after a lost connection it runs
    // again only when `firstRun` finds that the first run did not take effect.
    StatementResult runChecked(const QString &sql, const QStringList &values, const FirstRunCheck &firstRun);
    // The same for a write that can neither run twice nor be checked: after a
    // lost connection the connection is reopened for the next statement and
    // the failure raised.
    StatementResult runOnce(const QString &sql, const QStringList &values = {});

    // Runs the statements that `body` runs on this connection as one
    // transaction, committed when `body` returns: they take effect together or
    // not at all. Inside it no statement runs a second time, whatever its
    // rule, as a second run on a reopened connection would stand outside the
    // transaction: the first failure rolls the transaction back (reopening
    // a lost connection for what follows) and is raised. When the connection
    // breaks at the commit itself, `committed`, asked on the reopened
    // connection, tells whether the commit took effect; when it did not, the
    // failure is raised. Transactions do not nest.
    void runTransaction(const std::function<void()> &body, const std::function<bool()> &committed);

    // Runs one statement once, without reopening: nothing when it failed,
    // with the reason in `failure` when given.
    std::optional<StatementResult> tryRun(const QString &sql, const QStringList &values = {},
                                          QString *failure = nullptr);

    // The check for an insert: the result of one stored row when a row with
    // exactly these column values is already there.
    std::optional<StatementResult> rowStored(const QString &table, const QStringList &columns,
                                             const QStringList &values);

private:
    enum class Rerun { Always, AfterCheck, Never };
    StatementResult runWithRule(const QString &sql, const QStringList &values, Rerun rule,
                                const FirstRunCheck *firstRun);
    bool connectionGone();
    bool reopenAfterLoss(QString *failure);
    // The wait limit's statement time-out on a connection just opened.
    void limitStatements(QSqlDatabase &db);
    DatabaseError::Kind lastRunKind() const
    {
        return m_lastRunRanOut ? DatabaseError::Kind::RanOut : DatabaseError::Kind::Failed;
    }
    void endFailedTransaction();

    QString m_owner;
    QString m_name;
    bool m_keepPrepared = false;
    QSet<QString> m_keptStatements;
    bool m_inTransaction = false;
    int m_waitLimitMs = 0;
    // Whether the last statement tryRun ran failed on the statement time-out.
    bool m_lastRunRanOut = false;
    // Prepared statements by their text, while m_keepPrepared; dropped with
    // the connection they belong to.
    QHash<QString, std::shared_ptr<QSqlQuery>> m_prepared;
};

} // namespace corvantis
