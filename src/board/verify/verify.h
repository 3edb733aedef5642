// A session sent to the board, scored by the game itself: the demo is read, bounded, and played
// headless by the project's own session; the scores are what the game's clock said when each
// ball hit. The client claims nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/clock.h"

namespace naj::board {

// A session the board will not rank: the words say why, for the sender.
class Refused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct VerifyLimits {
    // The longest session played: 24 hours of the game's clock, so that one session costs a
    // worker a bounded time (about 16 s at 100,000 frames a second).
    int64_t maxTicks = kTicksPerDay;
};

// A demo read and made canonical: the same session always gives the same text and hash,
// whatever comments or spacing it was sent with.
struct ReadSession {
    std::string text;  // the demo as the project writes it
    std::string hash;  // SHA-256 of `text`, in hex
    int64_t startNanosSinceMidnight = 0;
    int64_t endTick = 0;
};

// Reads and bounds the demo's text; Refused with the line at fault.
ReadSession ReadSentSession(std::string_view demoText, const VerifyLimits& limits = {});

struct Scores {
    int games = 0;       // games that ended by a hit
    int64_t best = 0;    // the longest of them, in tenths (minutes x 600 + tenths)
    int64_t first = 0;   // the first of them, in tenths
    int64_t ticks = 0;   // tick edges the session passed
    int64_t frames = 0;  // frames of play
    int64_t nanos = 0;   // the session's length on its own clock
};

// Plays the session headless. Refused when no game ended by a hit.
Scores PlaySession(const ReadSession& session);

// Tenths as the game shows a time: "M:SS.S".
std::string TimeText(int64_t tenths);

}  // namespace naj::board
