// The SNMP agent program: the agent core steered by the control file beside
// it, with its window when a display exists; on a headless server the core
// runs alone. Close=1, SIGTERM or SIGINT end it.

#include "platform/Clock.h"
#include "snmp_agent/MarlowinAgent.h"
#include "snmp_agent/forms/FormMarlowin.h"
#include "snmp_agent/skin/SkinPictures.h"

#include <QApplication>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// A window needs a display; a platform chosen by the environment counts as
// one.
bool displayExists()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    const bool withWindow = displayExists();
    std::unique_ptr<QCoreApplication> application = withWindow ? std::make_unique<QApplication>(argc, argv)
                                                               : std::make_unique<QCoreApplication>(argc, argv);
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

    // A signal only wakes the event loop; the agent closes from there as it
    // does on Close=1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
            agent.unload();
            app.quit();
        });
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    return app.exec();
}
