// The wizard pages of frm_Setup: detection, the forced choices, the set-up
// and the hand-over to the main form.
#include "installer/frm_Setup.h"

#include "device_link/mFileControl.h"
#include "device_link/mTimeCount.h"
#include "installer/ApacheConfig.h"
#include "installer/InstallerLogging.h"
#include "installer/SetupInputs.h"
#include "platform/IniFile.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace corvantis {

namespace {

const QString kCaption = QStringLiteral("Voltmere Manager");
const QString kCloseQuestion = QStringLiteral("Are you sure to exist Voltmere Manager start-up setting?");
const QString kInvalidPort = QStringLiteral("Invalid Apache port.");
const QString kInvalidPassword = QStringLiteral("Invalid PostgreSQL password.");
const QString kQueryFailed = QStringLiteral("CAN NOT connect the database.");
const QString kSuperuserLogin = QStringLiteral("postgres");
const QString kInstallLog = QStringLiteral("Install.log");
// The step scripts and configuration templates, below the program folder.
const QString kServerParts = QStringLiteral("ServerParts/");
const QString kInstallApache = QStringLiteral("install-apache");
const QString kInstallPhp = QStringLiteral("install-php");
const QString kRestartApache = QStringLiteral("restart-apache");
const QString kInstallPostgreSQL = QStringLiteral("install-postgresql");
const QString kInstallOdbcDriver = QStringLiteral("install-odbc-driver");
// Stands in the program folder from the start of the database server's step
// until a run of it has ended well. A server that step put in is not ready
// before: it may still lack the chosen superuser password, so detection does
// not count it, and the step runs again to finish it.
const QString kServerStepUnfinished = QStringLiteral("install-postgresql.unfinished");
const QString kApacheTemplate = QStringLiteral("apache2/corvantis.conf");
const QString kApacheConfTarget = QStringLiteral("conf-available/corvantis.conf");
const QString kPhpTemplate = QStringLiteral("php/corvantis.ini");
const QString kPhpIniTarget = QStringLiteral("conf.d/90-corvantis.ini");
// The superuser password proposed in both password boxes, a setting of
// Config.ini that a site may set before the first start.
const QString kProposalSection = QStringLiteral("PostgreSQL");
const QString kProposalKey = QStringLiteral("ProposedPassword");
const QString kDefaultProposal = QStringLiteral("5mfr8TLD");

QString withSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A server's folder from the folder of its programs.
QString withoutBin(QString folder)
{
    if (folder.endsWith(QLatin1String("/bin")))
        folder.chop(3);
    return withSlash(folder);
}

// The option buttons keep the choice equal to what the detection found.
struct OptionRule {
    QRadioButton *SetupPages::*option;
    QRadioButton *SetupPages::*other;
    QFrame *SetupPages::*showPanel;
    QFrame *SetupPages::*hidePanel;
    // The choice contradicts the detection when found equals this.
    bool forcedWhenFound;
    const char *message;
};

} // namespace

void frm_Setup::buildWizard()
{
    m_programFolder = QCoreApplication::applicationDirPath();
    m_platform = std::make_shared<LinuxSetupPlatform>();
    m_questionSink = questionBoxSink();
    newStepRunner();

    setWindowTitle(kCaption);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    setFont(font);

    m_pages = buildSetupPages(this);
    const SetupPages &p = m_pages;
    connect(p.cmd_Next, &QPushButton::clicked, this, &frm_Setup::cmdNextClick);
    connect(p.cmd_Install, &QPushButton::clicked, this, &frm_Setup::cmdInstallClick);
    connect(p.cmd_Back, &QPushButton::clicked, this, &frm_Setup::cmdBackClick);
    for (QPushButton *close : {p.cmd_Close1, p.cmd_Close2, p.cmd_Close3})
        connect(close, &QPushButton::clicked, this, &frm_Setup::cmdCloseClick);
    for (QRadioButton *option : {p.opt_A1, p.opt_A2, p.opt_B1, p.opt_B2, p.opt_C1, p.opt_C2})
        connect(option, &QRadioButton::clicked, this, [this, option] { optionClick(option); });

    resetBoxes();
    // Nothing is found before the first detection, so these bring no message.
    selectOption(p.opt_A2);
    selectOption(p.opt_B2);
    selectOption(p.opt_C2);
    toFormLoad();
}

