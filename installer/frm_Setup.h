#pragma once

#include "database/DatabaseConnection.h"
#include "database/DatabaseSettings.h"
#include "installer/MessageSink.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace corvantis {

// The first-run installer form. So far it holds the installer's own
// database connection and the creation of the service's database; the
// wizard pages and the install sequence build on these.
class frm_Setup : public QWidget {
    Q_OBJECT

public:
    explicit frm_Setup(QWidget *parent = nullptr);
    ~frm_Setup() override;

    // The installer's message boxes go here (a modal box by default).
    void setMessageSink(MessageSink sink);

    // Role, database and passwords that the schema creation sets up.
    void setDatabaseSettings(const DatabaseSettings &settings) { m_databaseSettings = settings; }
    const DatabaseSettings &databaseSettings() const { return m_databaseSettings; }

    // SuperuserPassword: the password of the server's superuser "postgres",
    // as typed on the database page or given to a new server.
    void setSuperuserPassword(const QString &password) { m_superuserPassword = password; }
    QString superuserPassword() const { return m_superuserPassword; }

    // InstallSucceeded: true when an installation starts, cleared by every
    // step that fails.
    void setInstallSucceeded(bool succeeded) { m_installSucceeded = succeeded; }
    bool installSucceeded() const { return m_installSucceeded; }

    // Opens a new installer connection to `database` as `user`, in place of
    // any held before. `dataSource` is accepted and not used. On failure it
    // shows "CAN NOT connect the database.", clears InstallSucceeded and
    // returns false; there is no retry.
    bool toOpenSetupConn(const QString &password, const QString &user, const QString &dataSource,
                         const QString &database);
    // Closes the installer connection; closing one that never opened does
    // no harm.
    void toCloseSetupConn();

    // Creates the login role, the database and its 64 tables with their
    // default rows, in one pass that reports no failing statement and stops
    // at none, so an existing role, database or table is left as it is.
    // Only a failed connection is shown (by toOpenSetupConn). Returns
    // whether all 64 tables exist after the pass, which the install
    // sequence reports.
    bool toCreateDatabaseSchema();

private:
    // Runs one statement on the installer connection; a failure is only
    // logged. Returns the first value of the first row (empty when there
    // is none), or nothing when the statement failed.
    std::optional<QString> runSetupStatement(const QString &sql, const QStringList &values = {});
    QStringList missingSchemaTables();

    MessageSink m_messageSink;
    DatabaseSettings m_databaseSettings;
    QString m_superuserPassword;
    bool m_installSucceeded = false;
    DatabaseConnection m_connection;
};

} // namespace corvantis
