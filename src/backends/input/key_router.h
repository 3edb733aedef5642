// What a key press, a gamepad's button or a tap, and the loss of the focus do while the game runs
// and while it stands paused: the same in the window and in the page. The router keeps whether the
// game stands paused; the back end does what it says with its device (stops its clock and its
// sound for a pause, goes full screen, saves its picture). Which keys a back end leaves to its
// surroundings (the browser's own shortcuts) it decides before asking.
//
// Paused, the game takes nothing: the first key that would give it a code goes on instead, as
// does the Pause key again, any button of a pad and a tap; a key held into the pause repeats
// without doing anything, a modifier alone does nothing, and full screen and screenshots work
// without ending the pause. Ctrl+Break and Ctrl+C work as ever and end the pause with the game.
#pragma once

#include <cstdint>
#include <string>

#include "backends/input/key_press.h"

namespace naj {

enum class KeyAction : uint8_t {
    None,              // nothing happens
    Game,              // the game gets a key: KeyRoute::code, or the pad's or the tap's own
    ToggleFullscreen,  // full screen or back
    Screenshot,        // the picture shown saved
    Break,             // the game's break at its next key read
    Quit,              // the program ends at once
    Pause,             // the game stands still from now: its clock, its sound, the pad's repeats
    GoOn,              // the pause ends; the game never sees what ended it
};

struct KeyRoute {
    KeyAction action = KeyAction::None;
    std::string code;  // with KeyAction::Game: the PC key code
};

class KeyRouter {
  public:
    bool paused() const { return paused_; }

    // A key press as ClassifyPress means it; `repeat` when the key is held down and repeats.
    KeyRoute Key(PressMeaning press, bool repeat);
    // A button of a pad went down, or the page was tapped: GoOn while paused, else Game (the
    // pad's mapping or the tap gives the key).
    KeyAction Button();
    // The window or the page lost the focus, where that pauses the game: Pause, or None when it
    // stands paused already or has ended.
    KeyAction FocusLost();
    // The pause ends without a key: the program is to end.
    void EndPause() { paused_ = false; }
    // The game has ended: nothing pauses it any more.
    void Finish() { finished_ = true; }

  private:
    bool paused_ = false;
    bool finished_ = false;
};

}  // namespace naj
