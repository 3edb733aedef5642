// SIGINT, SIGTERM and SIGHUP ask a run to end in its next wait, as closing the window does, on
// every back end: the outputs are finished whole and the record file, only ever open inside a
// save, is never left half written. Installed while one or more of these live; the first puts
// the handlers in, the last puts the previous ones back.
#pragma once

namespace naj {

class QuitSignals {
  public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;
    // A terminating signal has come since the handlers were installed.
    static bool Received();
    // The last of them to come (SIGTERM), 0 when none has.
    static int Signal();
};

// A wait that only the other end could end, ended by one of these signals instead: opening a
// FIFO that nobody opens from the other side, reading one that nobody writes. Thrown so that what
// the run holds is let go (its temporaries removed); then the program ends as that signal ends any
// program, with its usual status (EndBySignal).
struct SignalledWhileWaiting {
    int signal;
};

// A system call that returned EINTR: SignalledWhileWaiting when a quit signal interrupted it, so
// that the caller only retries a call some other signal interrupted.
void ThrowIfSignalled();

// Ends the program by `signal`, as its default action does.
[[noreturn]] void EndBySignal(int signal);

}  // namespace naj
