#pragma once

namespace platform {

// Waits the given number of milliseconds while the thread's events (timers,
// sockets, posted calls) go on being handled, in a nested event loop that
// sleeps until the next event or the end of the wait. Pending events are
// handled at least once, also for a wait of 0 or less. A handler run inside
// the wait may wait again; the inner wait ends first.
void yieldingWait(int milliseconds);

} // namespace platform
