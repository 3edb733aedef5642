/*
 * Pins down the code or hotkey that a PC key gives under its modifiers, first on the US layout and
 * then with another layout's character on the key. Most tables go through ExpectCodes, which asks
 * for the code and also that the press is no hotkey; the hotkey table asks for the hotkey and no
 * code. An expected code is a single byte, a zero with a scan code after it, or nothing. The
 * functions under test get key, character and modifiers as arguments, so the cases do not depend
 * on their order.
 */
#include "backends/input/pc_keyboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/key_codes.h"

namespace naj {
namespace {

using testing::Byte;
using testing::kNothing;
using testing::Scan;

using testing::kAlt;
using testing::kCtrl;
using testing::kNone;
using testing::kShift;
// Members not named keep their defaults. Those named must stand in the order of declaration, which
// is why shift comes before ctrl, and ctrl before alt.
constexpr PcModifiers kNumLock{.numLock = true};
constexpr PcModifiers kCapsLock{.capsLock = true};
constexpr PcModifiers kCtrlShift{.shift = true, .ctrl = true};
constexpr PcModifiers kCtrlAlt{.ctrl = true, .alt = true};
constexpr PcModifiers kShiftCaps{.shift = true, .capsLock = true};
constexpr PcModifiers kShiftNumLock{.shift = true, .numLock = true};
constexpr PcModifiers kCtrlNumLock{.ctrl = true, .numLock = true};
constexpr PcModifiers kAltNumLock{.alt = true, .numLock = true};

// One press on the US layout with the code it must give.
struct KeyCase {
    const char* what;
    PcKey key;
    PcModifiers mods;
    // Without a value the press gives no key, which differs from a code that begins with a zero
    // byte.
    std::optional<std::string> code;
};

// Takes a pair of pointers so that tables of different lengths can share it.
void ExpectCodes(const KeyCase* begin, const KeyCase* end) {
    for (const KeyCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->what);
        EXPECT_EQ(PcKeyCode(c->key, c->mods), c->code);
        // Also tells apart the two reasons for having no code: a case that expects nothing must
        // not get there by being a hotkey.
        EXPECT_EQ(PcHotkey(c->key, c->mods), Hotkey::None);
    }
}

TEST(PcKeyboard, ArrowsAndKeypadArrowsGiveTheSameCodes) {
    // A cursor key and the keypad key that stands in for it.
    struct Pair {
        PcKey cursor, keypad;
        int plain;  // the scan code without modifiers
    };
    // Letters and numbers are the same kind of value here: 'K' is 75 and 'M' is 77, the codes that
    // the next test writes as numbers.
    const Pair pairs[] = {
        {PcKey::Left, PcKey::Keypad4, 'K'},  {PcKey::Right, PcKey::Keypad6, 'M'},
        {PcKey::Up, PcKey::Keypad8, 72},     {PcKey::Down, PcKey::Keypad2, 80},
        {PcKey::Home, PcKey::Keypad7, 71},   {PcKey::End, PcKey::Keypad1, 79},
        {PcKey::PageUp, PcKey::Keypad9, 73}, {PcKey::PageDown, PcKey::Keypad3, 81},
        {PcKey::Insert, PcKey::Keypad0, 82}, {PcKey::Delete, PcKey::KeypadPeriod, 83},
    };
    // Without NumLock, or with NumLock and Shift, the keypad is the cursor block; Ctrl too.
    const PcModifiers same[] = {kNone, kShiftNumLock, kCtrl, kCtrlNumLock};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.plain);
        // Ties the cursor key to a fixed code first; the comparison below would also pass if both
        // keys were wrong in the same way.
        EXPECT_EQ(PcKeyCode(p.cursor, kNone), Scan(p.plain));
        // Both keys get the same modifiers, so under Ctrl the keypad 4 must match Ctrl+left arrow,
        // 115, and not the plain 75.
        for (const PcModifiers& m : same) EXPECT_EQ(PcKeyCode(p.keypad, m), PcKeyCode(p.cursor, m));
    }
}

