// The program's standard output and error. One that was closed when the program started is held
// open on a descriptor that refuses writes, so that no file the program opens takes its number
// (a summary line would land in the trace) and writing to it fails as writing to a closed stream
// does. What the program prints on standard output is checked at the end: a failure there is
// reported and gives the status, as any output's does.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace naj {

// Called first in main: holds the closed ones of descriptors 0, 1 and 2.
void GuardStandardStreams();
// Descriptor `fd` (1 or 2) was closed when the program started.
bool StandardStreamClosed(int fd);

// Writes `text` to `stream` (stdout or stderr), keeping the reason of the first failure.
void PutStandard(std::FILE* stream, std::string_view text);

// What every line the program prints on standard error begins with.
inline constexpr char kReportPrefix[] = "najcas: ";
// One line on standard error, after kReportPrefix: a report, a warning or a notice, each printed
// the one way.
void ReportLine(std::string_view line);

// Standard output flushed: the failure of a write to it, reported as "standard output: write
// failed: No space left on device (disk full, error 61)" with its status; nullopt when none
// failed.
std::optional<PlatformError> StandardOutputFailure();

}  // namespace naj
