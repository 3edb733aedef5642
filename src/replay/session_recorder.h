// Writes a live session as a demo: the start time, the record file's bytes at the start, every key
// at the tick it entered the queue, every moment the clock moved on its own, Ctrl+Break and the
// end. Its replay passes through the same states, whatever the machine and its devices did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/demo.h"
#include "runtime/observer.h"

namespace naj {

class SessionRecorder : public PlatformObserver {
  public:
    SessionRecorder(int64_t startNanosSinceMidnight, std::optional<std::string> recordAtStart);

    void KeyEntered(int64_t tick, std::string_view code) override;
    void PassedLate(int64_t tick, int64_t call) override;
    void WaitedLonger(int64_t tick, int64_t call) override;
    void BreakNoticed(int64_t tick) override;
    void Ended(int64_t tick) override;

    const Demo& demo() const { return demo_; }
    // The demo as text to `path`, atomically: the file is the old one or the whole new one.
    void Write(const std::string& path) const;

  private:
    Demo demo_;
};

}  // namespace naj
