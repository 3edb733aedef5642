/*
 * Scores a sent session in two steps: the demo is read, bounded and rewritten in one canonical
 * form, then that form is parsed again and played. The hash therefore names exactly the text that
 * is played. During play an observer collects the time of each hit, and the session's result
 * supplies the ticks and frames.
 */
#include "board/verify/verify.h"

#include <cstdio>

#include "app/session.h"
#include "backends/headless/headless_backend.h"
#include "board/verify/crypto.h"
#include "replay/demo_text.h"
#include "runtime/numeric.h"

namespace naj::board {

namespace {

// The time on the game's clock at each hit, as the best-time record would keep it.
class HitClock : public GameObserver {
  public:
    // Two minutes and 5.3 seconds give 2 x 600 + 53 = 1253 tenths. The first hit sets both scores
    // whatever its time, even 0.
    void GameOverShown(int64_t, const GameState& s, int, int) override {
        const int64_t tenths = int64_t{s.clockMinutes} * 600 + RoundHalfEven(s.clockSeconds * 10);
        if (scores.games == 0) scores.first = tenths;
        if (scores.games == 0 || tenths > scores.best) scores.best = tenths;
        ++scores.games;
    }
    Scores scores;
};

}  // namespace

ReadSession ReadSentSession(std::string_view demoText, const VerifyLimits& limits) {
    Demo demo;
    try {
        // Read and checked as every entry point reads a demo it plays on a virtual clock.
        demo = LoadSessionDemo(DemoSource{"demo", demoText}, "a session sent to the board");
    } catch (const Refusal& e) {
        // Rethrown as the board's own type with the words unchanged, so a caller has one exception
        // to catch for a session that is turned down.
        throw Refused(e.what());
    }
    if (*demo.endTick > limits.maxTicks)
        throw Refused("demo: the session ends at tick " + std::to_string(*demo.endTick) +
                      ", past the longest the board plays (" + std::to_string(limits.maxTicks) +
                      " ticks, " + std::to_string(limits.maxTicks * 65536 / 1193180 / 3600) +
                      " hours)");
    ReadSession out;
    // Hashing must follow this rewriting, or a changed comment would make the same session look
    // like a new one.
    out.text = FormatDemo(demo);
    out.hash = Sha256Hex(out.text);
    out.startNanosSinceMidnight = demo.startNanosSinceMidnight;
    out.endTick = *demo.endTick;
    return out;
}

Scores PlaySession(const ReadSession& session) {
    const Demo demo = ParseDemo(session.text, "demo");
    HeadlessOptions options;
    options.keepTones = false;
    HeadlessBackend backend(demo.startNanosSinceMidnight, options);
    HitClock hits;
    SessionSetup setup;
    // The setup holds plain pointers to `demo` and `hits`, so both must outlive the run.
    setup.demo = &demo;
    setup.events = &hits;
    setup.report = [](const std::string&) {};
    const SessionResult result = RunSession(backend, setup);
    Scores scores = hits.scores;
    scores.ticks = result.ticks;
    scores.frames = result.frames;
    scores.nanos = TickClock(demo.startNanosSinceMidnight).EdgeTime(result.ticks);
    // Without a hit, `best` and `first` would still be 0 and would pass for real times.
    if (scores.games == 0)
        throw Refused("no game of the session ended by a hit, so it has no time to rank");
    return scores;
}

std::string TimeText(int64_t tenths) {
    char buf[32];
    // 1253 tenths come out as "2:05.3": 1253 / 600 = 2, then 53 / 10 = 5, then 3.
    std::snprintf(buf, sizeof buf, "%lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                  static_cast<long long>(tenths % 600 / 10), static_cast<long long>(tenths % 10));
    return buf;
}

}  // namespace naj::board
