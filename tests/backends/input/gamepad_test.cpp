#include "backends/input/gamepad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace naj {
namespace {

const std::string kSpace(" ");
const std::string kEsc("\x1B");
const std::string kLeft("\0K", 2);

using Keys = std::vector<std::string>;

// What a button gives as it goes down, and as it is let go: every face and shoulder button is the
// space bar (any key, where the game waits for one), Select leaves, the D-pad steers.
TEST(Gamepad, AButtonGivesItsKeyAsItGoesDown) {
    struct Case {
        PadButton button;
        Keys down;
    };
    const Case cases[] = {
        {PadButton::South, {kSpace}},        {PadButton::East, {kSpace}},
        {PadButton::Select, {kEsc}},         {PadButton::North, {kSpace}},
        {PadButton::West, {kSpace}},         {PadButton::LeftShoulder, {kSpace}},
        {PadButton::RightTrigger, {kSpace}}, {PadButton::Left, {kLeft}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.button));
        Gamepad pad;
        Keys keys;
        pad.SetButton(c.button, true, 0, keys);
        EXPECT_EQ(keys, c.down);
        keys.clear();
        pad.SetButton(c.button, false, 1, keys);
        EXPECT_EQ(keys, Keys{});
    }
}

// A back end that reads its whole pad every frame says the same again and again: a button held
// gives its key once, and again only after it was let go.
TEST(Gamepad, AButtonHeldGivesItsKeyOnceHoweverOftenItIsRead) {
    Gamepad pad;
    Keys keys;
    for (int frame = 0; frame < 5; ++frame) pad.SetButton(PadButton::South, true, frame, keys);
    EXPECT_EQ(keys, Keys{kSpace});
    pad.SetButton(PadButton::South, false, 5, keys);
    pad.SetButton(PadButton::South, true, 6, keys);
    EXPECT_EQ(keys, (Keys{kSpace, kSpace}));
}

// Paused, a button gives nothing, however long it is held; after the pause the next press does.
// A pad gone lets go of everything, so that a button found down on the next pad is a press.
TEST(Gamepad, PausedOrGoneAButtonGivesNothingUntilItIsPressedAgain) {
    Gamepad pad;
    Keys keys;
    pad.Pause();
    pad.SetButton(PadButton::Start, true, 0, keys);
    pad.Resume(1);
    pad.SetButton(PadButton::Start, true, 2, keys);
    EXPECT_EQ(keys, Keys{});
    pad.SetButton(PadButton::Start, false, 3, keys);
    pad.SetButton(PadButton::Start, true, 4, keys);
    EXPECT_EQ(keys, Keys{kSpace});

    keys.clear();
    pad.ReleaseAll();
    pad.SetButton(PadButton::Start, true, 5, keys);
    EXPECT_EQ(keys, Keys{kSpace});
}

}  // namespace
}  // namespace naj
