/*
 * Runs SQL on one named ODBC connection and recovers when that connection drops. The ways to run a
 * statement share one path: refuse NUL, try, probe the connection after a failure, reopen it once,
 * then follow the caller's rule on running again. Inside a transaction that recovery is off, and a
 * commit whose reply was lost is settled by asking the caller whether it took effect. Closing or
 * reopening the connection drops the prepared statements first, as they belong to the old session.
 */
#include "database/core/DatabaseConnection.h"

#include "database/core/BoundStatement.h"
#include "database/core/DatabaseError.h"
#include "database/core/DatabaseLogging.h"
#include "database/core/OdbcConnectionText.h"
#include "database/core/SchemaStatements.h"
#include "platform/TextChecks.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sql.h>

namespace corvantis {

namespace {

// PostgreSQL's DETAIL line can quote values of the row concerned, so it is taken out before the
// text reaches a log or an exception. The other lines keep their order.
QString withoutRowDetail(const QString &text)
{
    QStringList kept;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().startsWith(QLatin1String("DETAIL:")))
            kept.append(line);
    }
    return kept.join(QLatin1Char('\n'));
}

QString describe(const QSqlError &error) { return withoutRowDetail(error.text()); }

// The SQLSTATE of a failed statement, from the driver's first diagnostic
// record, which it keeps until the statement runs again; "" when there is
// none. Qt's error gives only the driver's own number and the server's text,
// which is in the server's language.
QString sqlState(const QSqlQuery &query)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    // The ODBC driver's statement handle (a SQLHANDLE) as its result gives it.
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return QString();
    // The variant holds the handle itself, so its data pointer is the address of a SQLHANDLE and
    // is read through once.
    const SQLHANDLE statement = *static_cast<const SQLHANDLE *>(handle.constData());
    // A SQLSTATE has five characters; the sixth place is for the terminator.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, statement, 1, state, &native, nullptr, 0, &length)))
        return QString();
    return QString::fromLatin1(reinterpret_cast<const char *>(state));
}

// PostgreSQL's query_canceled, which its statement time-out raises.
bool cancelledByTimeout(const QSqlQuery &query) { return sqlState(query) == QLatin1String("57014"); }

} // namespace

// The rows of one result share a single column list, so each row carries only its own values.
StatementRow::StatementRow(std::shared_ptr<const QStringList> columns, QStringList values)
    : m_columns(std::move(columns))
    , m_values(std::move(values))
{ }

QString StatementRow::text(const QString &column) const
{
    // The name must match exactly, upper and lower case included; if two columns have the same
    // name, the first one is read.
    const qsizetype i = m_columns->indexOf(column);
    if (i < 0)
        throw DatabaseError(QStringLiteral("the statement returned no column \"%1\"").arg(column));
    return m_values.at(i);
}

QString StatementRow::text(qsizetype index) const
{
    if (index < 0 || index >= m_values.size())
        throw DatabaseError(QStringLiteral("the statement returned no column %1").arg(index));
    return m_values.at(index);
}

DatabaseConnection::DatabaseConnection(QString owner)
    : m_owner(std::move(owner))
{ }

DatabaseConnection::~DatabaseConnection() { close(); }

bool DatabaseConnection::open(const QString &database, const QString &user, const QString &password)
{
    if (openConnectionText(odbcConnectionText(database, user, password)))
        return true;
    qCWarning(lcDatabase) << "could not connect to" << database << "as" << user;
    return false;
}

// Replaces a connection that is already open. A wait limit of 1500 ms gives a login time-out of 2
// s: it is rounded up, since rounding down would turn a limit below one second into 0.
bool DatabaseConnection::openConnectionText(const QString &connectionText)
{
    close();
    static QAtomicInt counter;
    // The number keeps two connections of the same owner apart; Qt would replace the first if a
    // second were added under its name.
    m_name = QStringLiteral("%1-%2").arg(m_owner).arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
    db.setDatabaseName(connectionText);
    // The driver's login time-out counts whole seconds.
    if (m_waitLimitMs > 0)
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg((m_waitLimitMs + 999) / 1000));
    if (db.open()) {
        limitStatements(db);
        return true;
    }
    qCWarning(lcDatabase).noquote() << "could not open the database connection:"
                                    << platform::logQuoted(describe(db.lastError()));
    // The name stays registered after a failed open, so a later run() tries to open the connection
    // again instead of reporting it closed.
    return false;
}

// Passing false keeps the lookup from opening the connection as a side effect.
bool DatabaseConnection::isOpen() const { return !m_name.isEmpty() && QSqlDatabase::database(m_name, false).isOpen(); }