// Ctrl and Alt give the cursor keys codes of their own. With Alt it is the plain code plus 80:
// left 75 becomes 155, Delete 83 becomes 163. Ctrl has no such fixed step (75 to 115, but 77 to
// 116), so its codes have to be listed one by one. Keypad 5 has no arrow to stand in for: it gives
// 76 alone and nothing with Ctrl.
TEST(PcKeyboard, KeysWithoutACharacterGiveZeroAndTheirScanCode) {
    const KeyCase cases[] = {
        {"left arrow", PcKey::Left, kNone, Scan(75)},
        {"right arrow", PcKey::Right, kNone, Scan(77)},
        {"right arrow with NumLock", PcKey::Right, kNumLock, Scan(77)},
        {"shifted left arrow", PcKey::Left, kShift, Scan(75)},
        {"Ctrl+left arrow", PcKey::Left, kCtrl, Scan(115)},
        {"Ctrl+right arrow", PcKey::Right, kCtrl, Scan(116)},
        {"Ctrl+Home", PcKey::Home, kCtrl, Scan(119)},
        {"Ctrl+PgUp", PcKey::PageUp, kCtrl, Scan(132)},
        {"Ctrl+Delete", PcKey::Delete, kCtrl, Scan(147)},
        {"Alt+left arrow", PcKey::Left, kAlt, Scan(155)},
        {"Alt+Home", PcKey::Home, kAlt, Scan(151)},
        {"Alt+Delete", PcKey::Delete, kAlt, Scan(163)},
        {"Ctrl+Alt+Insert: Alt wins", PcKey::Insert, kCtrlAlt, Scan(162)},
        {"keypad 5 without NumLock", PcKey::Keypad5, kNone, Scan(76)},
        {"Ctrl+keypad 5", PcKey::Keypad5, kCtrl, kNothing},
        {"Ctrl+keypad 4 with NumLock: the arrow", PcKey::Keypad4, kCtrlNumLock, Scan(115)},
        {"shifted keypad 4 with NumLock: the arrow", PcKey::Keypad4, kShiftNumLock, Scan(75)},
    };
    ExpectCodes(std::begin(cases), std::end(cases));
}

TEST(PcKeyboard, FunctionKeysGiveTheirScanCodeForEachModifier) {
    // The expected scan codes, a column for each modifier.
    struct FCase {
        PcKey key;
        int plain, shift, ctrl, alt;
    };
    // The keys up to F10 add 25 for Shift, 35 for Ctrl and 45 for Alt: F1 goes from 59 to 84, 94
    // and 104. F11 and F12 lie outside that row and add 2, 4 and 6, so F11 goes from 133 to 135,
    // 137 and 139; a rule made for F1 to F10 would fail on them.
    const FCase cases[] = {
        {PcKey::F1, 59, 84, 94, 104},     {PcKey::F2, 60, 85, 95, 105},
        {PcKey::F6, 64, 89, 99, 109},     {PcKey::F10, 68, 93, 103, 113},
        {PcKey::F11, 133, 135, 137, 139}, {PcKey::F12, 134, 136, 138, 140},
    };
    for (const FCase& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(PcKeyCode(c.key, kNone), Scan(c.plain));
        EXPECT_EQ(PcKeyCode(c.key, kShift), Scan(c.shift));
        EXPECT_EQ(PcKeyCode(c.key, kCtrl), Scan(c.ctrl));
        EXPECT_EQ(PcKeyCode(c.key, kAlt), Scan(c.alt));
        // Alt before Ctrl before Shift.
        EXPECT_EQ(PcKeyCode(c.key, kCtrlShift), Scan(c.ctrl));
        // With both held the Alt column is the answer, for F1 104 and not 94.
        EXPECT_EQ(PcKeyCode(c.key, kCtrlAlt), Scan(c.alt));
    }
}

