// The command line: what the player asks for, read into Options. Reading never ends the
// program; it hands back what to do (run, show the usage or the version, or refuse) and the
// entry does it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace naj {

extern const char kUsage[];

inline constexpr int kMaxScale = 16;
inline constexpr int kMaxVolume = 100;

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
    bool userRecord = false;                // --user-record: NAJ.CAS in the user's data folder
    std::string tickLog;
    // --daily: today's run, a live session whose clock starts at the day's start time of day.
    bool daily = false;
    // Its UTC day (days since 1970-01-01), taken once by the run as it starts.
    std::optional<int64_t> dailyDay;
    // The world board: its address (--board URL, or the settings file's board = URL); a
    // recorded session sent to it (--submit FILE --name NAME); a run of it watched (--watch ID).
    std::string board;
    std::string boardOrigin = "--board";  // what gave the address, as reports name it
    std::string submitDemo;
    std::string name;
    std::string watchId;
    // The window's further preferences (the command line or the settings file).
    bool integerScaling = false;  // whole-pixel factors only
    bool focusPause = true;       // losing the window's focus pauses the game
    int volume = 100;             // 0..100
};

// The best-time record the run reads and writes: --record-file PATH, else NAJ.CAS in the
// current directory; nullopt for a replay without --record-file, which plays with the demo's
// own record file.
// (--user-record is made a --record-file by the run, which finds and makes the folder.)
std::optional<std::string> BestTimeFileInUse(const Options& o);

struct ParsedOptions {
    enum class Action { kRun, kHelp, kVersion, kRefuse };
    Action action = Action::kRun;
    Options options;      // kRun: what to run
    std::string message;  // kRefuse: why, e.g. "--scale: at most 16"
    int status = 0;       // the exit status of kHelp, kVersion (0) and kRefuse (2)
};

// `args` are the words after the program's name. Each option that takes a value takes it as the
// next word or after '=' (--scale 3, --scale=3). Reading starts from `base` (the settings file's
// preferences), so the command line wins.
ParsedOptions ParseOptions(const std::vector<std::string>& args, const Options& base = {});

// A whole number from `min` to `max` read from `text` into `out`; else the reason, naming
// `what`: "--scale: not a number of 1 or more: 'two'", "--scale: at most 16".
std::string ReadWholeNumber(const std::string& what, const std::string& text, int min, int max,
                            int& out);

// `text` as a report quotes it: in single quotes, at most its first 80 bytes (not cutting a UTF-8
// character; then "... (N bytes)"), control bytes and backslashes written as \xNN and \\, so that
// the report stays one whole line whatever the text holds, NUL bytes included.
std::string QuotedText(std::string_view text);

}  // namespace naj
