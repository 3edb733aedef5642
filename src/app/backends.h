// The back ends the program can run on, chosen from one table by the command line: each has a
// name, says whether the options ask for it, and opens itself. A new back end is a new row.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "app/options.h"
#include "platform/backend.h"
#include "platform/demo.h"

namespace naj {

struct BackendEntry {
    const char* name;
    bool (*wanted)(const Options& options);
    // The back end, or null with a one-line reason in `error` (no display); `demo` is the one
    // being played, if any.
    std::unique_ptr<Backend> (*open)(const Options& options, const Demo* demo, std::string& error);
};

std::span<const BackendEntry> Backends();
// The first back end the options ask for.
const BackendEntry& ChooseBackend(const Options& options);

}  // namespace naj
