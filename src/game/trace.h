// The trace of a run as JSON Lines: one line per frame of play and one per game event. Also
// keeps the per-game summary that headless playback prints.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "game/game.h"

namespace naj {

// A text as a JSON string, each byte written as the character of the same code.
std::string JsonText(std::string_view bytes);

class TraceWriter : public GameObserver {
  public:
    // `out` may be null (no trace); `summary` receives the finished games' lines. A write that
    // fails ends the trace but not the run: the lines after it are dropped and writeError()
    // says why, for the end of the run to report.
    TraceWriter(std::FILE* out, std::function<void(const std::string&)> summary = {});

    void TitleShown(int64_t tick, const GameState&) override;
    void PlayStarted(int64_t tick, const GameState&) override;
    void FrameDone(int64_t tick, const GameState&, FrameResult) override;
    void GameOverShown(int64_t tick, const GameState&, int hitX, int hitY) override;
    void RecordSaved(int64_t tick, int minutes, int tenths) override;
    // The run has ended after `tick` ticks.
    void Ended(int64_t tick);

    int64_t frames() const { return frames_; }
    // The errno of the first write or flush that failed; 0 when none did.
    int writeError() const { return writeError_; }

  private:
    void Event(int64_t tick, const char* name, const std::string& extra = {});
    void FlushSummary();
    bool writing() const { return out_ && writeError_ == 0; }
    void Put(const std::string& line);

    std::FILE* out_;
    std::function<void(const std::string&)> summary_;
    int64_t frames_ = 0;
    int lastFrameLevel_ = 1;
    int games_ = 0;
    std::string pendingSummary_;
    bool inGameOver_ = false;
    bool savedInGameOver_ = false;
    std::string line_;
    int writeError_ = 0;
};

}  // namespace naj
