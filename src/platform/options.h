// The command line: what the player asks for, read into Options. Reading never ends the
// program; it hands back what to do (run, show the usage or the version, or refuse) and the
// entry does it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace naj {

extern const char kUsage[];

struct Options {
    bool fullscreen = false;
    int scale = 0;  // 0: the window's own choice
    bool mute = false;
    std::string recordDemo;  // --record FILE
    std::string playDemo;    // --play FILE
    bool headless = false;
    std::string shotsDir;
    std::vector<int64_t> shotAt;
    int64_t shotEvery = 0;
    std::string trace;
    std::string audioOut;
    bool timedemo = false;
    std::optional<std::string> recordFile;  // --record-file PATH
    std::string tickLog;
    // The window's further preferences (the command line or the settings file).
    bool integerScaling = false;  // whole-pixel factors only
    bool focusPause = true;       // losing the window's focus pauses the game
    int volume = 100;             // 0..100
};

// The best-time record the run reads and writes: --record-file PATH, else NAJ.CAS in the
// current directory; nullopt for a replay without --record-file, which works on a scratch copy.
std::optional<std::string> RecordFileInUse(const Options& o);

struct ParsedOptions {
    enum class Action { kRun, kHelp, kVersion, kRefuse };
    Action action = Action::kRun;
    Options options;      // kRun: what to run
    std::string message;  // kRefuse: why, e.g. "--scale: at most 16"
    int status = 0;       // the exit status of kHelp, kVersion (0) and kRefuse (2)
};

// `args` are the words after the program's name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

}  // namespace naj
