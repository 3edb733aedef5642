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

#ifndef NAJCAS_VERSION
#define NAJCAS_VERSION "dev"
#endif

int main(int argc, char** argv) {
    // A reader that goes away (--trace /dev/stdout | head) makes a write fail, which is reported
    // under its option's name; it does not end the program on the spot.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> warnings;
    const naj::ParsedOptions parsed = naj::ParseCommandLine(
        std::vector<std::string>(argv + std::min(argc, 1), argv + argc), warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "najcas: %s\n", w.c_str());
    switch (parsed.action) {
        case naj::ParsedOptions::Action::kHelp:
            std::fputs(naj::kUsage, stdout);
            return parsed.status;
        case naj::ParsedOptions::Action::kVersion:
            std::printf("najcas %s\n", NAJCAS_VERSION);
            return parsed.status;
        case naj::ParsedOptions::Action::kRefuse:
            std::fprintf(stderr, "najcas: %s\n", parsed.message.c_str());
            return parsed.status;
        case naj::ParsedOptions::Action::kRun:
            break;
    }
    return naj::RunCommandLine(parsed.options);
}
