#pragma once

#include "database/core/DatabaseConnection.h"
#include "database/core/DatabaseSettings.h"
#include "installer/MessageSink.h"
#include "installer/SetupHandOver.h"
#include "installer/SetupPages.h"
#include "installer/SetupPlatform.h"
#include "installer/mShellControl.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace corvantis {

// The time limits of the installation steps, in seconds.
struct StepLimits {
    int apacheService = 300;
    int php = 300;
    int apacheRestart = 300;
    // Given to the step runner as the limit of its long wait.
    int postgreSQLServer = mShellControl::DefaultLongLimitSeconds;
    int odbcDriver = 300;
};

// The first-run installer form: the wizard that detects the web server, PHP
// and the database server, takes the user's choices, runs the set-up and
// records it in Config.ini; it holds the installer's own database connection
// and the creation of the service's database.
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

    // ---- The wizard ----

    // Where the program lies: Config.ini and the install log go there (the
    // executable's folder unless set).
    void setProgramFolder(const QString &folder);
    QString programFolder() const { return m_programFolder; }
    // What the detection asks of the machine (the machine itself unless set).
    void setSetupPlatform(std::shared_ptr<SetupPlatform> platform);
    // Where the close question goes (a modal box by default).
    void setQuestionSink(QuestionSink sink) { m_questionSink = std::move(sink); }

    // SetupCompleted: set once a set-up has succeeded and Config.ini reads
    // back Setup=1; the wizard then closes and the main form takes over.
    bool setupCompleted() const { return m_setupCompleted; }
    // The values written to Config.ini by a successful set-up.
    SetupValues setupValues() const;

    // Runs one installation step and waits for it, the limit in seconds; a
    // step that fails, times out or cannot be started clears InstallSucceeded
    // and gives false. Closing the window while it runs is put off until it
    // has ended, and then ends the install sequence.
    bool toRunStep(const InstallStep &step, int limitSeconds);
    // The same through the runner's long wait, for the database server.
    bool toRunLongStep(const InstallStep &step);
    mShellControl &stepRunner() { return *m_stepRunner; }
    void setStepLimits(const StepLimits &limits);

    bool toIsDatabaseExist();
    bool toIsUserRoleExist();

signals:
    // The window closes: the main form is loaded when setupCompleted is true.
    void setupClosed(bool setupCompleted);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWizard();
    void resetBoxes();
    void toFormLoad();
    void showPage(QWidget *page);
    void cmdNextClick();
    void cmdInstallClick();
    void cmdBackClick();
    void cmdCloseClick();
    void optionClick(QRadioButton *option);
    void selectOption(QRadioButton *option);
    void toDetectComponents();
    // The detection of one component over the platform interface: whether
    // it was found; the component's folder (ApacheFolder, PHPFolder,
    // PostgreSQLFolder) is set from what was found. PHPFolder keeps its value
    // when PHP is not found. A database server counts as found only when no
    // run of the database server's step is left unfinished.
    bool toFindApache();
    bool toFindPHP();
    bool toFindPostgreSQL();
    void toInstallComponents();
    bool toInstallServerParts();
    // A new runner for the program folder's install log, with the long limit.
    void newStepRunner();
    // What toRunStep and toRunLongStep share around the wait.
    bool runStep(const std::function<StepResult()> &wait);
    QString serverPart(const QString &name) const;
    void writeFromTemplate(const QString &templateName, const QString &target,
                           const QList<std::pair<QString, QString>> &values) const;
    void progressStep(int value);
    bool setupExistenceQuery(const QString &sql, const QString &name);

    SetupPages m_pages;
    std::shared_ptr<SetupPlatform> m_platform;
    QuestionSink m_questionSink;
    mShellControl *m_stepRunner = nullptr;
    StepLimits m_stepLimits;
    QString m_programFolder;
    bool m_setupCompleted = false;
    bool m_inputsValid = false;
    // The detection or the install sequence runs.
    bool m_busy = false;
    bool m_closeRequested = false;
    bool m_closed = false;

    // Detection.
    FoundApache m_apache;
    bool m_phpFound = false;
    bool m_postgreSQLFound = false;
    QString m_apacheFolder;
    QString m_phpFolder;
    QString m_postgreSQLFolder;
    // Set-up.
    QString m_apachePort;
    QString m_webRoot;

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