// Caps Lock swaps the case of letters only, and Shift swaps it back: Z gives 'Z' with Caps Lock
// and 'z' with both, while 7 stays '7' and needs Shift for '&'. Shift+Tab is the odd one in the
// table: it has no character and gives zero and 15.
TEST(PcKeyboard, KeysWithACharacterGiveIt) {
    const KeyCase cases[] = {
        {"letter", PcKey::A, kNone, Byte('a')},
        {"shifted letter", PcKey::Q, kShift, Byte('Q')},
        {"letter with Caps Lock", PcKey::Z, kCapsLock, Byte('Z')},
        {"shifted letter with Caps Lock", PcKey::Z, kShiftCaps, Byte('z')},
        {"letter with NumLock", PcKey::M, kNumLock, Byte('m')},
        {"digit with Caps Lock", PcKey::Digit7, kCapsLock, Byte('7')},
        {"shifted digit with Caps Lock", PcKey::Digit7, kShiftCaps, Byte('&')},
        {"Esc", PcKey::Esc, kNone, Byte(27)},
        {"Esc with NumLock", PcKey::Esc, kNumLock, Byte(27)},
        {"shifted Esc", PcKey::Esc, kShift, Byte(27)},
        {"Ctrl+Esc", PcKey::Esc, kCtrl, Byte(27)},
        {"Alt+Esc", PcKey::Esc, kAlt, Byte(27)},
        {"Enter", PcKey::Enter, kNone, Byte(13)},
        {"keypad Enter", PcKey::KeypadEnter, kNumLock, Byte(13)},
        {"Tab", PcKey::Tab, kNone, Byte(9)},
        {"Shift+Tab", PcKey::Tab, kShift, Scan(15)},
        {"Backspace", PcKey::Backspace, kNone, Byte(8)},
        {"space", PcKey::Space, kNone, Byte(32)},
        {"shifted space", PcKey::Space, kShift, Byte(32)},
        {"Ctrl+space", PcKey::Space, kCtrl, Byte(32)},
        {"Alt+space", PcKey::Space, kAlt, Byte(32)},
        // The keypad gives its digits with NumLock, or with Shift without it.
        {"keypad 4 with NumLock", PcKey::Keypad4, kNumLock, Byte('4')},
        {"keypad 6 with NumLock", PcKey::Keypad6, kNumLock, Byte('6')},
        {"keypad 0 with NumLock", PcKey::Keypad0, kNumLock, Byte('0')},
        {"keypad 5 with NumLock", PcKey::Keypad5, kNumLock, Byte('5')},
        {"keypad period with NumLock", PcKey::KeypadPeriod, kNumLock, Byte('.')},
        {"shifted keypad 8", PcKey::Keypad8, kShift, Byte('8')},
        {"keypad divide", PcKey::KeypadDivide, kNone, Byte('/')},
        {"keypad multiply", PcKey::KeypadMultiply, kNumLock, Byte('*')},
        {"keypad minus", PcKey::KeypadMinus, kNone, Byte('-')},
        {"keypad plus", PcKey::KeypadPlus, kShift, Byte('+')},
    };
    ExpectCodes(std::begin(cases), std::end(cases));
}

TEST(PcKeyboard, TheTypingBlockGivesTheUsCharactersAndTheirShiftedForms) {
    // A key with the characters it gives without and with Shift.
    struct CharCase {
        PcKey key;
        char plain, shifted;
    };
    // Backslash and Iso102 give the same two characters, so the key cannot be told back from its
    // code.
    const CharCase cases[] = {
        {PcKey::Digit1, '1', '!'},      {PcKey::Digit2, '2', '@'},
        {PcKey::Digit3, '3', '#'},      {PcKey::Digit4, '4', '$'},
        {PcKey::Digit5, '5', '%'},      {PcKey::Digit6, '6', '^'},
        {PcKey::Digit7, '7', '&'},      {PcKey::Digit8, '8', '*'},
        {PcKey::Digit9, '9', '('},      {PcKey::Digit0, '0', ')'},
        {PcKey::Minus, '-', '_'},       {PcKey::Equals, '=', '+'},
        {PcKey::LeftBracket, '[', '{'}, {PcKey::RightBracket, ']', '}'},
        {PcKey::Backslash, '\\', '|'},  {PcKey::Semicolon, ';', ':'},
        {PcKey::Apostrophe, '\'', '"'}, {PcKey::Grave, '`', '~'},
        {PcKey::Comma, ',', '<'},       {PcKey::Period, '.', '>'},
        {PcKey::Slash, '/', '?'},       {PcKey::Iso102, '\\', '|'},
        {PcKey::A, 'a', 'A'},           {PcKey::M, 'm', 'M'},
        {PcKey::Z, 'z', 'Z'},
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(PcKeyCode(c.key, kNone), Byte(c.plain));
        // Shift changes the character itself and adds no zero byte, unlike Ctrl or Alt on many
        // keys.
        EXPECT_EQ(PcKeyCode(c.key, kShift), Byte(c.shifted));
    }
}