void frm_Setup::resetBoxes()
{
    const ComponentFolders folders = m_platform->newComponentFolders();
    m_pages.txt_A1->setText(folders.apacheFolder);
    m_pages.txt_A2->setText(QStringLiteral("80"));
    m_pages.txt_B1->setText(folders.phpFolder);
    m_pages.txt_C1->setText(folders.postgreSQLFolder);
    const QString proposal = platform::readIniString(QDir(m_programFolder).filePath(ConfigIniFileName),
                                                     kProposalSection, kProposalKey, kDefaultProposal);
    m_pages.txt_C2->setText(proposal.left(kPasswordBoxLength));
    m_pages.txt_C3->setText(proposal.left(kPasswordBoxLength));
}

void frm_Setup::setProgramFolder(const QString &folder)
{
    m_programFolder = folder;
    newStepRunner();
    resetBoxes();
}

void frm_Setup::setSetupPlatform(std::shared_ptr<SetupPlatform> platform)
{
    m_platform = std::move(platform);
    resetBoxes();
}

SetupValues frm_Setup::setupValues() const
{
    return {m_apacheFolder, m_apachePort, m_webRoot, m_phpFolder, m_postgreSQLFolder};
}

void frm_Setup::toFormLoad()
{
    m_pages.cmd_Install->setEnabled(true);
    m_pages.cmd_Close2->setEnabled(true);
    m_pages.fam_A2->setEnabled(true);
    m_setupCompleted = false;
    showPage(m_pages.fam_A1);
}

void frm_Setup::showPage(QWidget *page)
{
    // The window takes the page's size before the page shows; its caption
    // lies outside what a window sets for itself.
    if (page == m_pages.fam_A2)
        setFixedSize(kComponentPageWidth, kComponentPageHeight - kCaptionHeight);
    else
        setFixedSize(kSmallPageWidth, kSmallPageHeight - kCaptionHeight);
    for (QWidget *each : {static_cast<QWidget *>(m_pages.fam_A1), static_cast<QWidget *>(m_pages.fam_A2),
                          static_cast<QWidget *>(m_pages.fam_A3), static_cast<QWidget *>(m_pages.fam_A4)})
        each->setVisible(each == page);
}

void frm_Setup::cmdNextClick()
{
    showPage(m_pages.fam_A2);
    // The detection waits for the database server's answer while events go
    // on; a close meanwhile waits for it.
    m_busy = true;
    toDetectComponents();
    m_busy = false;
    if (m_closeRequested)
        close();
}

void frm_Setup::cmdBackClick()
{
    m_pages.cmd_Install->setEnabled(true);
    m_pages.cmd_Close2->setEnabled(true);
    m_pages.fam_A2->setEnabled(true);
    showPage(m_pages.fam_A1);
}

void frm_Setup::cmdCloseClick()
{
    if (m_questionSink(this, kCloseQuestion))
        close();
}

void frm_Setup::toDetectComponents()
{
    // The flags are set before each selection, so the selection that
    // follows the detection never contradicts it.
    selectOption(toFindApache() ? m_pages.opt_A1 : m_pages.opt_A2);
    selectOption(toFindPHP() ? m_pages.opt_B1 : m_pages.opt_B2);
    selectOption(toFindPostgreSQL() ? m_pages.opt_C1 : m_pages.opt_C2);

    qCInfo(lcInstaller) << "detected: Apache" << m_apache.found << "PHP" << m_phpFound << "PostgreSQL"
                        << m_postgreSQLFound;
}

bool frm_Setup::toFindApache()
{
    m_apache = m_platform->findApache();
    m_apacheFolder = m_apache.folder;
    return m_apache.found;
}

bool frm_Setup::toFindPHP()
{
    const FoundComponent php = m_platform->findPHP();
    m_phpFound = php.found;
    if (php.found)
        m_phpFolder = php.folder;
    return m_phpFound;
}

bool frm_Setup::toFindPostgreSQL()
{
    const FoundComponent postgreSQL = m_platform->findPostgreSQL();
    m_postgreSQLFound = postgreSQL.found;
    if (m_postgreSQLFound && QFile::exists(QDir(m_programFolder).filePath(kServerStepUnfinished))) {
        qCInfo(lcInstaller) << "a database server is there, but the step that installed it has not finished: "
                               "it is installed as new, so that the step runs again";
        m_postgreSQLFound = false;
    }
    m_postgreSQLFolder = postgreSQL.folder;
    return m_postgreSQLFound;
}

void frm_Setup::selectOption(QRadioButton *option)
{
    option->setChecked(true);
    optionClick(option);
}

