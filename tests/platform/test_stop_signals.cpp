// SIGTERM and SIGINT reach the event loop as StopSignals::stopAsked, once for
// each signal; once the watcher is gone they are swallowed, so a program
// shutting down after its event loop is never cut short.

#include "platform/StopSignals.h"
#include "tests/support/WaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class StopSignalsTest : public testing::TestWithParam<int> { };

TEST_P(StopSignalsTest, EachSignalIsOneStopAskedOnTheEventLoop)
{
    const int signalNumber = GetParam();
    platform::StopSignals watcher;
    int asked = 0;
    QObject::connect(&watcher, &platform::StopSignals::stopAsked, [&] { ++asked; });
    ASSERT_TRUE(watcher.watch());

    // The handler only wakes the loop: nothing happens before it runs.
    ASSERT_EQ(::raise(signalNumber), 0);
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(corvantis::testsupport::waitFor([&] { return asked == 1; }));

    ASSERT_EQ(::raise(signalNumber), 0);
    ASSERT_EQ(::raise(signalNumber), 0);
    ASSERT_TRUE(corvantis::testsupport::waitFor([&] { return asked == 3; }));
}

TEST_P(StopSignalsTest, ASignalOnceTheWatcherIsGoneIsSwallowed)
{
    const int signalNumber = GetParam();
    {
        platform::StopSignals first;
        ASSERT_TRUE(first.watch());
    }
    // The process goes on, and a later watcher hears nothing of it.
    ASSERT_EQ(::raise(signalNumber), 0);
    QCoreApplication::processEvents();
    platform::StopSignals later;
    int asked = 0;
    QObject::connect(&later, &platform::StopSignals::stopAsked, [&] { ++asked; });
    ASSERT_TRUE(later.watch());
    EXPECT_FALSE(corvantis::testsupport::waitFor([&] { return asked > 0; }, 200));
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, StopSignalsTest, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

} // namespace
