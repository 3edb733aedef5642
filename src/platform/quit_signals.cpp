/*
 * Termination signals become a flag that callers poll, and a count of live objects decides when
 * handlers are swapped.
 */
#include "platform/quit_signals.h"

#include <csignal>
#include <iterator>

namespace naj {

namespace {

volatile std::sig_atomic_t gQuitSignal = 0;
int gInstalled = 0;
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[std::size(kQuitSignals)];

void OnQuitSignal(int) {
    gQuitSignal = 1;
}

}  // namespace

QuitSignals::QuitSignals() {
    // Installing twice would save OnQuitSignal itself in gPrevious and lose the handlers to be
    // restored.
    if (gInstalled++ > 0) return;
    // Cleared before the handlers go in, so a signal arriving during installation still counts.
    gQuitSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
        sigaction(kQuitSignals[i], &action, &gPrevious[i]);
    }
}

QuitSignals::~QuitSignals() {
    if (--gInstalled > 0) return;
    for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
        sigaction(kQuitSignals[i], &gPrevious[i], nullptr);
    }
}

bool QuitSignals::Received() {
    return gQuitSignal != 0;
}

}  // namespace naj
