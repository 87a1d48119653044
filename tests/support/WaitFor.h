#pragma once

#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace corvantis::testsupport {

// How long a test waits for a condition by default: generous, as the tests
// run beside others on a loaded machine; a condition that holds ends the wait
// at once.
constexpr int DefaultWaitMs = 20000;

// Runs the event loop until pred holds or ms have passed; returns whether it
// holds. Unlike QTest::qWaitFor, which sleeps between passes, every socket
// event is handled as it comes, so a reply lands well inside the tick that is
// waiting for it. A condition that is costly to look at (a database query)
// is looked at every checkEveryMs only.
inline bool waitFor(const std::function<bool()> &pred, int ms = DefaultWaitMs, int checkEveryMs = 2)
{
    if (pred())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    check.start(checkEveryMs);
    loop.exec();
    return pred();
}

} // namespace corvantis::testsupport
