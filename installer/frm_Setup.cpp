#include "installer/frm_Setup.h"

#include "database/BoundStatement.h"

#include "installer/InstallerLogging.h"
#include "database/OdbcConnectionText.h"
#include "database/SchemaStatements.h"
#include "database/SchemaTables.h"

#include <QAtomicInt>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace corvantis {

namespace {
const QString kSuperuser = QStringLiteral("postgres");
const QString kSuperuserDatabase = QStringLiteral("postgres");
const QString kCannotConnect = QStringLiteral("CAN NOT connect the database.");
} // namespace

frm_Setup::frm_Setup(QWidget *parent)
    : QWidget(parent)
    , m_messageSink(messageBoxSink())
{
    static QAtomicInt counter;
    m_connectionName = QStringLiteral("frm_Setup-%1").arg(counter.fetchAndAddRelaxed(1));
    buildWizard();
}

frm_Setup::~frm_Setup() { toCloseSetupConn(); }

void frm_Setup::setMessageSink(MessageSink sink) { m_messageSink = std::move(sink); }

bool frm_Setup::toOpenSetupConn(const QString &password, const QString &user, const QString &dataSource,
                                const QString &database)
{
    Q_UNUSED(dataSource);
    toCloseSetupConn();
    bool opened;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connectionName);
        db.setDatabaseName(odbcConnectionText(database, user, password));
        opened = db.open();
        if (!opened)
            qCWarning(lcInstaller) << "could not connect to" << database << "as" << user << ":"
                                   << db.lastError().text();
    }
    if (!opened) {
        m_installSucceeded = false;
        m_messageSink(this, kCannotConnect, QMessageBox::NoIcon);
    }
    return opened;
}

void frm_Setup::toCloseSetupConn()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::optional<QString> frm_Setup::runSetupStatement(const QString &sql, const QStringList &values)
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        return std::nullopt;
    QSqlQuery query(db);
    if (!execBoundStatement(query, sql, values)) {
        // Not the statement: the one that creates the role holds its password.
        qCInfo(lcInstaller) << "schema statement passed over:"
                            << query.lastError().databaseText().section(QLatin1Char('\n'), 0, 0);
        return std::nullopt;
    }
    return query.isSelect() && query.next() ? query.value(0).toString() : QString();
}

QStringList frm_Setup::missingSchemaTables()
{
    QSet<QString> present;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                          "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'"))) {
                while (query.next())
                    present.insert(query.value(0).toString());
            }
        }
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
    if (const auto createRole = runSetupStatement(composeCreateRoleQuery(), {s.loginRole, s.loginPassword}))
        runSetupStatement(*createRole);
    runSetupStatement(createDatabaseStatement(s.databaseName));
    toCloseSetupConn();

    // The database belongs to the superuser, so from PostgreSQL 15 on the
    // role may create its tables only once the superuser has granted it
    // CREATE on the database's schema public.
    if (superuserConnected && toOpenSetupConn(m_superuserPassword, kSuperuser, QString(), s.databaseName)) {
        runSetupStatement(grantCreateOnSchemaStatement(s.loginRole));
        toCloseSetupConn();
    }

    // Created over the role's own connection, so the role owns every table.
    toOpenSetupConn(s.loginPassword, s.loginRole, QString(), s.databaseName);
    for (const SchemaTable &table : schemaTables(s.administratorPasswordDigest)) {
        runSetupStatement(createTableStatement(table));
        for (const SchemaIndex &index : table.indexes)
            runSetupStatement(createIndexStatement(table, index));
        if (!table.defaultRows.isEmpty())
            runSetupStatement(insertDefaultRowsStatement(table), defaultRowValues(table));
    }
    const QStringList missing = missingSchemaTables();
    toCloseSetupConn();

    if (!missing.isEmpty())
        qCWarning(lcInstaller) << missing.size() << "tables of the service database are missing, the first"
                               << missing.first();
    return missing.isEmpty();
}

} // namespace corvantis
