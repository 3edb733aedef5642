// What the player asks of the window back end. Free of SDL, so the program's entry can hand it to
// the window module it loads.
#pragma once

#include <optional>
#include <string>

#include "platform/headless/demo.h"

namespace naj {

struct SdlOptions {
    int scale = 0;  // 0: 2x where the desktop has room, else 1x
    bool fullscreen = false;
    bool mute = false;
    // Keys and start time from this demo, in real time; the keyboard then only quits and takes
    // the window's hotkeys.
    const Demo* playDemo = nullptr;
    // Where to write the session as a demo at the end; empty: nowhere.
    std::string recordDemoPath;
    // The record file's bytes at start, for the demo's record line; nullopt: no file.
    std::optional<std::string> recordBytesAtStart;
    // Where to log the real time of every tick edge against its ideal time; empty: nowhere.
    std::string tickLogPath;
};

// The window back end lives in a module of its own, najcas-window.so, loaded only when a window
// is wanted: headless runs never map SDL and the libraries behind it.
constexpr const char* kWindowModuleName = "najcas-window.so";
constexpr const char* kOpenWindowSymbol = "najcas_open_window";
class Backend;
// Opens the window; nullptr with a one-line reason in `error` when there is no display.
using OpenWindowFunction = Backend* (*)(const SdlOptions& options, std::string& error);

}  // namespace naj
