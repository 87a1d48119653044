#include "platform/YieldingWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace platform {

void yieldingWait(int milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    // The timer is re-armed for whatever is left, so the wait never ends
    // early, whatever the timer's accuracy.
    for (qint64 left = milliseconds - elapsed.elapsed(); left > 0; left = milliseconds - elapsed.elapsed()) {
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(left), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace platform
