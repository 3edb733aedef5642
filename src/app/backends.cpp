/*
 * Turns parsed command-line options into a running back end. A table pairs a name and a test on
 * the options with an opener, and Backends() hands that table out. The headless opener copies
 * options into a HeadlessBackend, while the window opener loads a shared module at run time and
 * asks it for the back end. Openers share one signature, and the window one reports failure as a
 * null pointer with the error text filled in.
 */
#include "app/backends.h"

#include <filesystem>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "base/standard_streams.h"
#ifdef NAJCAS_WINDOW_MODULE_DIR
#include <dlfcn.h>

#include "backends/window/window_options.h"
#include "replay/daily.h"
#endif

namespace naj {

namespace {

std::unique_ptr<Backend> OpenHeadless(const Options& o, const Demo* demo, std::string&) {
    HeadlessOptions ho;
    ho.shotsDir = o.shotsDir;
    ho.shotAt = o.shotAt;
    ho.shotEvery = o.shotEvery;
    ho.audioOut = o.audioOut;
    ho.shotsLabel = "--shots";
    ho.audioOutLabel = "--audio-out: " + o.audioOut;
    ho.keepTones = false;
    return std::make_unique<HeadlessBackend>(demo ? demo->startNanosSinceMidnight : 0, ho);
}

#ifdef NAJCAS_WINDOW_MODULE_DIR
void SayScaleReduced(int asked, int desktopWidth, int desktopHeight, int fitting) {
    ReportLine("--scale " + std::to_string(asked) + " does not fit the desktop (" +
               std::to_string(desktopWidth) + "x" + std::to_string(desktopHeight) +
               "); using --scale " + std::to_string(fitting));
}

// Loads the window module from beside the program (a build tree), from where it is installed
// relative to the program, or from where the build meant to install it.
std::unique_ptr<Backend> OpenWindow(const Options& o, const Demo* demo, std::string& error) {
    SdlOptions so;
    so.scale = o.scale;
    so.fullscreen = o.fullscreen;
    so.mute = o.mute;
    so.integerScaling = o.integerScaling;
    so.focusPause = o.focusPause;
    so.volume = o.volume;
    so.scaleReduced = SayScaleReduced;
    if (demo) so.startOfDay = demo->startNanosSinceMidnight;
    so.playingDemo = demo != nullptr;
    // Comes after the demo's start time so that the daily run's start replaces it when both are
    // present.
    if (o.dailyDay) {
        const DailyRun today = DailyRunOn(*o.dailyDay);
        so.startOfDay = today.startNanos;
        so.todaysRun = today.dayText;
    }
    std::vector<std::string> places;
    std::error_code ec;
    // If the link cannot be read, only the directory fixed at build time is tried.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        places.push_back((self.parent_path() / kWindowModuleName).string());
        places.push_back(
            (self.parent_path() / NAJCAS_WINDOW_MODULE_FROM_BIN / kWindowModuleName).string());
    }
    places.push_back(std::string(NAJCAS_WINDOW_MODULE_DIR) + "/" + kWindowModuleName);
    std::string why;
    for (const std::string& place : places) {
        // With ec passed, a place that cannot be examined counts as absent instead of throwing.
        if (!std::filesystem::exists(place, ec)) continue;
        // RTLD_NOW makes unresolved functions fail here, where the next place can still be tried.
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why = dlerror();
            continue;
        }
        auto open = reinterpret_cast<OpenWindowFunction>(dlsym(module, kOpenWindowSymbol));
        if (!open) {
            why = place + ": no " + kOpenWindowSymbol;
            continue;
        }
        // The module stays loaded because the back end's code lives in it. A null result ends the
        // search too, with error left to the module.
        return std::unique_ptr<Backend>(open(so, error));
    }
    error = "cannot open a window: the window module " + std::string(kWindowModuleName) +
            (why.empty() ? " is not installed (looked in " + places.back() + ")" : ": " + why);
    return nullptr;
}
#else
std::unique_ptr<Backend> OpenWindow(const Options&, const Demo*, std::string& error) {
    error = "this build has no window; play a demo with --play FILE --headless";
    return nullptr;
}
#endif

// The window test accepts any options, --headless included, so a first-match search needs that
// entry last.
const BackendEntry<Options> kBackends[] = {
    {"headless", [](const Options& o) { return o.headless; }, OpenHeadless},
    {"window", [](const Options&) { return true; }, OpenWindow},
};

}  // namespace

std::span<const BackendEntry<Options>> Backends() {
    return kBackends;
}

}  // namespace naj
