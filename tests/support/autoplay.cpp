/*
 * Runs the game against a headless backend that also observes it, so one object both sees each
 * frame and supplies the keys. Observer callbacks track the phase and queue key codes; the next
 * TakeKeys call hands them over. KeyEntered then logs the keys with their ticks, and Autoplay
 * copies that log into the demo once the program has ended.
 */
#include "support/autoplay.h"

#include <deque>

#include "base/error.h"
#include "runtime/keys.h"

namespace naj {

namespace {

// The length is given because the code begins with a zero byte, at which a plain literal would
// end.
const std::string kRight("\0M", 2);
const std::string kLeft("\0K", 2);
const std::string kEsc("\x1b", 1);

enum class Phase { StartUp, Title, Play, GameOver };

class AutoplayBackend : public HeadlessBackend, public GameObserver, public PlatformObserver {
  public:
    AutoplayBackend(const AutoplayPlan& plan, int64_t startNanos)
        : HeadlessBackend(startNanos), plan_(plan), rng_(plan.seed) {}

    // The autoplayer is the keyboard.
    void TakeKeys(int64_t tick, std::vector<std::string>& codes) override {
        tick_ = tick;
        // The match is exact, so each screen gets one key, counted from the last tick TakeKeys saw
        // before the screen appeared.
        if ((phase_ == Phase::Title && tick == phaseTick_ + plan_.titleWait) ||
            (phase_ == Phase::GameOver && tick == phaseTick_ + plan_.gameOverWait)) {
            const bool leave = games_ >= plan_.games || tick >= plan_.maxTicks;
            Send(leave ? kEsc : std::string(1, static_cast<char>('a' + rng_() % 26)));
        }
        for (; !planned_.empty(); planned_.pop_front()) codes.push_back(planned_.front());
    }
    void KeyEntered(int64_t tick, std::string_view code) override {
        keys_.push_back({tick, std::string(code), 0});
    }

    void TitleShown(int64_t, const GameState&) override { Enter(Phase::Title); }
    void PlayStarted(int64_t, const GameState&) override { Enter(Phase::Play); }
    void GameOverShown(int64_t, const GameState&, int, int) override {
        ++games_;
        Enter(Phase::GameOver);
    }
    void FrameDone(int64_t, const GameState& s, FrameResult result) override {
        if (result != FrameResult::Continue) return;
        // Past maxTicks, Esc is sent during play only once a game has finished, so the first game
        // is played out.
        if (tick_ >= plan_.maxTicks && games_ >= 1) {
            Send(kEsc);
            return;
        }
        if (plan_.dodge) Dodge(s);
        // With a chance of 0 the test stops before drawing, leaving the seed's sequence to the
        // letters sent between games.
        if (plan_.randomKeysPerFrame > 0 &&
            std::uniform_real_distribution<double>(0, 1)(rng_) < plan_.randomKeysPerFrame) {
            static const char* const kNames[] = {"left", "right", "up", "down", "space", "x", "f1"};
            Send(*KeyCodeFromName(kNames[rng_() % 7]));
        }
    }

    std::vector<DemoKey> keys_;

  private:
    void Enter(Phase phase) {
        phase_ = phase;
        phaseTick_ = tick_;
    }
    void Send(const std::string& code) { planned_.push_back(code); }

    // The face rests only at a wall. When the ball that is falling would hit it there, go to
    // the other wall while there is time.
    void Dodge(const GameState& s) {
        // Waits until the face is still and earlier keys are used up, so one threat does not queue
        // several moves.
        if (s.faceVelocity != 0 || !s.keyText.empty() || !planned_.empty()) return;
        const int d = s.ballX - s.faceX;
        const bool threatened = d >= -48 && d <= 46 && s.ballY < 290;
        const bool inMiddle = s.faceX > 191 && s.faceX < 382;
        if (!threatened && !inMiddle) return;
        // Testing the left wall (191) alone decides: ballX 200 gives 9, so go right; ballX 380
        // gives 189, so go left.
        const int dLeft = s.ballX - 191;
        Send(dLeft >= -48 && dLeft <= 46 ? kRight : kLeft);
    }

    AutoplayPlan plan_;
    std::mt19937 rng_;
    Phase phase_ = Phase::StartUp;
    int64_t phaseTick_ = 0;
    int64_t tick_ = 0;
    int games_ = 0;
    std::deque<std::string> planned_;
};

}  // namespace

Demo Autoplay(const AutoplayPlan& plan, const std::string& scratchRecordPath) {
    Demo demo;
    demo.startNanosSinceMidnight = TickEdgeNanos(plan.startTick);
    demo.record = plan.record;
    {
        // Removed first so that a plan without a record starts with no file left by an earlier
        // run.
        std::remove(scratchRecordPath.c_str());
        if (plan.record) {
            std::FILE* f = std::fopen(scratchRecordPath.c_str(), "wb");
            if (f) {
                std::fwrite(plan.record->data(), 1, plan.record->size(), f);
                std::fclose(f);
            }
        }
    }
    AutoplayBackend backend(plan, demo.startNanosSinceMidnight);
    Platform p(backend, scratchRecordPath);
    p.AddObserver(&backend);
    Game g(p, &backend);
    try {
        RunProgram(g);
    } catch (const ProgramEnd&) {
    }
    demo.keys = backend.keys_;
    demo.endTick = backend.finishTick() + 1;
    return demo;
}

}  // namespace naj
