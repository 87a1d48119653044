// The SNMP agent program: the agent core steered by the control file beside
// it, with its window when a display exists; on a headless server the core
// runs alone. Close=1, SIGTERM or SIGINT end it.

#include "platform/Clock.h"
#include "platform/StopSignals.h"
#include "snmp_agent/MarlowinAgent.h"
#include "snmp_agent/forms/FormMarlowin.h"
#include "snmp_agent/skin/SkinPictures.h"

#include <QApplication>
#include <QCoreApplication>

#include <memory>

namespace {

// A window needs a display; a platform chosen by the environment counts as
// one.
bool displayExists()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char *argv[])
{
    const bool withWindow = displayExists();
    std::unique_ptr<QCoreApplication> application =
        withWindow ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("Marlowin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANTIS_VERSION));

    marlowin::MarlowinAgent agent(QCoreApplication::applicationDirPath(), platform::systemClock());
    if (!agent.start())
        return 0;
    // Built after the start so that it sees the start settings; the first
    // supervisor tick shows it or keeps it hidden.
    std::unique_ptr<marlowin::FormMarlowin> window;
    if (withWindow) {
        QApplication::setQuitOnLastWindowClosed(false);
        window = std::make_unique<marlowin::FormMarlowin>(agent);
    }
    QObject::connect(&agent, &marlowin::MarlowinAgent::finished, &app, &QCoreApplication::quit);

    // The agent closes from the event loop as it does on Close=1. Without a
    // watcher the signals keep their default action and end it at once.
    platform::StopSignals stopSignals;
    QObject::connect(&stopSignals, &platform::StopSignals::stopAsked, &app, [&] {
        agent.unload();
        app.quit();
    });
    stopSignals.watch();
    return app.exec();
}
