// najcas: the program entry. With no arguments it plays in a window, with the preferences of the
// settings file; the options add demos, headless playback, shots, traces and the speaker as a
// WAV file.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/options.h"
#include "app/settings.h"
#include "base/standard_streams.h"

#ifndef NAJCAS_VERSION
#define NAJCAS_VERSION "dev"
#endif

namespace {

// The status once what went to standard output is flushed: a failed write there is reported and
// gives the status, unless the run's own failure has.
int Finished(int status) {
    if (const auto failure = naj::StandardOutputFailure()) {
        naj::ReportLine(failure->what());
        if (status == 0) status = failure->code();
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    naj::GuardStandardStreams();
    // A reader that goes away (--trace /dev/stdout | head) makes a write fail, which is reported
    // under its option's name; it does not end the program on the spot. So does a file grown to
    // the size limit (ulimit -f): its write fails with EFBIG, reported as any failed write.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> warnings;
    const naj::ParsedOptions parsed = naj::ParseCommandLine(
        std::vector<std::string>(argv + std::min(argc, 1), argv + argc), warnings);
    for (const std::string& w : warnings) naj::ReportLine(w);
    switch (parsed.action) {
        case naj::ParsedOptions::Action::kHelp:
            naj::PutStandard(stdout, naj::kUsage);
            return Finished(parsed.status);
        case naj::ParsedOptions::Action::kVersion:
            naj::PutStandard(stdout, std::string("najcas ") + NAJCAS_VERSION + "\n");
            return Finished(parsed.status);
        case naj::ParsedOptions::Action::kRefuse:
            naj::ReportLine(parsed.message);
            return parsed.status;
        case naj::ParsedOptions::Action::kRun:
            break;
    }
    return Finished(naj::RunCommandLine(parsed.options));
}
