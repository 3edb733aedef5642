// The files a run writes, checked before anything is written: each must be writable, none may be
// the demo being played or the best-time record in use, and no two may be one file, whatever
// names, symbolic links or hard links lead to them.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

namespace naj {

// The same file: the same device and inode where both exist; where neither does, the same path
// once the links on the way are followed. A file that exists and one that does not differ.
bool SameFile(const std::string& a, const std::string& b);

// Why the outputs of `o` cannot be written ("--trace: demo.txt: is the demo being played
// (--play demo.txt)"), or nullopt when they can. A missing --shots folder passes when the nearest
// folder above it that is there may be written in: MakeShotsDir creates it.
std::optional<std::string> CheckOutputs(const Options& o);

// Where a headless run's summary lines go: standard output, unless an output is written there
// (then standard error, unless one is written there too: then nowhere, null), so that no output
// holds lines that are not its own. A sink (/dev/null) is no output of that kind.
std::FILE* SummaryStream(const Options& o);

// A file a run reads and must leave as it was, and how a message names it: "the demo being
// played (content.demo)".
struct ReadByRun {
    std::string path;
    std::string what;
};

// Why the output `path`, which messages call `option`, cannot be written or would be one of the
// files in `reads` ("--trace: d.demo: is the demo being played (d.demo)"); nullopt when it can
// be. The checks CheckOutputs makes of each output, for a run that writes one.
std::optional<std::string> CheckOutput(const std::string& option, const std::string& path,
                                       const std::vector<ReadByRun>& reads);

// Creates the --shots folder when it is missing, with the folders above it (as mkdir -p does);
// nullopt when it is there, else why not.
std::optional<std::string> MakeShotsDir(const std::string& dir);

}  // namespace naj
