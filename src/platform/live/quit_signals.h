// SIGINT, SIGTERM and SIGHUP ask a live run to end in its next wait, as closing the window does;
// the record file is only ever open inside a save, so it is never left half written.
#pragma once

namespace naj {

class QuitSignals {
  public:
    QuitSignals();   // installs the handlers
    ~QuitSignals();  // puts the previous ones back
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;
    // A terminating signal has come since the handlers were installed.
    static bool Received();
};

}  // namespace naj