void DatabaseConnection::close()
{
    // The prepared queries refer to the connection and must be gone before it is removed.
    m_prepared.clear();
    if (m_name.isEmpty())
        return;
    {
        // The handle lives in a block of its own because removeDatabase expects no handle to be
        // left in use.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
}

// For statements that do no harm when they run twice: after a lost connection the statement is
// simply run again.
StatementResult DatabaseConnection::run(const QString &sql, const QStringList &values)
{
    return runWithRule(sql, values, Rerun::Always, nullptr);
}

// For writes whose effect can be looked up. After a reopen firstRun is asked whether the first
// attempt took effect, and its result is returned in place of a second run.
StatementResult DatabaseConnection::runChecked(const QString &sql, const QStringList &values,
                                               const FirstRunCheck &firstRun)
{
    return runWithRule(sql, values, Rerun::AfterCheck, &firstRun);
}

// For writes that must not be repeated; a lost connection ends in an error that leaves the outcome
// open.
StatementResult DatabaseConnection::runOnce(const QString &sql, const QStringList &values)
{
    return runWithRule(sql, values, Rerun::Never, nullptr);
}

StatementResult DatabaseConnection::runWithRule(const QString &sql, const QStringList &values, Rerun rule,
                                                const FirstRunCheck *firstRun)
{
    if (m_name.isEmpty())
        throw DatabaseError(QStringLiteral("the database connection is closed"));
    // Checked before anything is sent, so a refused value costs neither a probe nor a reopen.
    if (const auto refusal = nulRefusal(sql, values))
        throw DatabaseError(*refusal);

    QString failure;
    if (auto result = tryRun(sql, values, &failure))
        return *result;
    const DatabaseError::Kind kind = lastRunKind();
    // The transaction is what fails; it rolls back before anything is probed,
    // as an aborted transaction refuses even the probe.
    if (m_inTransaction)
        throw DatabaseError(failure, kind);
    // A connection that still answers means that the server refused the statement, and running it
    // again would not help.
    if (!connectionGone())
        throw DatabaseError(failure, kind);
    if (!reopenAfterLoss(&failure))
        throw DatabaseError(failure);
    // This comes after the reopen, so the caller gets the error but the next statement finds a
    // working connection.
    if (rule == Rerun::Never)
        throw DatabaseError(QStringLiteral("the connection broke during a write that cannot run twice; "
                                           "it may or may not have taken effect: %1")
                                .arg(failure.section(QLatin1Char('\n'), 0, 0)));
    if (rule == Rerun::AfterCheck) {
        if (auto earlier = (*firstRun)()) {
            qCInfo(lcDatabase) << "a write whose reply was lost had taken effect; not run again";
            return *earlier;
        }
    }
    // The last attempt: if the connection breaks again here, the failure goes to the caller.
    if (auto result = tryRun(sql, values, &failure))
        return *result;
    throw DatabaseError(failure, lastRunKind());
}

// Runs body between begin and commit, and passes on what body throws after rolling back. committed
// is called only when the connection broke at the commit; it runs on the reopened connection and
// must tell from the stored data whether the commit took effect.
void DatabaseConnection::runTransaction(const std::function<void()> &body, const std::function<bool()> &committed)
{
    if (m_name.isEmpty())
        throw DatabaseError(QStringLiteral("the database connection is closed"));
    if (m_inTransaction)
        throw DatabaseError(QStringLiteral("a transaction is running already on this connection"));
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    QString failure;
    // Nothing of the body has run yet, so reopening and beginning once more cannot repeat a write.
    if (!db.transaction()) {
        failure = describe(db.lastError());
        if (!connectionGone() || !reopenAfterLoss(&failure))
            throw DatabaseError(failure);
        if (!db.transaction())
            throw DatabaseError(describe(db.lastError()));
    }
    // While this is set, runWithRule gives up at the first failure. A rerun on a new connection
    // would stand outside the transaction, whose earlier statements are lost.
    m_inTransaction = true;
    try {
        body();
    } catch (...) {
        // Must be cleared on this path as well, or later statements would go without recovery.
        m_inTransaction = false;
        endFailedTransaction();
        throw;
    }
    m_inTransaction = false;
    if (db.commit())
        return;
    failure = describe(db.lastError());
    // The server answered and refused the commit, so the outcome is known and committed() need not
    // be asked.
    if (!connectionGone()) {
        endFailedTransaction();
        throw DatabaseError(failure);
    }
    if (!reopenAfterLoss(&failure))
        throw DatabaseError(failure);
    if (committed()) {
        qCInfo(lcDatabase) << "a commit whose reply was lost had taken effect";
        return;
    }
    throw DatabaseError(QStringLiteral("the connection broke at the commit, which did not take effect: %1")
                            .arg(failure.section(QLatin1Char('\n'), 0, 0)));
}

// A rollback that fails leaves the transaction's state unknown: a fresh
// connection ends it for sure.
void DatabaseConnection::endFailedTransaction()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    // A rollback that reports success still has to be confirmed by the probe.
    if (db.rollback() && !connectionGone())
        return;
    QString failure;
    // A failed reopen is only logged, so that the error that ended the transaction is the one the
    // caller sees.
    if (!reopenAfterLoss(&failure))
        qCWarning(lcDatabase).noquote() << "database connection not reopened after a failed transaction:"
                                        << platform::logQuoted(failure);
}

