// The tick log of a live run: when the game passed each tick edge against the edge's ideal time,
// for measuring how late the real clock's edges are seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/clock.h"

namespace naj {

struct TickLogEdge {
    int64_t tick;    // edges since the start
    int64_t actual;  // run time in nanoseconds at which the game passed it
};

// Writes "# tick ideal_ns actual_ns" and one line an edge: the tick, its ideal run time on
// `clock` and the run time at which it was passed, in nanoseconds. A failure throws
// PlatformError naming `label` (what the program calls the log) and the reason, with status 61
// for a full disk.
void WriteTickLog(const std::string& path, const std::vector<TickLogEdge>& edges,
                  const TickClock& clock, const std::string& label);

}  // namespace naj
