#pragma once

namespace corvantis {

// Waits ms milliseconds while timers, sockets and link events go on being
// handled; pending events are handled at least once, also for 0. A handler
// that runs inside the wait may itself call toDelayMS, so every caller leaves
// its state consistent before it waits.
void toDelayMS(int ms);

} // namespace corvantis
