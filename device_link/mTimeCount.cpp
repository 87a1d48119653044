#include "mTimeCount.h"

#include "YieldingWait.h"

namespace corvantis {

void toDelayMS(int ms)
{
    platform::yieldingWait(ms);
}

} // namespace corvantis
