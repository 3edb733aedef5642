// For measuring the start-up (NAJCAS_STARTUP_PROBE=T, the CLOCK_MONOTONIC nanoseconds at which
// whoever started the program started it): the time from then to the first picture with more
// than one colour on the screen, which is the title screen, said once on standard error as
// "najcas: first picture N us after exec".
#pragma once

#include <cstdint>

#include "runtime/surface.h"

namespace naj {

class StartupProbe {
  public:
    StartupProbe();  // reads NAJCAS_STARTUP_PROBE
    // A picture is on the screen now.
    void Shown(const ScreenSurface& shown) {
        if (startedAt_ >= 0) Check(shown);
    }

  private:
    void Check(const ScreenSurface& shown);
    int64_t startedAt_ = -1;  // -1: not measuring, or measured
};

}  // namespace naj
