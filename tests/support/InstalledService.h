#pragma once

#include "tests/support/PsqlFrontEnd.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The service as it is installed and run: a private cluster that holds the
// service database under its fixed name (so no other test may share it), the
// program folder laid out by `cmake --install`, and the installed program run
// as a child process against both. Simulated dongles and the SMTP sink stay
// with the test, which points the database at them.
//
// Made once per test program (cluster, schema and install take a few
// seconds); every failure is reported through error(), so that benchmarks
// use it as well as tests.
namespace dbtest {

// Statements on the service database as the cluster's superuser, on one
// connection kept open: a statement then takes about a millisecond, so the
// simulated dongles of the same process never wait long for their turn and
// the service never sees a dongle that is slow to answer. Every value is
// bound.
class ServiceDbQueries {
public:
    ServiceDbQueries() = default;
    ~ServiceDbQueries() { close(); }
    ServiceDbQueries(const ServiceDbQueries &) = delete;
    ServiceDbQueries &operator=(const ServiceDbQueries &) = delete;

    // The first column of the first row, "<none>" when there is no row.
    QString value(const QString &sql, const QStringList &values = {});
    QList<QStringList> rows(const QString &sql, const QStringList &values = {});
    void exec(const QString &sql, const QStringList &values = {}) { rows(sql, values); }
    // The errors of every failed statement so far, each once; reading them
    // clears them.
    QString takeErrors();
    // Closes the connection; the next statement opens another.
    void close();

private:
    QString m_connection;
    QString m_errors;
};

class InstalledService {
public:
    // Starts the cluster (its CORVANTIS_DB_* become this process's, so that
    // the programs it starts reach it), makes the service database with the
    // installer's code and installs the program folder.
    InstalledService();
    ~InstalledService();
    InstalledService(const InstalledService &) = delete;
    InstalledService &operator=(const InstalledService &) = delete;

    // Why setting up failed, "" when it did not.
    QString error() const { return m_error; }

    QString rootFolder() const { return m_root.path(); }
    QString programFolder() const { return m_root.filePath(QStringLiteral("program")); }
    QString program(const QString &name) const { return programFolder() + QLatin1Char('/') + name; }

    ServiceDbQueries db;
    // The web front end: psql on connections of its own.
    PsqlFrontEnd frontEnd() const;

    // Config.ini of a finished set-up with nothing to copy or start but the
    // browser stand-in, plus `extra` (whole sections, CR LF lines).
    void writeConfig(const QByteArray &extra = {}) const;
    // Stand-ins for the browser and the SNMP agent, which only record how
    // they were started (into <program>.args).
    void installStandIns() const;
    // The installed SNMP agent back in place (installStandIns and
    // resetRunState take it away), switched on at UDP `port` in its control
    // file and in the settings the service keeps writing into it; false
    // when a file could not be written.
    bool installAgent(quint16 port);
    // The process ids of the installed agents that run.
    QList<qint64> agentProcesses() const;
    // Every group disabled and unconnected, no request, no process row, the
    // service stopped: the state of a fresh installation.
    void resetRunState();
    // Enables a group towards a dongle whose own password is `password`.
    void enableGroup(const QString &key, const QString &address, const QString &password = QStringLiteral("dongle"));
    // Alarm mails on, to `recipient`, through the SMTP server at 127.0.0.1:port
    // with the mail interval in minutes.
    void setMailServer(quint16 port, const QString &recipient, int intervalMinutes = 15);

    // Starts the installed program (no display); false when it did not start.
    bool start(QProcess &process) const;
    // Starts it and waits until it reports service status "1" (true), or it
    // ended or the time ran out (false; see output()).
    bool startAndWaitUntilRunning(QProcess &process, int timeoutMs = 120000);
    // Ends it with SIGTERM, and kills it when it does not end in time.
    static void stop(QProcess &process);
    QString serviceStatus();
    // Everything the program wrote so far, standard error included.
    QString output(QProcess &process);

    // A request row as the front end writes it, stamped now; "" on success,
    // else psql's error. Events run while psql does.
    QString insertRequest(const QString &requestID, const QString &input,
                          const QString &userID = QStringLiteral("admin"));
    // A request Input of one command: the code with the four characters the
    // service does not read in front, an unread field 1, the fields, and the
    // end of the command.
    static QString command(const QString &code, const QStringList &fields);

    static QByteArray readFile(const QString &path);
    // Creates the folder; false when the file could not be written.
    static bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {});

private:
    QTemporaryDir m_root;
    QString m_error;
    bool m_clusterStarted = false;
    QHash<QProcess *, QString> m_output;
};

} // namespace dbtest
