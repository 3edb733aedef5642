// What the player asks of the window back end. Free of SDL, so the program's entry can hand it to
// the window module it loads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace naj {

struct SdlOptions {
    int scale = 0;  // 0: 2x where the desktop has room, else 1x
    bool fullscreen = false;
    bool mute = false;
    bool integerScaling = false;  // whole-pixel factors only, black borders around
    bool focusPause = true;       // losing the window's focus pauses the game
    int volume = 100;             // the speaker's level, 0..100
    // The time of day at which the run starts (a played demo's), instead of now.
    std::optional<int64_t> startOfDay;
    bool playingDemo = false;  // a demo plays: the title says so
    // Today's run: its day, "YYYY-MM-DD", which the title names (empty for any other session).
    std::string todaysRun;
    // Told when `scale` does not fit the usable desktop (width x height) and the largest whole
    // scale that does is used instead, for the program to tell the player; may be null.
    void (*scaleReduced)(int asked, int desktopWidth, int desktopHeight, int fitting) = nullptr;
};

// The window back end lives in a module of its own, najcas-window.so, loaded only when a window
// is wanted: headless runs never map SDL and the libraries behind it.
constexpr const char* kWindowModuleName = "najcas-window.so";
constexpr const char* kOpenWindowSymbol = "najcas_open_window";
class Backend;
// Opens the window; nullptr with a one-line reason in `error` when there is no display.
using OpenWindowFunction = Backend* (*)(const SdlOptions& options, std::string& error);

}  // namespace naj
