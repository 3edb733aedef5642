/*
 * Plays scripted runs of D-pad and stick events against HeldKeys and checks which key codes each
 * event gives. A scenario is a list of steps put together by the small makers below. Play feeds
 * the steps in order to one new object, so state carries from step to step but not between
 * scenarios. Run times are plain numbers passed in with the calls, so no clock is waited for and
 * each limit can be tried to the exact unit.
 */
#include "backends/input/held_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace naj {
namespace {

// The length 2 is needed: built from the literal alone, the string would end at its leading zero
// and be empty, and an expected key would match nothing.
const std::string kUp("\0H", 2);
const std::string kDown("\0P", 2);
const std::string kLeft("\0K", 2);
const std::string kRight("\0M", 2);

// Scenario times are written as multiples of these two, so that they move along with the
// constants. They still lean on the period being clearly shorter than the delay: a press at kDelay
// - 1 must not yet repeat at kDelay + kPeriod, which asks for kPeriod < kDelay - 1.
constexpr int64_t kDelay = HeldKeys::kRepeatDelay;
constexpr int64_t kPeriod = HeldKeys::kRepeatPeriod;

// One thing that happens to the pad, or the back end looking for repeats, at run time `at`; the
// keys it gives.
struct Step {
    // Decides which call Play makes and so which of the fields below it reads; the others keep
    // filler values.
    enum Kind { Dpad, Stick, Repeat, Pause, Resume, ReleaseAll } kind;
    // In the unit of kDelay and kPeriod. Pause and ReleaseAll take no time, so for them it shows
    // only in the failure trace.
    int64_t at;
    Direction direction = Direction::Up;  // Dpad
    bool down = false;                    // Dpad
    StickAxis axis = StickAxis::Horizontal;
    int value = 0;  // Stick
    // The exact keys in the exact order. Left empty it is still a check: the step must give no
    // key.
    std::vector<std::string> keys = {};
};

// The makers fill Step by position, so their lists must follow the order of its members. Leaving
// out the keys states that none are expected.
Step DpadAt(int64_t at, Direction d, bool down, std::vector<std::string> keys = {}) {
    return {Step::Dpad, at, d, down, StickAxis::Horizontal, 0, std::move(keys)};
}
Step StickAt(int64_t at, StickAxis axis, int value, std::vector<std::string> keys = {}) {
    return {Step::Stick, at, Direction::Up, false, axis, value, std::move(keys)};
}
Step RepeatAt(int64_t at, std::vector<std::string> keys = {}) {
    return {Step::Repeat, at, Direction::Up, false, StickAxis::Horizontal, 0, std::move(keys)};
}
// Serves the kinds that need nothing but a time; the remaining members come from their default
// initialisers.
Step Do(Step::Kind kind, int64_t at) {
    return {kind, at};
}

// A mismatch does not stop the run, so one wrong step may make later ones fail too; the first
// failure reported is the one to look at.
void Play(const std::vector<Step>& steps) {
    HeldKeys held;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i << " at " << s.at);
        // Made anew for each step, so that a key given earlier cannot count for a later one.
        std::vector<std::string> keys;
        switch (s.kind) {
            case Step::Dpad:
                held.SetDpad(s.direction, s.down, s.at, keys);
                break;
            case Step::Stick:
                held.SetStick(s.axis, s.value, s.at, keys);
                break;
            case Step::Repeat:
                held.Repeat(s.at, keys);
                break;
            case Step::Pause:
                // Pause, Resume and ReleaseAll have no list to add keys to, so the comparison
                // below holds for them as it is; what they did shows in the steps that follow.
                held.Pause();
                break;
            case Step::Resume:
                held.Resume(s.at);
                break;
            case Step::ReleaseAll:
                held.ReleaseAll();
                break;
        }
        EXPECT_EQ(keys, s.keys);
    }
}

struct Scenario {
    const char* what;
    std::vector<Step> steps;
};

