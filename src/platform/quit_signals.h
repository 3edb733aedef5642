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
};

}  // namespace naj
