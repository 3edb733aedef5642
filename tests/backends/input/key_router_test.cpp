#include "backends/input/key_router.h"

#include <gtest/gtest.h>

#include <string>

namespace naj {
namespace {

enum class State { Running, Paused, Ended };

KeyRouter RouterIn(State state) {
    KeyRouter router;
    if (state == State::Paused) router.FocusLost();
    if (state == State::Ended) router.Finish();
    return router;
}

const PressMeaning kLetter{Hotkey::None, std::string("y")};
const PressMeaning kModifierAlone{Hotkey::None, std::nullopt};
PressMeaning Hot(Hotkey h) {
    return {h, std::nullopt};
}

// Every press in every state: what it does, and whether the game stands paused after it.
TEST(KeyRouter, WhatAPressDoesRunningAndPaused) {
    struct Case {
        const char* what;
        State state;
        PressMeaning press;
        bool repeat;
        KeyAction action;
        bool pausedAfter;
    };
    using enum KeyAction;
    const Case cases[] = {
        // Running, a key is the game's, held or not; the hotkeys are the back end's.
        {"a letter", State::Running, kLetter, false, Game, false},
        {"a letter held", State::Running, kLetter, true, Game, false},
        {"a modifier alone", State::Running, kModifierAlone, false, None, false},
        {"Alt+Enter", State::Running, Hot(Hotkey::ToggleFullscreen), false, ToggleFullscreen,
         false},
        {"Alt+Enter held", State::Running, Hot(Hotkey::ToggleFullscreen), true, None, false},
        {"PrintScreen", State::Running, Hot(Hotkey::Screenshot), false, Screenshot, false},
        {"PrintScreen held", State::Running, Hot(Hotkey::Screenshot), true, None, false},
        {"Ctrl+Break", State::Running, Hot(Hotkey::Break), false, Break, false},
        {"Ctrl+Break held", State::Running, Hot(Hotkey::Break), true, Break, false},
        {"Ctrl+C", State::Running, Hot(Hotkey::Quit), false, Quit, false},
        {"Ctrl+C held", State::Running, Hot(Hotkey::Quit), true, Quit, false},
        {"Pause", State::Running, Hot(Hotkey::Pause), false, Pause, true},
        {"Pause held", State::Running, Hot(Hotkey::Pause), true, None, false},
        // Paused, the first key with a code goes on; full screen and screenshots keep the pause.
        {"paused, a letter", State::Paused, kLetter, false, GoOn, false},
        {"paused, a letter held into the pause", State::Paused, kLetter, true, None, true},
        {"paused, a modifier alone", State::Paused, kModifierAlone, false, None, true},
        {"paused, Alt+Enter", State::Paused, Hot(Hotkey::ToggleFullscreen), false, ToggleFullscreen,
         true},
        {"paused, Alt+Enter held", State::Paused, Hot(Hotkey::ToggleFullscreen), true, None, true},
        {"paused, PrintScreen", State::Paused, Hot(Hotkey::Screenshot), false, Screenshot, true},
        {"paused, Pause again", State::Paused, Hot(Hotkey::Pause), false, GoOn, false},
        {"paused, Pause held into the pause", State::Paused, Hot(Hotkey::Pause), true, None, true},
        {"paused, Ctrl+Break", State::Paused, Hot(Hotkey::Break), false, Break, false},
        {"paused, Ctrl+Break held into the pause", State::Paused, Hot(Hotkey::Break), true, None,
         true},
        {"paused, Ctrl+C", State::Paused, Hot(Hotkey::Quit), false, Quit, false},
        {"paused, Ctrl+C held into the pause", State::Paused, Hot(Hotkey::Quit), true, None, true},
        // Once the game has ended nothing pauses it; the rest is as ever.
        {"ended, Pause", State::Ended, Hot(Hotkey::Pause), false, None, false},
        {"ended, a letter", State::Ended, kLetter, false, Game, false},
        {"ended, Ctrl+C", State::Ended, Hot(Hotkey::Quit), false, Quit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyRouter router = RouterIn(c.state);
        const KeyRoute route = router.Key(c.press, c.repeat);
        EXPECT_EQ(route.action, c.action);
        EXPECT_EQ(route.code, c.action == Game ? *c.press.code : "");
        EXPECT_EQ(router.paused(), c.pausedAfter);
    }
}

// A pad's button or a tap goes on from a pause and is the game's otherwise; losing the focus
// pauses a game that runs, and nothing else.
TEST(KeyRouter, AButtonGoesOnAndTheFocusLostPauses) {
    struct Case {
        const char* what;
        State state;
        bool button;  // else the focus lost
        KeyAction action;
        bool pausedAfter;
    };
    using enum KeyAction;
    const Case cases[] = {
        {"a button", State::Running, true, Game, false},
        {"paused, a button", State::Paused, true, GoOn, false},
        {"ended, a button", State::Ended, true, Game, false},
        {"the focus lost", State::Running, false, Pause, true},
        {"paused, the focus lost", State::Paused, false, None, true},
        {"ended, the focus lost", State::Ended, false, None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyRouter router = RouterIn(c.state);
        EXPECT_EQ(c.button ? router.Button() : router.FocusLost(), c.action);
        EXPECT_EQ(router.paused(), c.pausedAfter);
    }
}

// A pause ended without a key (the program is to end) takes the next key as the game's.
TEST(KeyRouter, APauseEndedWithoutAKeyLeavesTheNextKeyToTheGame) {
    KeyRouter router;
    EXPECT_EQ(router.Key(Hot(Hotkey::Pause), false).action, KeyAction::Pause);
    router.EndPause();
    EXPECT_FALSE(router.paused());
    EXPECT_EQ(router.Key(kLetter, false).action, KeyAction::Game);
}

}  // namespace
}  // namespace naj