// A letter gives its place in the alphabet whatever Shift and Caps Lock say: A is 1, Z is 26. The
// codes 27 to 31 follow on the keys [, \, ], 6 and -. Different keys can therefore share a code:
// Ctrl+[ gives the 27 of Esc, and Ctrl+M the 13 of Enter. Ctrl+2 cannot give a lone zero byte,
// since a zero announces that a scan code follows.
TEST(PcKeyboard, CtrlGivesTheControlCharacters) {
    const KeyCase cases[] = {
        {"Ctrl+A", PcKey::A, kCtrl, Byte(1)},
        {"Ctrl+Z", PcKey::Z, kCtrl, Byte(26)},
        {"Ctrl+Shift+B", PcKey::B, kCtrlShift, Byte(2)},
        {"Ctrl+M with Caps Lock", PcKey::M, {.ctrl = true, .capsLock = true}, Byte(13)},
        {"Ctrl+[", PcKey::LeftBracket, kCtrl, Byte(27)},
        {"Ctrl+\\", PcKey::Backslash, kCtrl, Byte(28)},
        {"Ctrl+]", PcKey::RightBracket, kCtrl, Byte(29)},
        {"Ctrl+6", PcKey::Digit6, kCtrl, Byte(30)},
        {"Ctrl+-", PcKey::Minus, kCtrl, Byte(31)},
        {"Ctrl+2: the NUL character as 0, 3", PcKey::Digit2, kCtrl, Scan(3)},
        {"Ctrl+Enter", PcKey::Enter, kCtrl, Byte(10)},
        {"Ctrl+keypad Enter", PcKey::KeypadEnter, kCtrl, Byte(10)},
        {"Ctrl+Backspace", PcKey::Backspace, kCtrl, Byte(127)},
        {"Ctrl+Tab", PcKey::Tab, kCtrl, Scan(148)},
        // Keys without a control character give nothing.
        {"Ctrl+1", PcKey::Digit1, kCtrl, kNothing},
        {"Ctrl+=", PcKey::Equals, kCtrl, kNothing},
        {"Ctrl+;", PcKey::Semicolon, kCtrl, kNothing},
        {"Ctrl+keypad plus", PcKey::KeypadPlus, kCtrl, kNothing},
    };
    ExpectCodes(std::begin(cases), std::end(cases));
}

// Letters give the scan code of their place, Q 16 and A 30, and Shift makes no difference. The
// digits have a run of their own that follows the order of the keys: 1 gives 120, 9 gives 128, and
// 0, which sits after 9, gives 129, with - and = next at 130 and 131.
TEST(PcKeyboard, AltGivesZeroAndACodeOfThePhysicalKey) {
    const KeyCase cases[] = {
        {"Alt+X", PcKey::X, kAlt, Scan(45)},
        {"Alt+Q", PcKey::Q, kAlt, Scan(16)},
        {"Alt+M", PcKey::M, kAlt, Scan(50)},
        {"Alt+Shift+A", PcKey::A, {.shift = true, .alt = true}, Scan(30)},
        {"Ctrl+Alt+A: Alt wins", PcKey::A, kCtrlAlt, Scan(30)},
        {"Alt+1", PcKey::Digit1, kAlt, Scan(120)},
        {"Alt+9", PcKey::Digit9, kAlt, Scan(128)},
        {"Alt+0", PcKey::Digit0, kAlt, Scan(129)},
        {"Alt+-", PcKey::Minus, kAlt, Scan(130)},
        {"Alt+=", PcKey::Equals, kAlt, Scan(131)},
        {"Alt+Backspace", PcKey::Backspace, kAlt, Scan(14)},
        // Alt with the keypad digits composes a character code: no key of its own.
        {"Alt+keypad 4", PcKey::Keypad4, kAlt, kNothing},
        {"Alt+keypad 4 with NumLock", PcKey::Keypad4, kAltNumLock, kNothing},
        {"Alt+keypad minus", PcKey::KeypadMinus, kAlt, kNothing},
        {"Alt+Tab", PcKey::Tab, kAlt, kNothing},
        {"Alt+;", PcKey::Semicolon, kAlt, kNothing},
        {"Alt+[", PcKey::LeftBracket, kAlt, kNothing},
    };
    ExpectCodes(std::begin(cases), std::end(cases));
}

