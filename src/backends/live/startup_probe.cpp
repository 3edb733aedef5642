/*
 * Takes the start time given in the environment from the monotonic clock when a picture first
 * shows two colours.
 */
#include "backends/live/startup_probe.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "backends/live/real_clock.h"
#include "base/standard_streams.h"
#include "runtime/clock.h"

namespace naj {

StartupProbe::StartupProbe() {
    if (const char* probe = std::getenv("NAJCAS_STARTUP_PROBE")) {
        // A negative value would read as not measuring, so it becomes 0, as does text that is no
        // number.
        startedAt_ = std::max<int64_t>(std::atoll(probe), 0);
    }
}

void StartupProbe::Check(const ScreenSurface& shown) {
    const auto& px = shown.pixels;
    if (std::all_of(px.begin(), px.end(), [&](uint8_t c) { return c == px[0]; })) return;
    ReportLine("first picture " +
               std::to_string((MonotonicNanos() - startedAt_) / kNanosPerMicrosecond) +
               " us after exec");
    startedAt_ = -1;
}

}  // namespace naj