void frm_Setup::optionClick(QRadioButton *option)
{
    static const OptionRule rules[] = {
        {&SetupPages::opt_A1, &SetupPages::opt_A2, nullptr, &SetupPages::fam_D1, false,
         "NOT found Apache in management PC.\r\nPlease install the new one."},
        {&SetupPages::opt_A2, &SetupPages::opt_A1, &SetupPages::fam_D1, nullptr, true,
         "Apache has been found in management PC.\r\nPlease use the existing one."},
        {&SetupPages::opt_B1, &SetupPages::opt_B2, nullptr, &SetupPages::fam_E1, false,
         "NOT found PHP in management PC.\r\nPlease install the new one."},
        {&SetupPages::opt_B2, &SetupPages::opt_B1, &SetupPages::fam_E1, nullptr, true,
         "PHP has been found in management PC.\r\nPlease use the existing one."},
        {&SetupPages::opt_C1, &SetupPages::opt_C2, &SetupPages::fam_F1, &SetupPages::fam_F2, false,
         "NOT found PostgreSQL in management PC.\r\nPlease install the new one."},
        {&SetupPages::opt_C2, &SetupPages::opt_C1, &SetupPages::fam_F2, &SetupPages::fam_F1, true,
         "PostgreSQL has been found in management PC.\r\nPlease use the existing one."},
    };
    for (const OptionRule &rule : rules) {
        if (m_pages.*rule.option != option)
            continue;
        if (rule.showPanel)
            (m_pages.*rule.showPanel)->show();
        if (rule.hidePanel)
            (m_pages.*rule.hidePanel)->hide();
        const bool found = option == m_pages.opt_A1 || option == m_pages.opt_A2 ? m_apache.found
            : option == m_pages.opt_B1 || option == m_pages.opt_B2              ? m_phpFound
                                                                                : m_postgreSQLFound;
        if (found == rule.forcedWhenFound) {
            m_messageSink(this, QString::fromLatin1(rule.message), QMessageBox::Information);
            selectOption(m_pages.*rule.other);
        }
        return;
    }
}

void frm_Setup::cmdInstallClick()
{
    m_pages.cmd_Install->setEnabled(false);
    m_pages.cmd_Close2->setEnabled(false);
    m_pages.fam_A2->setEnabled(false);
    m_pages.psb_A1->setValue(0);
    showPage(m_pages.fam_A4);

    m_busy = true;
    toInstallComponents();
    m_busy = false;

    if (m_closeRequested && !(m_inputsValid && m_installSucceeded)) {
        close();
        return;
    }
    if (!m_inputsValid) {
        // Back to the boxes, so that the entry can be corrected.
        cmdBackClick();
        showPage(m_pages.fam_A2);
        return;
    }
    if (!m_installSucceeded) {
        showPage(m_pages.fam_A3);
        return;
    }
    // A set-up whose settings did not get into Config.ini is not handed
    // over: the service would run with empty paths, and the next start would
    // show the wizard again over the database it had filled.
    const QString configIni = QDir(m_programFolder).filePath(ConfigIniFileName);
    if (!writeSetupConfig(configIni, setupValues())) {
        m_installSucceeded = false;
        qCWarning(lcInstaller).noquote()
            << QStringLiteral("the set-up is not complete: %1 does not read back Setup=1").arg(configIni);
        if (m_closeRequested) {
            close();
            return;
        }
        m_messageSink(this, QStringLiteral("CAN NOT write the settings to %1.").arg(configIni), QMessageBox::NoIcon);
        showPage(m_pages.fam_A3);
        return;
    }
    m_setupCompleted = true;
    close();
}

void frm_Setup::closeEvent(QCloseEvent *event)
{
    // The detection or the install sequence is still on the stack: the
    // window closes once it has stopped, after the running step.
    if (m_busy || m_stepRunner->isWaiting()) {
        m_closeRequested = true;
        event->ignore();
        return;
    }
    event->accept();
    if (m_closed)
        return;
    m_closed = true;
    toCloseSetupConn();
    emit setupClosed(m_setupCompleted);
}

void frm_Setup::newStepRunner()
{
    delete m_stepRunner;
    m_stepRunner = new mShellControl(QDir(m_programFolder).filePath(kInstallLog), this);
    m_stepRunner->setLongLimit(m_stepLimits.postgreSQLServer);
}

void frm_Setup::setStepLimits(const StepLimits &limits)
{
    m_stepLimits = limits;
    m_stepRunner->setLongLimit(limits.postgreSQLServer);
}

bool frm_Setup::toRunStep(const InstallStep &step, int limitSeconds)
{
    return runStep([&] { return m_stepRunner->toRunAndWait(step, limitSeconds); });
}

bool frm_Setup::toRunLongStep(const InstallStep &step)
{
    return runStep([&] { return m_stepRunner->toRunAndWaitLong(step); });
}

