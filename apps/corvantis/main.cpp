// Corvantis: the monitoring service. The entry point only: the application
// object, the single instance, the signals that end it, and the hand-over
// between the start-up form, the installer and the main form.
//
// Exit status: 0 after a normal shutdown, 1 when another instance runs or
// the program folder cannot be used, 2 when the set-up has not been run, 3
// when the database cannot be reached.

#include "platform/Clock.h"
#include "platform/StopSignals.h"
#include "program/FirstRunSetup.h"
#include "program/ProgramEnvironment.h"
#include "service/ServiceLogging.h"
#include "service/frm_Corvantis.h"
#include "service/frm_Startup.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <memory>

using namespace corvantis;

namespace {

enum ExitStatus { ExitDone = 0, ExitNotStarted = 1, ExitSetupNotRun = 2, ExitDatabaseUnreachable = 3 };

// Without a display there is neither a notification area nor anyone to click
// a message box away; the program then runs on the offscreen platform.
void chooseHeadlessPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool hasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void showMessage(const QString &text)
{
    if (hasDisplay())
        QMessageBox::information(nullptr, frm_Corvantis::Caption, text);
}

class CorvantisProgram : public QObject {
public:
    explicit CorvantisProgram(const ProgramPaths &paths)
        : m_paths(paths)
    { }

    // Loads the main form without showing it; its start-up runs as soon as
    // the event loop does.
    void loadMainForm(const ConfigValues &config)
    {
        m_environment = std::make_unique<ProgramEnvironment>(m_paths, platform::systemClock());
        m_mainForm = std::make_unique<frm_Corvantis>(*m_environment, m_paths, config);
        m_environment->setMainForm(m_mainForm.get());
        connect(m_mainForm.get(), &frm_Corvantis::closeAsked, this, [] { QCoreApplication::exit(ExitDone); });
        QTimer::singleShot(0, this, [this] {
            if (m_mainForm->Form_Load() == frm_Corvantis::StartupResult::DatabaseUnreachable) {
                m_status = ExitDatabaseUnreachable;
                m_startupFailed = true;
                showMessage(m_mainForm->startupFailure());
                QCoreApplication::exit(m_status);
            }
        });
    }

    void requestClose()
    {
        if (m_mainForm)
            m_mainForm->requestClose();
        else
            QCoreApplication::exit(ExitDone);
    }

    // Runs the event loop; the shutdown follows once it has returned, so that
    // a close asked for inside a nested wait never unwinds half a handler.
    int exec()
    {
        QApplication::exec();
        if (m_mainForm && !m_startupFailed)
            m_mainForm->Form_QueryUnload();
        m_mainForm.reset();
        m_environment.reset();
        return m_status;
    }

private:
    ProgramPaths m_paths;
    std::unique_ptr<ProgramEnvironment> m_environment;
    std::unique_ptr<frm_Corvantis> m_mainForm;
    int m_status = ExitDone;
    bool m_startupFailed = false;
};

} // namespace

int main(int argc, char **argv)
{
    chooseHeadlessPlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvantis"));
    QApplication::setQuitOnLastWindowClosed(false);

    frm_Startup startup(QCoreApplication::applicationDirPath(), showMessage);
    const frm_Startup::Outcome outcome = startup.Form_Load();
    if (outcome == frm_Startup::Outcome::AlreadyRunning || outcome == frm_Startup::Outcome::Failed)
        return ExitNotStarted;
    const std::unique_ptr<QLockFile> instanceLock = startup.takeInstanceLock();
    QApplication::setWindowIcon(programIcon());

    CorvantisProgram program(startup.paths());

    // SIGTERM and SIGINT take the normal shutdown.
    platform::StopSignals stopSignals;
    QObject::connect(&stopSignals, &platform::StopSignals::stopAsked, &program, [&program] {
        qCInfo(lcService) << "asked to stop by a signal";
        program.requestClose();
    });
    if (!stopSignals.watch()) {
        qCCritical(lcService) << "cannot watch for signals";
        return ExitNotStarted;
    }

    if (outcome == frm_Startup::Outcome::ShowInstaller) {
        // The wizard is the only window; the program ends when it closes
        // without a set-up.
        QApplication::setQuitOnLastWindowClosed(true);
        const int status = showFirstRunSetup(startup.paths(), hasDisplay(), [&program](const ConfigValues &config) {
            QApplication::setQuitOnLastWindowClosed(false);
            program.loadMainForm(config);
        });
        if (status != 0)
            return status;
    } else {
        program.loadMainForm(startup.config());
    }
    return program.exec();
}