TEST(PcKeyboard, KeysThatGiveNothingOnTheirOwn) {
    // Keys that change or lock the meaning of others, together with the value for no key at all.
    const PcKey keys[] = {
        PcKey::None,    PcKey::LeftShift, PcKey::RightShift, PcKey::LeftCtrl, PcKey::RightCtrl,
        PcKey::LeftAlt, PcKey::RightAlt,  PcKey::CapsLock,   PcKey::NumLock,  PcKey::ScrollLock,
    };
    // Ctrl is not among these; Ctrl with Scroll Lock stands with the near misses of the next test.
    const PcModifiers mods[] = {kNone, kShift, kAlt, kNumLock, kCapsLock};
    for (const PcKey key : keys) {
        // A scoped enum does not print by itself, so the trace shows its number.
        SCOPED_TRACE(static_cast<int>(key));
        for (const PcModifiers& m : mods) {
            EXPECT_EQ(PcKeyCode(key, m), kNothing);
            EXPECT_EQ(PcHotkey(key, m), Hotkey::None);
        }
    }
}

TEST(PcKeyboard, TheWindowsHotkeysNeverReachTheGame) {
    // A press with the hotkey it must be; there is no field for a code, as the loop asks for none
    // in each case.
    struct HotkeyCase {
        const char* what;
        PcKey key;
        PcModifiers mods;
        Hotkey hotkey;
    };
    // Extra modifiers are tolerated differently. Alt+Enter and Ctrl+Pause keep their meaning with
    // Ctrl and Alt both held, but Ctrl+C and Ctrl+F5 lose theirs once Alt joins in and turn up
    // below as keys of the game. Alt+Pause is still a pause, as only Ctrl makes it a break.
    const HotkeyCase cases[] = {
        {"Alt+Enter", PcKey::Enter, kAlt, Hotkey::ToggleFullscreen},
        {"Ctrl+Alt+Enter", PcKey::Enter, kCtrlAlt, Hotkey::ToggleFullscreen},
        {"Alt+keypad Enter", PcKey::KeypadEnter, kAltNumLock, Hotkey::ToggleFullscreen},
        {"PrintScreen", PcKey::PrintScreen, kNone, Hotkey::Screenshot},
        {"Alt+PrintScreen", PcKey::PrintScreen, kAlt, Hotkey::Screenshot},
        {"Ctrl+PrintScreen", PcKey::PrintScreen, kCtrl, Hotkey::Screenshot},
        {"Ctrl+Pause", PcKey::Pause, kCtrl, Hotkey::Break},
        {"Ctrl+Alt+Pause", PcKey::Pause, kCtrlAlt, Hotkey::Break},
        {"Ctrl+F5", PcKey::F5, kCtrl, Hotkey::Screenshot},
        {"Ctrl+Shift+F5", PcKey::F5, kCtrlShift, Hotkey::Screenshot},
        {"Pause", PcKey::Pause, kNone, Hotkey::Pause},
        {"Shift+Pause", PcKey::Pause, kShift, Hotkey::Pause},
        {"Alt+Pause", PcKey::Pause, kAlt, Hotkey::Pause},
        {"Ctrl+C", PcKey::C, kCtrl, Hotkey::Quit},
        {"Ctrl+Shift+C", PcKey::C, kCtrlShift, Hotkey::Quit},
        {"Ctrl+C with Caps Lock", PcKey::C, {.ctrl = true, .capsLock = true}, Hotkey::Quit},
    };
    for (const HotkeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PcHotkey(c.key, c.mods), c.hotkey);
        // Without this a hotkey could act and type as well: by the rule for letters, Ctrl+C would
        // also be byte 3.
        EXPECT_EQ(PcKeyCode(c.key, c.mods), kNothing);
    }
    // Near misses are keys of the game.
    const KeyCase keys[] = {
        {"Ctrl+Alt+C", PcKey::C, kCtrlAlt, Scan(46)},
        {"Alt+C", PcKey::C, kAlt, Scan(46)},
        {"Ctrl+V", PcKey::V, kCtrl, Byte(22)},
        {"Shift+Enter", PcKey::Enter, kShift, Byte(13)},
        {"Alt+Space", PcKey::Space, kAlt, Byte(32)},
        {"Ctrl+Scroll Lock", PcKey::ScrollLock, kCtrl, kNothing},
        {"Ctrl+keypad 3: not C", PcKey::Keypad3, kCtrl, Scan(118)},
        {"F5", PcKey::F5, kNone, Scan(63)},
        {"Ctrl+Alt+F5", PcKey::F5, kCtrlAlt, Scan(108)},
        {"Alt+F5", PcKey::F5, kAlt, Scan(108)},
    };
    // The check for no hotkey inside ExpectCodes is what matters here: Ctrl+Alt+C must come out as
    // the Alt code of C, 46, and not as a quit.
    ExpectCodes(std::begin(keys), std::end(keys));
}

