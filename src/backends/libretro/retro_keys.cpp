/*
 * Turns a frontend's key event into a key press and feeds one poll of its pad to the gamepad
 * object. A key event first has its modifier bits unpacked, then goes through three steps in
 * order: the break key, the table of named keys, and the range of printable characters. Only the
 * last fills in a character; the other results leave it empty, so that the key alone stands for
 * the press. The pad half keeps nothing between polls and passes the current state on each time.
 */
#include "backends/libretro/retro_keys.h"

namespace naj::libretro {

namespace {

// Looks in the table first, then in two runs found by offset. The offsets hold only while Keypad0
// to Keypad9 and F1 to F12 stay consecutive in PcKey: RETROK_KP0 + 7 gives Keypad0 + 7, which is
// Keypad7.
PcKey NamedKey(unsigned keycode) {
    struct Named {
        unsigned code;
        PcKey key;
    };
    static constexpr Named kNamed[] = {
        {RETROK_BACKSPACE, PcKey::Backspace},
        {RETROK_TAB, PcKey::Tab},
        {RETROK_RETURN, PcKey::Enter},
        {RETROK_ESCAPE, PcKey::Esc},
        {RETROK_SPACE, PcKey::Space},
        {RETROK_DELETE, PcKey::Delete},
        {RETROK_KP_PERIOD, PcKey::KeypadPeriod},
        {RETROK_KP_DIVIDE, PcKey::KeypadDivide},
        {RETROK_KP_MULTIPLY, PcKey::KeypadMultiply},
        {RETROK_KP_MINUS, PcKey::KeypadMinus},
        {RETROK_KP_PLUS, PcKey::KeypadPlus},
        {RETROK_KP_ENTER, PcKey::KeypadEnter},
        {RETROK_UP, PcKey::Up},
        {RETROK_DOWN, PcKey::Down},
        {RETROK_RIGHT, PcKey::Right},
        {RETROK_LEFT, PcKey::Left},
        {RETROK_INSERT, PcKey::Insert},
        {RETROK_HOME, PcKey::Home},
        {RETROK_END, PcKey::End},
        {RETROK_PAGEUP, PcKey::PageUp},
        {RETROK_PAGEDOWN, PcKey::PageDown},
        {RETROK_NUMLOCK, PcKey::NumLock},
        {RETROK_CAPSLOCK, PcKey::CapsLock},
        {RETROK_SCROLLOCK, PcKey::ScrollLock},
        {RETROK_RSHIFT, PcKey::RightShift},
        {RETROK_LSHIFT, PcKey::LeftShift},
        {RETROK_RCTRL, PcKey::RightCtrl},
        {RETROK_LCTRL, PcKey::LeftCtrl},
        {RETROK_RALT, PcKey::RightAlt},
        {RETROK_LALT, PcKey::LeftAlt},
        {RETROK_PRINT, PcKey::PrintScreen},
        {RETROK_PAUSE, PcKey::Pause},
        {RETROK_OEM_102, PcKey::Iso102},
    };
    for (const Named& n : kNamed) {
        if (n.code == keycode) return n.key;
    }
    if (keycode >= RETROK_KP0 && keycode <= RETROK_KP0 + 9) {
        return static_cast<PcKey>(static_cast<unsigned>(PcKey::Keypad0) + (keycode - RETROK_KP0));
    }
    // Stops at F12, the last function key PcKey has; a higher one would otherwise run on into
    // Insert and the cursor block.
    if (keycode >= RETROK_F1 && keycode <= RETROK_F1 + 11) {
        return static_cast<PcKey>(static_cast<unsigned>(PcKey::F1) + (keycode - RETROK_F1));
    }
    return PcKey::None;
}

// Where a character of the typing block sits on the US layout; PcKey::None where it has no key
// of its own there.
PcKey UsKeyOf(char32_t character) {
    // Relies on the enum's order: the typing block runs unbroken from A to Iso102, so a key added
    // to the block must go between them.
    for (unsigned k = static_cast<unsigned>(PcKey::A); k <= static_cast<unsigned>(PcKey::Iso102);
         ++k) {
        const PcKey key = static_cast<PcKey>(k);
        if (UsCharacter(key) == character) return key;
    }
    return PcKey::None;
}

}  // namespace

KeyPress RetroKeyPress(unsigned keycode, uint16_t modifiers) {
    PcModifiers mods;
    mods.shift = (modifiers & RETROKMOD_SHIFT) != 0;
    mods.ctrl = (modifiers & RETROKMOD_CTRL) != 0;
    mods.alt = (modifiers & RETROKMOD_ALT) != 0;
    mods.numLock = (modifiers & RETROKMOD_NUMLOCK) != 0;
    mods.capsLock = (modifiers & RETROKMOD_CAPSLOCK) != 0;
    // NamedKey has no entry for this code, so it must be caught here. Ctrl is set whatever the
    // frontend reported, since Pause counts as Break only with Ctrl.
    if (keycode == RETROK_BREAK) {
        mods.ctrl = true;
        return {PcKey::Pause, mods, std::nullopt};
    }
    if (const PcKey named = NamedKey(keycode); named != PcKey::None) {
        return {named, mods, std::nullopt};
    }
    // The typing block: the code is the character the layout prints on the key.
    if (keycode > RETROK_SPACE && keycode < RETROK_DELETE) {
        // The key found is where the US layout has the character, not where the player pressed:
        // 'a' gives PcKey::A even on a layout that prints it elsewhere. '<' is only a shifted
        // character on the US layout, so it becomes Iso102 with the character '<'.
        const char32_t character = keycode;
        PcKey at = UsKeyOf(character);
        // A character the US layout has only shifted (or not at all) sits on some key of the
        // block; the character decides the code.
        if (at == PcKey::None) at = PcKey::Iso102;
        return {at, mods, character};
    }
    return {PcKey::None, mods, std::nullopt};
}

void ReadRetroPad(retro_input_state_t input, Gamepad& pad, int64_t now,
                  std::vector<std::string>& codes) {
    struct Button {
        unsigned id;
        PadButton button;
    };
    // The RetroPad is named after a pad whose lower face button is B and right one A.
    static constexpr Button kDpad[] = {
        {RETRO_DEVICE_ID_JOYPAD_UP, PadButton::Up},
        {RETRO_DEVICE_ID_JOYPAD_DOWN, PadButton::Down},
        {RETRO_DEVICE_ID_JOYPAD_LEFT, PadButton::Left},
        {RETRO_DEVICE_ID_JOYPAD_RIGHT, PadButton::Right},
    };
    static constexpr Button kButtons[] = {
        {RETRO_DEVICE_ID_JOYPAD_A, PadButton::East},
        {RETRO_DEVICE_ID_JOYPAD_B, PadButton::South},
        {RETRO_DEVICE_ID_JOYPAD_X, PadButton::North},
        {RETRO_DEVICE_ID_JOYPAD_Y, PadButton::West},
        {RETRO_DEVICE_ID_JOYPAD_L, PadButton::LeftShoulder},
        {RETRO_DEVICE_ID_JOYPAD_R, PadButton::RightShoulder},
        {RETRO_DEVICE_ID_JOYPAD_L2, PadButton::LeftTrigger},
        {RETRO_DEVICE_ID_JOYPAD_R2, PadButton::RightTrigger},
        {RETRO_DEVICE_ID_JOYPAD_START, PadButton::Start},
        {RETRO_DEVICE_ID_JOYPAD_SELECT, PadButton::Select},
    };
    // Port 0 only; any nonzero answer counts as held.
    auto down = [&](unsigned id) { return input(0, RETRO_DEVICE_JOYPAD, 0, id) != 0; };
    auto stick = [&](unsigned id) {
        return input(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, id);
    };
    // The directions and the stick are told before Repeat, so it works from this poll's state and
    // not the last one's. The other buttons follow, so their codes land behind those of the
    // directions in the same poll.
    for (const Button& b : kDpad) pad.SetButton(b.button, down(b.id), now, codes);
    pad.SetStick(StickAxis::Horizontal, stick(RETRO_DEVICE_ID_ANALOG_X), now, codes);
    pad.SetStick(StickAxis::Vertical, stick(RETRO_DEVICE_ID_ANALOG_Y), now, codes);
    pad.Repeat(now, codes);
    for (const Button& b : kButtons) pad.SetButton(b.button, down(b.id), now, codes);
}

}  // namespace naj::libretro
