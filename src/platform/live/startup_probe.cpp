/*
 * Reports one start-up time: the constructor arms startedAt_ from the environment, and Check
 * disarms it after printing.
 */
#include "platform/live/startup_probe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/live/real_clock.h"

namespace naj {

StartupProbe::StartupProbe() {
    if (const char* probe = std::getenv("NAJCAS_STARTUP_PROBE")) {
        // Text without a number gives 0 and a negative number is raised to 0, since below 0 means
        // not measuring.
        startedAt_ = std::max<int64_t>(std::atoll(probe), 0);
    }
}

void StartupProbe::Check(const ScreenSurface& shown) {
    const auto& px = shown.pixels;
    // No pixels count as one colour: all_of is then true without reading px[0].
    if (std::all_of(px.begin(), px.end(), [&](uint8_t c) { return c == px[0]; })) return;
    std::fprintf(stderr, "najcas: first picture %lld us after exec\n",
                 static_cast<long long>((MonotonicNanos() - startedAt_) / 1000));
    startedAt_ = -1;
}

}  // namespace naj
