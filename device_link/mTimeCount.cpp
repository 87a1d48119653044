/*
 * Hands the wait, unchanged, to the platform layer's yielding wait.
 */
#include "device_link/mTimeCount.h"

#include "platform/YieldingWait.h"

namespace corvantis {

void toDelayMS(int ms) { platform::yieldingWait(ms); }

} // namespace corvantis
