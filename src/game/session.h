// The program as the command line asks for it: the demo is read, the outputs are checked before
// anything is written, a back end is chosen from the table, the game runs on it with the trace,
// the session recorder and the tick log watching, and what they hold is written at the end.
#pragma once

#include "platform/options.h"

namespace naj {

// Returns the exit status; every failure has been reported on stderr.
int RunSession(const Options& options);

}  // namespace naj
