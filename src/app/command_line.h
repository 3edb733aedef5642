// The program as the command line asks for it: the demo is read, the outputs are checked before
// anything is written, a back end is chosen from the table, the session runs on it with the
// tick log watching, and what the outputs hold is written at the end.
#pragma once

#include "app/options.h"

namespace naj {

// Returns the exit status; every failure has been reported on stderr.
int RunCommandLine(const Options& options);

}  // namespace naj
