/*
 * Provides the one real clock of the process, with wall time and elapsed time read from separate
 * sources.
 */
#include "platform/Clock.h"

#include <QElapsedTimer>

namespace platform {

namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { m_started.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 elapsedMs() const override { return m_started.elapsed(); }

private:
    QElapsedTimer m_started;
};

} // namespace

Clock &systemClock()
{
    // Built on the first call, so elapsedMs() counts from then.
    static SystemClock clock;
    return clock;
}

} // namespace platform