bool frm_Setup::runStep(const std::function<StepResult()> &wait)
{
    if (m_closeRequested) {
        m_installSucceeded = false;
        return false;
    }
    const StepResult result = wait();
    if (!result.succeeded() || m_closeRequested)
        m_installSucceeded = false;
    // Inside the install sequence the Install click closes the window once
    // the sequence has stopped.
    if (m_closeRequested && !m_busy) {
        close();
        return false;
    }
    return result.succeeded() && !m_closeRequested;
}

void frm_Setup::progressStep(int value)
{
    m_pages.psb_A1->setValue(value);
    toDelayMS(0);
}

void frm_Setup::toInstallComponents()
{
    m_inputsValid = true;
    m_installSucceeded = true;
    const ComponentFolders folders = m_platform->newComponentFolders();
    const DriveTest driveReady = [this](const QString &path) { return m_platform->driveReady(path); };
    const auto cleanBox = [&driveReady](QLineEdit *box, const QString &defaultFolder) {
        box->setText(toCleanInstallPath(box->text(), defaultFolder, driveReady));
        return box->text();
    };

    if (m_apache.found) {
        m_apacheFolder = withSlash(m_apacheFolder);
        toReadHttpdConf(m_apache.configFile, m_apache.folder, &m_webRoot, &m_apachePort);
        m_webRoot = withSlash(m_webRoot);
    } else {
        m_apacheFolder = cleanBox(m_pages.txt_A1, folders.apacheFolder);
        m_apachePort = m_pages.txt_A2->text();
        if (!toIsValidPort(m_apachePort)) {
            m_inputsValid = false;
            m_messageSink(this, kInvalidPort, QMessageBox::Information);
            return;
        }
        m_webRoot = folders.webRoot;
    }

    if (m_phpFound)
        m_phpFolder = withSlash(m_phpFolder);
    else
        m_phpFolder = cleanBox(m_pages.txt_B1, folders.phpFolder);

    QString password;
    if (m_postgreSQLFound) {
        m_postgreSQLFolder = withoutBin(m_postgreSQLFolder);
        password = m_pages.txt_C3->text();
    } else {
        m_postgreSQLFolder = cleanBox(m_pages.txt_C1, folders.postgreSQLFolder);
        password = m_pages.txt_C2->text();
    }
    if (!toIsValidPassword(password)) {
        m_inputsValid = false;
        m_messageSink(this, kInvalidPassword, QMessageBox::Information);
        return;
    }
    setSuperuserPassword(password);
    progressStep(10);

    if (!toInstallServerParts())
        return;

    // A server that was there before may already hold what the schema
    // creation would make; a server installed just now holds neither.
    if (m_postgreSQLFound) {
        if (!toOpenSetupConn(superuserPassword(), kSuperuserLogin, QString(), kSuperuserLogin))
            return;
        const DatabaseSettings &s = databaseSettings();
        if (toIsDatabaseExist()) {
            m_installSucceeded = false;
            m_messageSink(this,
                          QStringLiteral("Database \"%1\" is already exist.\r\nPlease rename or delete the databse "
                                         "before continue the installation.")
                              .arg(s.databaseName),
                          QMessageBox::Information);
            toCloseSetupConn();
            return;
        }
        if (toIsUserRoleExist()) {
            m_installSucceeded = false;
            m_messageSink(this,
                          QStringLiteral("User role \"%1\" is already exist.\r\nPlease rename or delete the user role "
                                         "before continue the installation.")
                              .arg(s.loginRole),
                          QMessageBox::Information);
            toCloseSetupConn();
            return;
        }
        toCloseSetupConn();
    }
    progressStep(70);

    if (!toCreateDatabaseSchema())
        m_installSucceeded = false;
    m_pages.psb_A1->setValue(100);
    toDelayMS(0);
}

QString frm_Setup::serverPart(const QString &name) const { return QDir(m_programFolder).filePath(kServerParts + name); }

void frm_Setup::writeFromTemplate(const QString &templateName, const QString &target,
                                  const QList<std::pair<QString, QString>> &values) const
{
    // Read and written as they are: the configuration keeps the template's
    // line ends. A template that cannot be read gives an empty file.
    QFile in(serverPart(templateName));
    QString text = in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    for (const auto &[placeholder, value] : values)
        text.replace(placeholder, value);
    toCreateFolder(target);
    QFile out(target);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(text.toUtf8());
}

