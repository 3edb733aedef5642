/*
 * Checks the one decision that turns a key press into a hotkey, a code for the game, or neither.
 * The first test compares chosen presses with fixed answers. The second runs through a range of
 * keys under all 32 sets of modifiers and compares two ways of reporting the same press with each
 * other. Both turn on the layout character having three states: not given, zero, or a real
 * character.
 */
#include "backends/input/key_press.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/key_codes.h"

namespace naj {
namespace {

using testing::Byte;
using testing::kNothing;
using testing::Scan;
// Holds no value, which is not the same as U'\0': on the Grave key this one gives '`' by the US
// layout, while a zero says that the layout prints nothing there, and no code comes.
const std::optional<char32_t> kUsLayout;  // the device does not say what the layout prints

using testing::kAlt;
using testing::kCtrl;
using testing::kNone;
using testing::kShift;

// Each back end's presses come to this one decision: the layout's character where the device
// gives one, else the key as the US layout has it; a hotkey or a code.
TEST(ClassifyPress, APressIsAHotkeyOrACodeByTheLayoutWhereTheDeviceSaysIt) {
    struct Case {
        const char* what;
        // The layout's character goes in without Shift or Ctrl applied; the modifiers are worked
        // in afterwards. Q with Shift and U'a' gives 'A', and C with Ctrl and U'j' gives 10, as j
        // is the tenth letter.
        KeyPress press;
        Hotkey hotkey;
        // No value means that the game gets no key, as with the hotkeys here and with Shift alone.
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {"a letter on the US layout", {PcKey::Y, kNone, kUsLayout}, Hotkey::None, Byte('y')},
        {"the layout's letter on that key", {PcKey::Y, kNone, U'z'}, Hotkey::None, Byte('z')},
        {"the layout's letter shifted", {PcKey::Q, kShift, U'a'}, Hotkey::None, Byte('A')},
        {"a key the layout prints nothing on",
         {PcKey::Grave, kNone, U'\0'},
         Hotkey::None,
         kNothing},
        {"that key on the US layout", {PcKey::Grave, kNone, kUsLayout}, Hotkey::None, Byte('`')},
        {"a layout's letter the PC does not have",
         {PcKey::Semicolon, kNone, U'č'},
         Hotkey::None,
         Scan(39)},
        {"a letter on a key of no known place",
         {PcKey::None, kNone, U'x'},
         Hotkey::None,
         Byte('x')},
        {"a key of no known place, nothing said",
         {PcKey::None, kNone, kUsLayout},
         Hotkey::None,
         kNothing},
        {"Ctrl+C on the US layout", {PcKey::C, kCtrl, kUsLayout}, Hotkey::Quit, kNothing},
        {"Ctrl+C by the layout's C, on I", {PcKey::I, kCtrl, U'c'}, Hotkey::Quit, kNothing},
        {"Ctrl on the US C that the layout makes J",
         {PcKey::C, kCtrl, U'j'},
         Hotkey::None,
         Byte(10)},
        {"the left arrow", {PcKey::Left, kNone, kUsLayout}, Hotkey::None, Scan('K')},
        {"Esc", {PcKey::Esc, kNone, kUsLayout}, Hotkey::None, Byte(27)},
        {"Shift alone", {PcKey::LeftShift, kShift, kUsLayout}, Hotkey::None, kNothing},
        {"Pause", {PcKey::Pause, kNone, kUsLayout}, Hotkey::Pause, kNothing},
        {"Shift+Pause", {PcKey::Pause, kShift, kUsLayout}, Hotkey::Pause, kNothing},
        {"Ctrl+Pause", {PcKey::Pause, kCtrl, kUsLayout}, Hotkey::Break, kNothing},
        {"PrintScreen", {PcKey::PrintScreen, kNone, kUsLayout}, Hotkey::Screenshot, kNothing},
        {"Ctrl+F5", {PcKey::F5, kCtrl, kUsLayout}, Hotkey::Screenshot, kNothing},
        {"F5", {PcKey::F5, kNone, kUsLayout}, Hotkey::None, Scan(63)},
        {"Alt+Enter", {PcKey::Enter, kAlt, kUsLayout}, Hotkey::ToggleFullscreen, kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PressMeaning meaning = ClassifyPress(c.press);
        EXPECT_EQ(meaning.hotkey, c.hotkey);
        EXPECT_EQ(meaning.code, c.code);
    }
}

// A device that says the US layout's character gives every key the meaning of one that says
// nothing; and no press is both a hotkey and a key of the game.
TEST(ClassifyPress, TheUsLayoutSaidOrNotGivesTheSameMeaningAndNeverBoth) {
    // The two named enumerators are the bounds, so a key declared after ScrollLock would not be
    // tried until the upper one is moved.
    for (int k = static_cast<int>(PcKey::None); k <= static_cast<int>(PcKey::ScrollLock); ++k) {
        const auto key = static_cast<PcKey>(k);
        // Each of the five low bits stands for one modifier: m = 6 is Ctrl and Alt, m = 31 all
        // five.
        for (int m = 0; m < 32; ++m) {
            const PcModifiers mods{.shift = (m & 1) != 0,
                                   .ctrl = (m & 2) != 0,
                                   .alt = (m & 4) != 0,
                                   .numLock = (m & 8) != 0,
                                   .capsLock = (m & 16) != 0};
            SCOPED_TRACE(::testing::Message() << "key " << k << ", modifiers " << m);
            const PressMeaning plain = ClassifyPress({key, mods, kUsLayout});
            // Tests whether a code is there at all, not what it holds. Having neither is allowed,
            // as for a modifier pressed alone.
            EXPECT_FALSE(plain.hotkey != Hotkey::None && plain.code);
            // Keys without a US character give zero and are passed over, because handing on that
            // zero would claim that the layout prints nothing, which is another case.
            if (const char32_t us = UsCharacter(key)) {
                const PressMeaning said = ClassifyPress({key, mods, us});
                EXPECT_EQ(said.hotkey, plain.hotkey);
                EXPECT_EQ(said.code, plain.code);
            }
        }
    }
}

}  // namespace
}  // namespace naj
