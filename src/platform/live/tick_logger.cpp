/*
 * Notes each tick edge in memory as it passes, with its ideal and its actual time, and turns the
 * notes into text only when asked.
 */
#include "platform/live/tick_logger.h"

#include "platform/backend.h"

namespace naj {

// Edges the log holds before it must grow: an hour.
constexpr size_t kReserve = 65536;

TickLogger::TickLogger(Backend& backend)
    : backend_(backend), clock_(backend.StartNanosSinceMidnight()) {
    edges_.reserve(kReserve);
}

void TickLogger::EdgePassed(int64_t tick, bool) {
    // The ideal time comes from a clock with the back end's own start, so both times share one
    // time line.
    edges_.push_back(Edge{tick, clock_.EdgeTime(tick), backend_.Now()});
}

std::string TickLogger::Text() const {
    std::string out = "# tick ideal_ns actual_ns\n";
    out.reserve(out.size() + edges_.size() * 32);
    for (const Edge& e : edges_) {
        out += std::to_string(e.tick) + ' ' + std::to_string(e.ideal) + ' ' +
               std::to_string(e.passed) + '\n';
    }
    return out;
}

}  // namespace naj
