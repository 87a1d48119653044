#include "platform/StopSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// [0] is written by the handler, [1] read by the event loop. Made once and
// kept for the process, as the handlers are. Both ends never block: a full
// pipe already holds a stop, and a handler must never wait.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

// Reads every waiting byte: signals that came while nobody watched.
void drain()
{
    char bytes[64];
    while (::read(g_signalPipe[1], bytes, sizeof bytes) > 0) {
    }
}

} // namespace

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{ }

StopSignals::~StopSignals() = default;

bool StopSignals::watch()
{
    if (m_notifier)
        return true;
    if (g_signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
            return false;
        struct sigaction action { };
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    drain();
    m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &StopSignals::readSignal);
    return true;
}

void StopSignals::readSignal()
{
    // One byte each time: the notifier fires again while more wait, so every
    // signal is one stopAsked.
    char byte;
    if (::read(g_signalPipe[1], &byte, 1) == 1)
        emit stopAsked();
}

} // namespace platform
