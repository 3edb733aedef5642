#include "replay/tick_logger.h"

#include "runtime/backend.h"

namespace naj {

// Edges the log holds before it must grow: an hour.
constexpr size_t kReserve = 65536;

TickLogger::TickLogger(Backend& backend)
    : backend_(backend), clock_(backend.StartNanosSinceMidnight()) {
    edges_.reserve(kReserve);
}

// An edge passed in a wait is passed as the wait returns; one passed late, when it is noticed.
void TickLogger::EdgePassed(int64_t tick, bool) {
    edges_.push_back(TickLogEdge{tick, backend_.ClockNow()});
}

}  // namespace naj