// In the stall case a press at 0 is first looked at again at kDelay + 10 * kPeriod, when eleven
// repeats would have come due. That look gives one, a second look at the same time gives one more,
// and a third gives none. The next is due a period after the late look, at kDelay + 11 * kPeriod,
// so a stall does not end in a burst of keys.
TEST(HeldKeys, AHeldDirectionRepeatsAsAHeldKeyOfThePcDoes) {
    const Scenario scenarios[] = {
        {"the key at once, the first repeat after the delay, then one each period",
         {DpadAt(1000, Direction::Right, true, {kRight}), RepeatAt(1000),
          RepeatAt(1000 + kDelay - 1), RepeatAt(1000 + kDelay, {kRight}),
          RepeatAt(1000 + kDelay + kPeriod - 1), RepeatAt(1000 + kDelay + kPeriod, {kRight}),
          RepeatAt(1000 + kDelay + 2 * kPeriod, {kRight}),
          DpadAt(1000 + kDelay + 3 * kPeriod, Direction::Right, false),
          RepeatAt(1000 + kDelay + 9 * kPeriod)}},
        {"a stall: one repeat a look, the next due at once, then the period again",
         {DpadAt(0, Direction::Left, true, {kLeft}), RepeatAt(kDelay + 10 * kPeriod, {kLeft}),
          RepeatAt(kDelay + 10 * kPeriod, {kLeft}), RepeatAt(kDelay + 10 * kPeriod),
          RepeatAt(kDelay + 11 * kPeriod - 1), RepeatAt(kDelay + 11 * kPeriod, {kLeft})}},
        {"each direction on its own time, in the order up, down, left, right",
         {DpadAt(0, Direction::Right, true, {kRight}), DpadAt(kPeriod, Direction::Up, true, {kUp}),
          RepeatAt(kDelay, {kRight}), RepeatAt(kDelay + kPeriod, {kUp, kRight})}},
        {"a button held again before its repeat starts over",
         {DpadAt(0, Direction::Down, true, {kDown}), DpadAt(kDelay / 2, Direction::Down, false),
          DpadAt(kDelay - 1, Direction::Down, true, {kDown}), RepeatAt(kDelay + kPeriod),
          RepeatAt(2 * kDelay - 1, {kDown})}},
        {"the same button reported down twice gives one key",
         {DpadAt(0, Direction::Up, true, {kUp}), DpadAt(5, Direction::Up, true),
          RepeatAt(kDelay, {kUp})}},
        {"the D-pad and the stick hold one direction between them",
         {DpadAt(0, Direction::Left, true, {kLeft}),
          StickAt(10, StickAxis::Horizontal, -32768),  // already held: no second key
          DpadAt(20, Direction::Left, false),          // the stick still holds it
          RepeatAt(kDelay, {kLeft}), StickAt(kDelay + 1, StickAxis::Horizontal, 0),
          RepeatAt(kDelay + 5 * kPeriod)}},
        {"paused: taken and let go without a key, nothing repeats; after, the delay again",
         {DpadAt(0, Direction::Right, true, {kRight}), Do(Step::Pause, kDelay / 2),
          RepeatAt(2 * kDelay), DpadAt(2 * kDelay, Direction::Up, true),
          DpadAt(2 * kDelay, Direction::Right, false), DpadAt(2 * kDelay, Direction::Right, true),
          Do(Step::Resume, 3 * kDelay), RepeatAt(3 * kDelay), RepeatAt(4 * kDelay - 1),
          RepeatAt(4 * kDelay, {kUp, kRight})}},
        {"a direction let go during the pause stays let go",
         {DpadAt(0, Direction::Left, true, {kLeft}), Do(Step::Pause, 1),
          DpadAt(2, Direction::Left, false), Do(Step::Resume, 3), RepeatAt(3 + 2 * kDelay)}},
        {"the pad gone: nothing held, nothing repeats, a new press is a key",
         {DpadAt(0, Direction::Up, true, {kUp}), StickAt(0, StickAxis::Horizontal, 32767, {kRight}),
          Do(Step::ReleaseAll, 1), RepeatAt(2 * kDelay),
          DpadAt(2 * kDelay, Direction::Up, true, {kUp})}},
    };
    for (const Scenario& s : scenarios) {
        // Traces nest, so a failure names both the scenario and the step that Play was at.
        SCOPED_TRACE(s.what);
        Play(s.steps);
    }
}

// The stick holds a direction past 16000 from the middle and lets go of it only back within
// 12000, so that a stick resting near the press point does not chatter.
TEST(HeldKeys, TheStickPressesPastOnePointAndLetsGoNearerTheMiddle) {
    // The middle band keeps whatever state it was entered with: 12001 after a press still holds
    // right, while 15000 after the release at 12000 does not take it again, and only 32767 gives a
    // second key. In the straight swing from -32768 to 32767, left must be let go in the same call
    // that takes right, or the look at 1 + kDelay would give left as well.
    const Scenario scenarios[] = {
        {"right: past the press point, held to the release point",
         {StickAt(0, StickAxis::Horizontal, 16000),
          StickAt(1, StickAxis::Horizontal, 16001, {kRight}),
          StickAt(2, StickAxis::Horizontal, 12001), StickAt(3, StickAxis::Horizontal, 16001),
          StickAt(4, StickAxis::Horizontal, 12000), StickAt(5, StickAxis::Horizontal, 15000),
          StickAt(6, StickAxis::Horizontal, 32767, {kRight})}},
        {"left: the same on the other side",
         {StickAt(0, StickAxis::Horizontal, -16000),
          StickAt(1, StickAxis::Horizontal, -16001, {kLeft}),
          StickAt(2, StickAxis::Horizontal, -12001), StickAt(3, StickAxis::Horizontal, -12000),
          StickAt(4, StickAxis::Horizontal, -32768, {kLeft})}},
        {"vertical: up is negative, down positive",
         {StickAt(0, StickAxis::Vertical, -20000, {kUp}), StickAt(1, StickAxis::Vertical, 0),
          StickAt(2, StickAxis::Vertical, 20000, {kDown})}},
        {"from one side straight to the other",
         {StickAt(0, StickAxis::Horizontal, -32768, {kLeft}),
          StickAt(1, StickAxis::Horizontal, 32767, {kRight}), RepeatAt(1 + kDelay, {kRight})}},
        {"the two axes hold their directions together",
         {StickAt(0, StickAxis::Horizontal, 30000, {kRight}),
          StickAt(1, StickAxis::Vertical, -30000, {kUp}), StickAt(2, StickAxis::Horizontal, 13000),
          RepeatAt(2 + kDelay, {kUp, kRight}), StickAt(3 + kDelay, StickAxis::Vertical, 0),
          RepeatAt(3 + kDelay + kPeriod, {kRight})}},
        {"the stick let go leaves the D-pad holding",
         {StickAt(0, StickAxis::Vertical, 32767, {kDown}), DpadAt(1, Direction::Down, true),
          StickAt(2, StickAxis::Vertical, 0), RepeatAt(kDelay, {kDown})}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        Play(s.steps);
    }
}

}  // namespace
}  // namespace naj
