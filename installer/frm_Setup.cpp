/*
 * Holds the installer's database connection and creates the service's database over it. The
 * creation opens three connections in turn: the superuser on its own database, the superuser on
 * the new database, and the new role on the new database. They share one connection object, so
 * each is closed before the next is opened. Failing statements are logged and passed over; the
 * outcome is judged at the end by which tables exist.
 */
#include "installer/frm_Setup.h"

#include "database/core/SchemaStatements.h"
#include "database/core/SchemaTables.h"
#include "installer/InstallerLogging.h"
#include "platform/TextChecks.h"

#include <QSet>

namespace corvantis {

namespace {
const QString kSuperuser = QStringLiteral("postgres");
// The first connection needs a database that is already there, since the service's own is only
// created over it.
const QString kSuperuserDatabase = QStringLiteral("postgres");
const QString kCannotConnect = QStringLiteral("CAN NOT connect the database.");
} // namespace

frm_Setup::frm_Setup(QWidget *parent)
    : QWidget(parent)
    , m_messageSink(messageBoxSink())
    , m_connection(QStringLiteral("frm_Setup"))
{
    buildWizard();
}

frm_Setup::~frm_Setup() = default;

void frm_Setup::setMessageSink(MessageSink sink) { m_messageSink = std::move(sink); }

bool frm_Setup::toOpenSetupConn(const QString &password, const QString &user, const QString &dataSource,
                                const QString &database)
{
    Q_UNUSED(dataSource);
    if (m_connection.open(database, user, password))
        return true;
    // Success does not set the flag back to true, so one failed connection marks the whole
    // installation until a new one starts.
    m_installSucceeded = false;
    m_messageSink(this, kCannotConnect, QMessageBox::NoIcon);
    return false;
}

void frm_Setup::toCloseSetupConn() { m_connection.close(); }

// Callers can tell a failure (no value) from a statement that ran without giving a row (an empty
// string).
std::optional<QString> frm_Setup::runSetupStatement(const QString &sql, const QStringList &values)
{
    QString failure;
    const auto result = m_connection.tryRun(sql, values, &failure);
    if (!result) {
        // Not the statement: the one that creates the role holds its password.
        qCInfo(lcInstaller).noquote() << "schema statement passed over:"
                                      << platform::logQuoted(failure.section(QLatin1Char('\n'), 0, 0));
        return std::nullopt;
    }
    return result->rows.isEmpty() ? QString() : result->rows.first().text(0);
}

QStringList frm_Setup::missingSchemaTables()
{
    // If the query fails the set stays empty and each expected table counts as missing, so a lost
    // connection cannot pass for a complete schema.
    QSet<QString> present;
    if (const auto result = m_connection.tryRun(
            QStringLiteral("SELECT table_name FROM information_schema.tables "
                           "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'"))) {
        for (const StatementRow &row : result->rows)
            present.insert(row.text(0));
    }
    QStringList missing;
    for (const SchemaTable &table : schemaTables()) {
        if (!present.contains(table.name))
            missing.append(table.name);
    }
    return missing;
}

bool frm_Setup::toCreateDatabaseSchema()
{
    const DatabaseSettings &s = m_databaseSettings;

    const bool superuserConnected = toOpenSetupConn(m_superuserPassword, kSuperuser, QString(), kSuperuserDatabase);
    // Takes two steps: the first statement gets the role and password as values and returns the
    // text of a second one, which is then run. A failure or an empty answer leaves nothing to run.
    const auto createRole = runSetupStatement(composeCreateRoleQuery(), {s.loginRole, s.loginPassword, s.loginRole});
    if (createRole && !createRole->isEmpty())
        runSetupStatement(*createRole);
    runSetupStatement(createDatabaseStatement(s.databaseName));
    toCloseSetupConn();

    // The database belongs to the superuser, so from PostgreSQL 15 on the
    // role may create its tables only once the superuser has granted it
    // CREATE on the database's schema public.
    if (superuserConnected && toOpenSetupConn(m_superuserPassword, kSuperuser, QString(), s.databaseName)) {
        // A grant on a schema applies to the connected database only, hence the second superuser
        // connection.
        runSetupStatement(grantCreateOnSchemaStatement(s.loginRole));
        toCloseSetupConn();
    }

    // Created over the role's own connection, so the role owns every table.
    toOpenSetupConn(s.loginPassword, s.loginRole, QString(), s.databaseName);
    // The table comes first because its indexes and default rows depend on it. They are tried even
    // when creating the table failed.
    for (const SchemaTable &table : schemaTables(s.administratorPasswordDigest)) {
        runSetupStatement(createTableStatement(table));
        for (const SchemaIndex &index : table.indexes)
            runSetupStatement(createIndexStatement(table, index));
        if (!table.defaultRows.isEmpty())
            runSetupStatement(insertDefaultRowsStatement(table), defaultRowValues(table));
    }
    // Has to run before the close, as it asks over the role's connection and looks in that
    // connection's current schema.
    const QStringList missing = missingSchemaTables();
    toCloseSetupConn();

    if (!missing.isEmpty())
        qCWarning(lcInstaller) << missing.size() << "tables of the service database are missing, the first"
                               << missing.first();
    // Depends on the tables alone: it can be true after a failed superuser connection if they
    // already existed, while InstallSucceeded has been cleared.
    return missing.isEmpty();
}

} // namespace corvantis
