// The SNMP agent program. Until it has its window it runs the agent core
// alone: the control file beside it steers it, and Close=1, SIGTERM or
// SIGINT end it.

#include "platform/Clock.h"
#include "snmp_agent/MarlowinAgent.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Marlowin"));

    marlowin::MarlowinAgent agent(QCoreApplication::applicationDirPath(), platform::systemClock());
    if (!agent.start())
        return 0;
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
