// A speaker whose device the test describes: how late it is heard and when it takes a sound. It
// keeps the tones it takes as the headless speaker does.
#pragma once

#include <cstdint>
#include <functional>

#include "backends/virtual/virtual_speaker.h"

namespace naj::testing {

class FakeSpeaker : public VirtualSpeaker {
  public:
    std::function<int64_t()> latency = [] { return int64_t{0}; };
    std::function<bool(int64_t)> taken = [](int64_t) { return true; };
    int64_t latencyNanos() const override { return latency(); }
    bool Taken(int64_t runNanos) const override { return taken(runNanos); }
};

}  // namespace naj::testing