bool frm_Setup::toInstallServerParts()
{
    // Each component comes from its step script in ServerParts/; a script
    // gets the folders as arguments and the superuser password on its input.
    const auto failed = [this](const QString &message) {
        m_installSucceeded = false;
        // A close asked for during the step ends the set-up without a box.
        if (!m_closeRequested)
            m_messageSink(this, message, QMessageBox::NoIcon);
        return false;
    };

    if (!m_pages.opt_A1->isChecked() && m_pages.opt_A2->isChecked()) {
        toCreateFolder(m_apacheFolder);
        toCreateFolder(m_webRoot);
        // The icons sit next to the document root, as the server's own
        // layout has them.
        const QString icons = QDir::cleanPath(m_webRoot + QStringLiteral("/..")) + QStringLiteral("/icons/");
        writeFromTemplate(kApacheTemplate, m_apacheFolder + kApacheConfTarget,
                          {{QStringLiteral("#####001"), m_apacheFolder},
                           {QStringLiteral("#####002"), m_phpFolder},
                           {QStringLiteral("#####003"), m_webRoot},
                           {QStringLiteral("#####004"), m_webRoot + QStringLiteral("cgi-bin/")},
                           {QStringLiteral("#####005"), icons}});
        if (!toRunStep({serverPart(kInstallApache), {m_apacheFolder, m_webRoot}, {}}, m_stepLimits.apacheService))
            return failed(QStringLiteral("CAN NOT install Apache."));
    }
    progressStep(20);

    if (!m_pages.opt_B1->isChecked() && m_pages.opt_B2->isChecked()) {
        // The step makes the temporary folder itself: it gives the web
        // server's user only a folder it made.
        const QString phpTemp = QDir::cleanPath(m_phpFolder + QStringLiteral("/..")) + QStringLiteral("/temp/");
        toCreateFolder(m_phpFolder);
        writeFromTemplate(
            kPhpTemplate, m_phpFolder + kPhpIniTarget,
            {{QStringLiteral("#####001"), m_phpFolder + QStringLiteral("ext")}, {QStringLiteral("#####002"), phpTemp}});
        if (!toRunStep({serverPart(kInstallPhp), {m_phpFolder, phpTemp}, {}}, m_stepLimits.php))
            return failed(QStringLiteral("CAN NOT install PHP."));
    }
    progressStep(30);

    if (!m_apache.found) {
        // A web server that does not start is reported and the set-up goes
        // on: the service runs without it.
        const bool succeeded = m_installSucceeded;
        if (!toRunStep({serverPart(kRestartApache), {}, {}}, m_stepLimits.apacheRestart)) {
            if (m_closeRequested)
                return false;
            m_installSucceeded = succeeded;
            m_messageSink(this, QStringLiteral("Failure to start Apache."), QMessageBox::NoIcon);
        }
    }
    progressStep(40);

    if (!m_pages.opt_C1->isChecked() && m_pages.opt_C2->isChecked()) {
        // Written before the step changes anything, so that however the
        // step stops, the next detection knows it did not finish.
        const QString unfinished = QDir(m_programFolder).filePath(kServerStepUnfinished);
        QFile marker(unfinished);
        if (!marker.open(QIODevice::WriteOnly)) {
            qCWarning(lcInstaller).noquote()
                << QStringLiteral("cannot write %1: the database server is not installed").arg(unfinished);
            return failed(QStringLiteral("CAN NOT install PostgreSQL."));
        }
        marker.close();
        if (!toRunLongStep({serverPart(kInstallPostgreSQL),
                            {QStringLiteral("5432"), m_postgreSQLFolder, QStringLiteral("C")},
                            m_superuserPassword}))
            return failed(QStringLiteral("CAN NOT install PostgreSQL."));
        QFile::remove(unfinished);
    }
    progressStep(50);

    if (!toRunStep({serverPart(kInstallOdbcDriver), {}, {}}, m_stepLimits.odbcDriver))
        return failed(QStringLiteral("CAN NOT install PostgreSQL driver."));
    progressStep(60);
    return true;
}

bool frm_Setup::setupExistenceQuery(const QString &sql, const QString &name)
{
    const std::optional<QString> found = runSetupStatement(sql, {name});
    if (!found) {
        m_installSucceeded = false;
        m_messageSink(this, kQueryFailed, QMessageBox::NoIcon);
        return false;
    }
    return *found == name;
}

bool frm_Setup::toIsDatabaseExist()
{
    return setupExistenceQuery(QStringLiteral("SELECT \"datname\" FROM \"pg_database\" WHERE \"datname\" = ?"),
                               databaseSettings().databaseName);
}

bool frm_Setup::toIsUserRoleExist()
{
    return setupExistenceQuery(QStringLiteral("SELECT \"rolname\" FROM \"pg_roles\" WHERE \"rolname\" = ?"),
                               databaseSettings().loginRole);
}

} // namespace corvantis