// Looks for a row in which each given column holds its given value; columns a and b give a = ? AND
// b = ?, with the names quoted. At least one column is needed, and the values must be in the order
// of the columns.
std::optional<StatementResult> DatabaseConnection::rowStored(const QString &table, const QStringList &columns,
                                                             const QStringList &values)
{
    QStringList conditions;
    for (const QString &column : columns)
        conditions.append(QStringLiteral("%1 = ?").arg(quoteIdentifier(column)));
    const StatementResult found = run(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                                          .arg(quoteIdentifier(table), conditions.join(QLatin1String(" AND "))),
                                      values);
    if (found.rows.isEmpty())
        return std::nullopt;
    StatementResult stored;
    // Shaped like the result of a write of one row, so it can stand in for the reply that was
    // lost.
    stored.rowsAffected = 1;
    return stored;
}

// The retry rule for a lost connection lives here alone: one reopen, then the
// statement once more.
bool DatabaseConnection::reopenAfterLoss(QString *failure)
{
    qCWarning(lcDatabase) << "database connection unusable; opening it again";
    m_prepared.clear();
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    db.close();
    if (db.open()) {
        // The statement time-out belongs to the server session, so the new session needs it set
        // again.
        limitStatements(db);
        return true;
    }
    *failure = describe(db.lastError());
    return false;
}

void DatabaseConnection::limitStatements(QSqlDatabase &db)
{
    if (m_waitLimitMs <= 0)
        return;
    QSqlQuery limit(db);
    // The server cancels a statement that waits longer (for a lock, say),
    // and the connection stays usable.
    if (!limit.exec(QStringLiteral("SET statement_timeout = %1").arg(m_waitLimitMs)))
        qCWarning(lcDatabase).noquote() << "could not bound the statements' wait:"
                                        << platform::logQuoted(describe(limit.lastError()));
}

// Makes one attempt and reports a failure through the empty result and the text, leaving reopening
// and rerunning to runWithRule.
std::optional<StatementResult> DatabaseConnection::tryRun(const QString &sql, const QStringList &values,
                                                          QString *failure)
{
    QString ignored;
    if (!failure)
        failure = &ignored;
    m_lastRunRanOut = false;
    QSqlDatabase db = m_name.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_name, false);
    if (!db.isOpen()) {
        *failure = QStringLiteral("the database connection is not open");
        return std::nullopt;
    }
    if (const auto refusal = nulRefusal(sql, values)) {
        *failure = *refusal;
        return std::nullopt;
    }
    std::shared_ptr<QSqlQuery> kept;
    // Only statements with values are kept prepared, looked up by their exact SQL text.
    if ((m_keepPrepared || m_keptStatements.contains(sql)) && !values.isEmpty()) {
        kept = m_prepared.value(sql);
        if (!kept) {
            // A handful of statements at most; a caller with more starts over.
            if (m_prepared.size() >= 64)
                m_prepared.clear();
            kept = std::make_shared<QSqlQuery>(db);
            kept->setForwardOnly(true);
            if (!kept->prepare(sql)) {
                *failure = describe(kept->lastError());
                return std::nullopt;
            }
            m_prepared.insert(sql, kept);
        }
        // Each position is bound anew, which overwrites the values of the previous run; a null
        // text goes in as the empty one, as in execBoundStatement.
        for (int i = 0; i < values.size(); ++i)
            kept->bindValue(i, values[i].isNull() ? QString::fromLatin1("") : values[i]);
    }
    QSqlQuery fresh(db);
    QSqlQuery &query = kept ? *kept : fresh;
    if (kept ? !query.exec() : !execBoundStatement(query, sql, values)) {
        *failure = describe(query.lastError());
        // The state is read while the failed statement still holds its diagnostic record.
        m_lastRunRanOut = cancelledByTimeout(query);
        // A statement that failed is prepared afresh next time.
        m_prepared.remove(sql);
        return std::nullopt;
    }

    StatementResult result;
    if (query.isSelect()) {
        const QSqlRecord record = query.record();
        // One list for the whole result, which the rows point to.
        auto columns = std::make_shared<QStringList>();
        for (int i = 0; i < record.count(); ++i)
            columns->append(record.fieldName(i));
        // The rows are copied out in full, so the result stays valid after the query is finished
        // or the connection closed.
        while (query.next()) {
            QStringList row;
            row.reserve(columns->size());
            for (int i = 0; i < columns->size(); ++i)
                row.append(query.value(i).toString());
            result.rows.append(StatementRow(columns, row));
        }
    } else {
        result.rowsAffected = query.numRowsAffected();
    }
    // Releases the cursor but keeps the statement prepared for its next run.
    if (kept)
        query.finish();
    return result;
}

// A failed statement says little about why through ODBC; a trivial query
// tells a dead connection from a refused statement.
bool DatabaseConnection::connectionGone()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (!db.isOpen())
        return true;
    QSqlQuery probe(db);
    // A handle can still count as open after the server has gone, so only an answered query proves
    // the connection.
    return !probe.exec(QStringLiteral("SELECT 1"));
}

} // namespace corvantis