// Another layout's character decides the code; where the key sits gives the Alt code and the scan
// code of a character the PC does not have.
TEST(PcKeyboard, OtherLayoutsGiveTheirCharacters) {
    // A press whose key and printed character are given apart, as they need not agree.
    struct LayoutCase {
        const char* what;
        PcKey key;
        // Wide enough for letters such as č that do not fit in one byte. It is the character
        // before modifiers, and zero means that the layout prints none.
        char32_t character;
        PcModifiers mods;
        std::optional<std::string> code;
    };
    const LayoutCase cases[] = {
        {"Slovenian č", PcKey::Semicolon, U'č', kNone, Scan(39)},
        {"Slovenian š", PcKey::LeftBracket, U'š', kShift, Scan(26)},
        {"Slovenian ž", PcKey::Backslash, U'ž', kCtrl, kNothing},
        {"German ß", PcKey::Minus, U'ß', kNone, Scan(12)},
        {"German < on the 102nd key", PcKey::Iso102, U'<', kNone, Byte('<')},
        {"Hungarian í on the 102nd key", PcKey::Iso102, U'í', kNone, Scan(86)},
        {"German z on Y", PcKey::Y, U'z', kNone, Byte('z')},
        {"French a on Q", PcKey::Q, U'a', kShift, Byte('A')},
        {"French Ctrl+a on Q", PcKey::Q, U'a', kCtrl, Byte(1)},
        {"French Alt+a on Q: the place's code", PcKey::Q, U'a', kAlt, Scan(16)},
        {"French & on 1", PcKey::Digit1, U'&', kNone, Byte('&')},
        {"French Alt+& on 1", PcKey::Digit1, U'&', kAlt, Scan(120)},
        {"French é on 2", PcKey::Digit2, U'é', kNone, Scan(3)},
        {"French Ctrl+é on 2: no control character", PcKey::Digit2, U'é', kCtrl, kNothing},
        {"Alt with a character the PC does not have", PcKey::Semicolon, U'č', kAlt, kNothing},
        {"a layout that gives no character", PcKey::Digit5, 0, kNone, kNothing},
        {"Alt+digit of a layout that gives no character", PcKey::Digit5, 0, kAlt, Scan(124)},
        {"a letter on a key of unknown place", PcKey::None, U'x', kNone, Byte('x')},
        {"Alt+letter on a key of unknown place", PcKey::None, U'x', kAlt, kNothing},
        {"a foreign letter on a key of unknown place", PcKey::None, U'ü', kNone, kNothing},
        {"a letter put on Esc", PcKey::Esc, U'q', kNone, Byte('q')},
        {"Alt+letter put on Esc", PcKey::Esc, U'q', kAlt, Scan(1)},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LayoutKeyCode(c.key, c.character, c.mods), c.code);
        // Keeps the foreign characters apart from the hotkeys; the one hotkey that follows the
        // layout is checked after the loop.
        EXPECT_EQ(LayoutHotkey(c.key, c.character, c.mods), Hotkey::None);
    }
    // Ctrl+C goes by the layout's C, wherever it sits (on I on the Dvorak layout).
    EXPECT_EQ(LayoutHotkey(PcKey::I, U'c', kCtrl), Hotkey::Quit);
    // The press that quits must give no code here either, wherever the layout puts its C.
    EXPECT_EQ(LayoutKeyCode(PcKey::I, U'c', kCtrl), kNothing);
    // The reverse case: the key that is C on the US layout prints j here, so Ctrl on it must not
    // quit.
    EXPECT_EQ(LayoutHotkey(PcKey::C, U'j', kCtrl), Hotkey::None);
    // j is the tenth letter, hence 10; going by the key's place would give 3.
    EXPECT_EQ(LayoutKeyCode(PcKey::C, U'j', kCtrl), Byte(10));
}

}  // namespace
}  // namespace naj
