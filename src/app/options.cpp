/*
 * Turns the words of the command line into a checked set of options, or into a request for help,
 * the version or a refusal. ParseOptions drives it: ReadOptions copies the base preferences and
 * overwrites them word by word, then CheckCombination judges the finished set, so the order in
 * which options are given does not matter to those checks. Helpers at every depth signal bad input
 * by throwing Refusal, which ParseOptions catches and turns into a message and a status.
 * ReadWholeNumber offers the same number check to callers that want the reason as text instead of
 * an exception.
 */
#include "app/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "base/error.h"
#include "runtime/record_file.h"

namespace naj {

// This text is kept by hand apart from the parser: a new option needs a line here, a branch in
// ReadOptions and, if it takes a value, an entry in TakesValue. A const array at namespace scope
// would be private to this source file, but the extern declaration in the header lets the program
// entry print it.
const char kUsage[] =
    "usage: najcas [options]\n"
    "Dodge the falling balls; the clock is the score. Arrows steer, Esc leaves.\n"
    "\n"
    "  --fullscreen          play in desktop full screen (Alt+Enter toggles)\n"
    "  --scale N             window scale factor (default: 2 where the desktop has room)\n"
    "  --integer-scaling     whole-pixel factors only, with black borders\n"
    "  --no-focus-pause      keep playing while the window is in the background\n"
    "  --volume N            sound volume, 0 to 100 (default 100)\n"
    "  --mute                no sound\n"
    "  --record FILE         write the session as a demo to FILE\n"
    "  --play FILE           take start time, keys and record from the demo FILE\n"
    "  --daily               today's run: the clock starts at the day's start time (UTC\n"
    "                        day), so every player meets the same balls that day\n"
    "  --board URL           the world board's address (http://HOST[:PORT]/): --record asks\n"
    "                        it for a ticket, so the session counts as played live\n"
    "  --submit FILE         put the session recorded in FILE on the board, and say its\n"
    "                        score and places\n"
    "  --name NAME           with --submit: the name to put it under\n"
    "  --watch ID            play the board's run ID as --play plays a demo\n"
    "  --headless            with --play or --watch: virtual clock, no window, no sound device\n"
    "  --shots DIR           with --headless: write DIR/tick-NNNNNN.png shots\n"
    "  --shot-at T[,T...]    ... when the clock reaches these ticks\n"
    "  --shot-every N        ... every N ticks\n"
    "  --trace FILE          one JSON line per frame of play and per game event\n"
    "  --audio-out FILE      with --headless: the speaker as a 48 kHz 16-bit WAV\n"
    "  --timedemo            with --headless --play: time the run\n"
    "  --record-file PATH    the best-time record instead of ./NAJ.CAS\n"
    "  --user-record         the best-time record in ~/.local/share/najcas/ (the menu entry)\n"
    "  --tick-log FILE       in the window: log each tick edge's lateness (for measuring)\n"
    "  --help, --version\n"
    "Options with a value also take it as --option=VALUE. --no-fullscreen, --no-integer-scaling,\n"
    "--focus-pause and --no-mute undo the settings file, ~/.config/najcas/najcas.conf.\n";

// An explicit file is tested first, so it also wins during a replay. The default name is tied only
// to the absence of both replay sources; userRecord is not looked at here, so it must have been
// turned into recordFile before this is called.
std::optional<std::string> BestTimeFileInUse(const Options& o) {
    if (o.recordFile) return o.recordFile;
    if (o.playDemo.empty() && o.watchId.empty()) return kRecordFileName;
    return std::nullopt;
}

namespace {

// Reads a decimal count of at least `min`, or throws Refusal with a message that starts with the
// option's name. There is no upper limit beyond 64 bits; callers that need one check it
// themselves.
int64_t ParseCount(const std::string& option, const std::string& text, int64_t min) {
    char* end = nullptr;
    // strtoll reports overflow only through errno and never clears it, so an old error left there
    // would make a good number look bad.
    errno = 0;
    // `end` stops at the first character that is not part of the number: for "12x" it points at
    // the x, so the test below refuses the text instead of taking 12.
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // strtoll would pass over leading blanks; a number is digits and nothing else.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || *end != '\0' ||
        errno != 0 || v < min)
        throw Refusal(option + ": not a number of " + std::to_string(min) +
                      " or more: " + QuotedText(text));
    return v;
}

}  // namespace

// An empty result means success, and only then is `out` written; on failure the caller's value
// stays as it was.
std::string ReadWholeNumber(const std::string& what, const std::string& text, int min, int max,
                            int& out) {
    try {
        const int64_t v = ParseCount(what, text, min);
        // The limit is compared in 64 bits before the cast. With a 32-bit int, 4294967297 would
        // otherwise narrow to 1 and pass as a valid scale.
        if (v > max) return what + ": at most " + std::to_string(max);
        out = static_cast<int>(v);
        return "";
    } catch (const Refusal& r) {
        return r.what();
    }
}

