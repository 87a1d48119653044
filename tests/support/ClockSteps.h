#pragma once

#include "platform/Clock.h"

#include <ostream>
#include <vector>

namespace corvantis::testsupport {

// A correction of the wall clock while real time goes on: a wrong clock put
// right, a virtual machine resumed, the time source stepping it. The waits of
// the run-time rules must come out the same for every one of them.
struct ClockStep {
    const char *name;
    qint64 secs; // added to the wall clock only
};

inline const std::vector<ClockStep> &clockSteps()
{
    static const std::vector<ClockStep> steps{
        {"no step", 0},
        {"back by five minutes", -5 * 60},
        {"back by an hour", -60 * 60},
        {"back by a day", -24 * 60 * 60},
        {"forward by three hours", 3 * 60 * 60},
    };
    return steps;
}

// Sets the wall clock by the step; the monotonic count stays where it is.
inline void stepWallClock(platform::ManualClock &clock, const ClockStep &step)
{
    clock.setNow(clock.now().addSecs(step.secs));
}

inline std::ostream &operator<<(std::ostream &out, const ClockStep &step) { return out << step.name; }

} // namespace corvantis::testsupport
