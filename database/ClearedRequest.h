#pragma once

#include "database/RequestListItem.h"

#include <functional>

namespace corvantis {

// What a request was when the start-up reset cleared it. Finished requests
// stay in tb_Request until the sweep, so a reset after a crash finds them
// beside the ones the crash cut short.
enum class ClearedRequestState {
    // Status "1": the service never took it.
    New,
    // Taken, with a tb_Process row still there under its RequestID or a key
    // that could be one of its ProcessTokens (requestsWithProcessKeys): a
    // device command of it may have been in flight.
    InProgress,
    // Taken without such rows: finished, or still waiting in the service's
    // request queue.
    Taken,
};

struct ClearedRequest {
    RequestListItem request;
    ClearedRequestState state = ClearedRequestState::Taken;
};

// What the start-up reset tells of the requests it clears.
struct StartupResetReport {
    // Called with each request cleared, as soon as it is.
    std::function<void(const ClearedRequest &)> cleared;
    // Called once when the answer of the statement clearing the requests was
    // lost: what that run cleared can no longer be named.
    std::function<void()> unnamedCleared;
};

} // namespace corvantis
