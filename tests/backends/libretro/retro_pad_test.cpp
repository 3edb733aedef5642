#include <gtest/gtest.h>
#include <libretro.h>

#include <array>
#include <string>
#include <vector>

#include "backends/libretro/retro_keys.h"

namespace naj::libretro {
namespace {

// The frontend's pad as the core reads it: buttons by the RetroPad's ids, the left stick.
std::array<int16_t, 16> buttons;
int16_t stickX;

int16_t Input(unsigned port, unsigned device, unsigned index, unsigned id) {
    if (port != 0) return 0;
    if (device == RETRO_DEVICE_JOYPAD && id < buttons.size()) return buttons[id];
    if (device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT &&
        id == RETRO_DEVICE_ID_ANALOG_X) {
        return stickX;
    }
    return 0;
}

using Keys = std::vector<std::string>;

// The RetroPad's names are not where its buttons sit (B is the lower face button, A the right
// one), and it does not matter: every face and shoulder button and Start is any key, the space
// bar; Select is Esc; the D-pad and the stick are the arrows.
TEST(RetroPad, ItsButtonsGiveTheKeysOfThePadsWhereTheySit) {
    struct Case {
        const char* what;
        unsigned id;
        int16_t stick;
        Keys keys;
    };
    const Case cases[] = {
        {"A", RETRO_DEVICE_ID_JOYPAD_A, 0, {" "}},
        {"B", RETRO_DEVICE_ID_JOYPAD_B, 0, {" "}},
        {"X", RETRO_DEVICE_ID_JOYPAD_X, 0, {" "}},
        {"Y", RETRO_DEVICE_ID_JOYPAD_Y, 0, {" "}},
        {"L", RETRO_DEVICE_ID_JOYPAD_L, 0, {" "}},
        {"R", RETRO_DEVICE_ID_JOYPAD_R, 0, {" "}},
        {"L2", RETRO_DEVICE_ID_JOYPAD_L2, 0, {" "}},
        {"R2", RETRO_DEVICE_ID_JOYPAD_R2, 0, {" "}},
        {"L3, which is no key", RETRO_DEVICE_ID_JOYPAD_L3, 0, {}},
        {"Select", RETRO_DEVICE_ID_JOYPAD_SELECT, 0, {"\x1B"}},
        {"the D-pad's right", RETRO_DEVICE_ID_JOYPAD_RIGHT, 0, {std::string("\0M", 2)}},
        {"the stick to the left, Start",
         RETRO_DEVICE_ID_JOYPAD_START,
         -32767,
         {std::string("\0K", 2), " "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gamepad pad;
        Keys keys;
        buttons.fill(0);
        stickX = 0;
        ReadRetroPad(Input, pad, 0, keys);
        EXPECT_EQ(keys, Keys{});
        // Held over three frames: one key.
        buttons[c.id] = 1;
        stickX = c.stick;
        for (int frame = 1; frame <= 3; ++frame) ReadRetroPad(Input, pad, frame, keys);
        EXPECT_EQ(keys, c.keys);
    }
}

}  // namespace
}  // namespace naj::libretro