std::string QuotedText(std::string_view text) {
    return QuotedForReport(text, '\'');
}

namespace {

// Turns the reason text back into an exception, so that a bad number leaves ReadOptions the same
// way as any other refusal.
int ParseNumber(const std::string& option, const std::string& text, int min, int max) {
    int v = 0;
    const std::string why = ReadWholeNumber(option, text, min, max, v);
    if (!why.empty()) throw Refusal(why);
    return v;
}

// The options that take a value, as "--option VALUE" or "--option=VALUE".
bool TakesValue(const std::string& name) {
    // This list only governs the '=' form. An option that reads a value but is missing here would
    // still work as two words, while its --option=VALUE form would be refused as unknown.
    static const char* const kWithValue[] = {
        "--scale",      "--record", "--play",      "--shots",       "--shot-at",
        "--shot-every", "--trace",  "--audio-out", "--record-file", "--tick-log",
        "--volume",     "--board",  "--submit",    "--name",        "--watch",
    };
    for (const char* n : kWithValue) {
        if (name == n) return true;
    }
    return false;
}

// The options in order; nullopt when one asks for the usage or the version, which is then in
// `action`. Reading starts from `base`.
std::optional<Options> ReadOptions(const std::vector<std::string>& args, const Options& base,
                                   ParsedOptions::Action& action) {
    // Later words overwrite earlier ones, so the last --scale counts; shotAt is the exception, as
    // each --shot-at adds to the list.
    Options o = base;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> attached;  // the VALUE of --option=VALUE
        // The split is at the first '=', so --trace=a=b gives the value "a=b". An option without a
        // value keeps its whole text: --mute=1 matches no branch below and ends as an unknown
        // option.
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            const std::string name = arg.substr(0, eq);
            if (TakesValue(name)) {
                attached = arg.substr(eq + 1);
                arg = name;
            }
        }
        // Call this at most once per option: in the two-word form it moves `i` past the word it
        // takes, and a second call would swallow the next one. The attached value is tested by
        // presence, not content, so "--record=" yields an empty text rather than the following
        // word.
        auto value = [&]() -> std::string {
            if (attached) return *attached;
            if (i + 1 >= args.size()) throw Refusal(arg + " needs a value");
            return args[++i];
        };
        // A file or folder named by nothing is no file: refused, not taken as no output.
        auto path = [&]() -> std::string {
            std::string p = value();
            if (p.empty()) throw Refusal(arg + " needs a file name, not an empty one");
            return p;
        };
        if (arg == "--help" || arg == "-h") {
            action = ParsedOptions::Action::kHelp;
            // Words after this one are not read and the combination check is skipped, but a bad
            // word before it has already caused a refusal.
            return std::nullopt;
        } else if (arg == "--version") {
            action = ParsedOptions::Action::kVersion;
            return std::nullopt;
        } else if (arg == "--fullscreen" || arg == "--no-fullscreen") {
            // One branch serves both spellings: the comparison is true for the plain form and
            // false for the --no- form, which can thus undo a preference from `base`.
            o.fullscreen = arg == "--fullscreen";
        } else if (arg == "--scale") {
            // The minimum is 1 because 0 in Options means that no scale was chosen.
            o.scale = ParseNumber(arg, value(), 1, kMaxScale);
        } else if (arg == "--integer-scaling" || arg == "--no-integer-scaling") {
            o.integerScaling = arg == "--integer-scaling";
        } else if (arg == "--focus-pause" || arg == "--no-focus-pause") {
            o.focusPause = arg == "--focus-pause";
        } else if (arg == "--volume") {
            o.volume = ParseNumber(arg, value(), 0, kMaxVolume);
        } else if (arg == "--mute" || arg == "--no-mute") {
            o.mute = arg == "--mute";
        } else if (arg == "--record") {
            o.recordDemo = path();
        } else if (arg == "--play") {
            o.playDemo = path();
        } else if (arg == "--daily") {
            o.daily = true;
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--shots") {
            o.shotsDir = path();
        } else if (arg == "--shot-at") {
            const std::string list = value();
            size_t start = 0;
            for (;;) {
                const size_t comma = list.find(',', start);
                // For "10,20" the first pass reads "10" and moves `start` to 3; the second finds
                // no comma, and the huge length that results is cut at the end of the text, giving
                // "20". An empty piece, as in "10,", is refused by ParseCount.
                o.shotAt.push_back(ParseCount(arg, list.substr(start, comma - start), 0));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (arg == "--shot-every") {
            // The minimum of 1 lets CheckCombination take any value above 0 as proof that the
            // option was given.
            o.shotEvery = ParseCount(arg, value(), 1);
        } else if (arg == "--trace") {
            o.trace = path();
        } else if (arg == "--audio-out") {
            o.audioOut = path();
        } else if (arg == "--timedemo") {
            o.timedemo = true;
        } else if (arg == "--record-file") {
            o.recordFile = path();
        } else if (arg == "--user-record") {
            o.userRecord = true;
        } else if (arg == "--tick-log") {
            o.tickLog = path();
        } else if (arg == "--board") {
            o.board = value();
            // `base` may carry an address with another origin, so the origin is replaced along
            // with the address; otherwise reports would name the wrong source.
            o.boardOrigin = "--board";
            if (o.board.empty()) throw Refusal("--board needs a board's address, not an empty one");
        } else if (arg == "--submit") {
            o.submitDemo = path();
        } else if (arg == "--name") {
            o.name = value();
            if (o.name.empty()) throw Refusal("--name needs a name, not an empty one");
        } else if (arg == "--watch") {
            // The number is kept as text and limited to 18 digits, a length that always fits a
            // signed 64-bit integer.
            o.watchId = value();
            // A run's number on the board.
            if (o.watchId.empty() || o.watchId.size() > 18 ||
                o.watchId.find_first_not_of("0123456789") != std::string::npos)
                throw Refusal("--watch: not the number of a board's run: " + QuotedText(o.watchId));
        } else {
            throw Refusal("unknown option '" + arg + "' (see --help)");
        }
    }
    return o;
}

// The options that only make sense with another.
void CheckCombination(const Options& o) {
    // Sending a session plays nothing: it is the whole run.
    if (!o.submitDemo.empty()) {
        if (o.name.empty()) throw Refusal("--submit needs --name NAME: the name to put it under");
        if (!o.playDemo.empty() || !o.recordDemo.empty() || o.daily || !o.watchId.empty() ||
            o.headless || !o.trace.empty() || !o.shotsDir.empty() || !o.audioOut.empty() ||
            o.timedemo || !o.tickLog.empty())
            throw Refusal(
                "--submit sends a recorded session and plays nothing; give it with --name and "
                "--board only");
        // Leaving here keeps the name check just below from refusing a valid --submit, and the
        // remaining rules concern play only.
        return;
    }
    if (!o.name.empty()) throw Refusal("--name names the player of --submit FILE");
    if (!o.watchId.empty()) {
        if (!o.playDemo.empty() || o.daily)
            throw Refusal("--watch plays a board's run; give --watch, --play or --daily");
    }
    // Either replay source satisfies --headless, since both supply the keys that no player is
    // there to press.
    const bool playing = !o.playDemo.empty() || !o.watchId.empty();
    if (o.headless && !playing) throw Refusal("--headless needs --play FILE");
    // A played demo brings its own start; today's run is played live.
    if (o.daily && !o.playDemo.empty())
        throw Refusal(
            "--daily plays today's run live; a demo brings its own start: give --daily or --play");
    // From here the rules split by mode: outputs tied to the virtual clock are refused in a
    // window, and the real-clock log is refused without one.
    if (!o.headless) {
        if (!o.shotsDir.empty() || !o.shotAt.empty() || o.shotEvery > 0)
            throw Refusal("--shots, --shot-at and --shot-every need --headless");
        if (!o.audioOut.empty()) throw Refusal("--audio-out needs --headless");
        if (o.timedemo) throw Refusal("--timedemo needs --headless --play FILE");
    } else if (!o.tickLog.empty()) {
        throw Refusal("--tick-log logs the window's real clock; it cannot be used with --headless");
    }
    // Ticks without a folder are refused, but a folder without ticks passes.
    if ((!o.shotAt.empty() || o.shotEvery > 0) && o.shotsDir.empty())
        throw Refusal("--shot-at and --shot-every need --shots DIR");
    if (o.userRecord && o.recordFile)
        throw Refusal("--user-record and --record-file both choose the record; give one");
    if (o.headless && !o.recordDemo.empty())
        throw Refusal("--record records a live session; it cannot be used with --headless");
}

}  // namespace

// Only Refusal is turned into a result; other exceptions, such as a failed allocation, pass
// through to the caller.
ParsedOptions ParseOptions(const std::vector<std::string>& args, const Options& base) {
    ParsedOptions parsed;
    try {
        std::optional<Options> o = ReadOptions(args, base, parsed.action);
        // ReadOptions has already set the action through its reference, so the status stays 0 and
        // the options keep their defaults.
        if (!o) return parsed;
        CheckCombination(*o);
        // The options are handed over only after both steps succeed, so a refused command line
        // never exposes half-read ones.
        parsed.options = std::move(*o);
    } catch (const Refusal& r) {
        parsed.action = ParsedOptions::Action::kRefuse;
        parsed.message = r.what();
        parsed.status = 2;
    }
    return parsed;
}

}  // namespace naj
