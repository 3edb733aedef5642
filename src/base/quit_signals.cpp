#include "base/quit_signals.h"

#include <csignal>
#include <cstdlib>
#include <iterator>

namespace naj {

namespace {

volatile std::sig_atomic_t gQuitSignal = 0;
int gInstalled = 0;
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[std::size(kQuitSignals)];

void OnQuitSignal(int signal) {
    gQuitSignal = signal;
    // A handler that was there before ours hears the signal too: the program's own, when these
    // handlers are a module's (the window module holds a copy of this file).
    for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
        if (kQuitSignals[i] != signal) continue;
        const struct sigaction& before = gPrevious[i];
        if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL &&
            before.sa_handler != SIG_IGN && before.sa_handler != OnQuitSignal) {
            before.sa_handler(signal);
        }
    }
}

}  // namespace

QuitSignals::QuitSignals() {
    if (gInstalled++ > 0) return;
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

int QuitSignals::Signal() {
    return gQuitSignal;
}

void ThrowIfSignalled() {
    if (QuitSignals::Received()) throw SignalledWhileWaiting{QuitSignals::Signal()};
}

void EndBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    // Not reached for a signal whose default is to end the program; for any other, the status a
    // shell gives a program it ends.
    std::_Exit(128 + signal);
}

}  // namespace naj
