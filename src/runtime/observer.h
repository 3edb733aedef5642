// Watches the inputs of a run as the services take them: the keys that enter the queue, the tick
// edges as they pass, the moments where the clock moved on its own, Ctrl+Break and the end. The
// session recorder and the tick log are such observers; the game knows nothing of them.
#pragma once

#include <cstdint>
#include <string_view>

namespace naj {

class PlatformObserver {
  public:
    virtual ~PlatformObserver() = default;
    // A key entered the queue at edge `tick`.
    virtual void KeyEntered(int64_t /*tick*/, std::string_view /*code*/) {}
    // Edge `tick` was passed, inside a wait or outside one.
    virtual void EdgePassed(int64_t /*tick*/, bool /*inWait*/) {}
    // False for an observer that needs no EdgePassed for edges in which nothing else happens:
    // a replay may then pass the rounds of a screen waiting for a key many at once.
    virtual bool WatchesEveryEdge() const { return true; }
    // At the game's clock reading `call` (counted from 1) the clock had reached `tick`, outside
    // a wait.
    virtual void PassedLate(int64_t /*tick*/, int64_t /*call*/) {}
    // The device wait of clock reading `call` went on until edge `tick`.
    virtual void WaitedLonger(int64_t /*tick*/, int64_t /*call*/) {}
    // Ctrl+Break was noticed at edge `tick`.
    virtual void BreakNoticed(int64_t /*tick*/) {}
    // The run ended after `tick` edges.
    virtual void Ended(int64_t /*tick*/) {}
};

}  // namespace naj
