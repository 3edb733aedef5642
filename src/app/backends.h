// The back ends the program can run on, chosen from one table by the command line: each has a
// name, says whether the options ask for it, and opens itself. A new back end is a new row.
#pragma once

#include <span>

#include "app/options.h"
#include "app/session.h"

namespace naj {

// The command line's back ends, in the order they are chosen.
std::span<const BackendEntry<Options>> Backends();

}  // namespace naj
