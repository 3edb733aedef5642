/*
 * Reads the player's settings file and puts the command line on top of it. ParseCommandLine parses
 * the arguments once to see whether settings matter, reads the file within a size limit, has
 * ApplySettings turn its text into options through the kSettings table, and parses the arguments
 * again over the result. A file or line that cannot be used becomes a warning and the run goes on
 * with defaults.
 */
#include "app/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "app/user_folders.h"
#include "base/read_file.h"

namespace naj {

namespace {

// Drops blanks at both ends and keeps those inside: " a b " gives "a b". When everything is blank,
// `first` stands at the end and `last` at the beginning, so the test fails and the result is
// empty.
std::string Trimmed(const std::string& s) {
    // The cast matters: isspace is undefined for a negative char, which a byte above 127 can be.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto first = std::find_if_not(s.begin(), s.end(), blank);
    const auto last = std::find_if_not(s.rbegin(), s.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

// Empty when `text` is a yes or a no, with the answer in `out`; else the reason.
std::string ReadSwitch(const std::string& key, std::string text, bool& out) {
    // Works on its own copy, so "YES" and "On" match and the caller's value keeps its case.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* yes : {"yes", "true", "on", "1"}) {
        if (text == yes) {
            out = true;
            return "";
        }
    }
    for (const char* no : {"no", "false", "off", "0"}) {
        if (text == no) {
            out = false;
            return "";
        }
    }
    // `out` has not been touched when this is reached.
    return key + ": not yes or no: " + QuotedText(text);
}

// One row for each key the file may hold. The members are plain function pointers, so the lambdas
// in the table capture nothing and get all they need as arguments.
struct Setting {
    const char* key;
    // Reads the value into the options; empty, else the reason it cannot.
    std::string (*read)(const std::string& key, const std::string& value, Options& o);
    // Puts the setting back to its default.
    void (*reset)(Options& o);
};

// Each reset takes its value from a fresh Options, so the defaults are written in one place only.
// A new setting needs just a row here; ApplySettings finds it by its key.
const Setting kSettings[] = {
    {"fullscreen",
     [](const std::string& k, const std::string& v, Options& o) {
         return ReadSwitch(k, v, o.fullscreen);
     },
     [](Options& o) { o.fullscreen = Options{}.fullscreen; }},
    {"scale",
     [](const std::string& k, const std::string& v, Options& o) {
         // The lower bound is 1 here, while the volume below may be 0.
         return ReadWholeNumber(k, v, 1, kMaxScale, o.scale);
     },
     [](Options& o) { o.scale = Options{}.scale; }},
    {"integer-scaling",
     [](const std::string& k, const std::string& v, Options& o) {
         return ReadSwitch(k, v, o.integerScaling);
     },
     [](Options& o) { o.integerScaling = Options{}.integerScaling; }},
    {"volume",
     [](const std::string& k, const std::string& v, Options& o) {
         return ReadWholeNumber(k, v, 0, kMaxVolume, o.volume);
     },
     [](Options& o) { o.volume = Options{}.volume; }},
    {"mute",
     [](const std::string& k, const std::string& v, Options& o) {
         return ReadSwitch(k, v, o.mute);
     },
     [](Options& o) { o.mute = Options{}.mute; }},
    {"focus-pause",
     [](const std::string& k, const std::string& v, Options& o) {
         return ReadSwitch(k, v, o.focusPause);
     },
     [](Options& o) { o.focusPause = Options{}.focusPause; }},
    {"board",
     [](const std::string& k, const std::string& v, Options& o) -> std::string {
         // Its address is read where it is used: a bad one is said then, and nothing waits on it.
         if (v.empty()) return k + ": not a board's address: an empty one";
         o.board = v;
         // Kept beside the address so that a later message can tell where it came from; the reset
         // must put both back together.
         o.boardOrigin = std::string(kSettingsFileName) + "'s board";
         return "";
     },
     [](Options& o) {
         o.board = Options{}.board;
         o.boardOrigin = Options{}.boardOrigin;
     }},
};

}  // namespace

std::optional<std::string> SettingsPath() {
    const auto folder = UserConfigFolder();
    if (!folder) return std::nullopt;
    return *folder + "/" + kSettingsFileName;
}

// Lines are applied in order, so a later line for the same key wins. `base` is a copy, changed
// line by line and returned.
Options ApplySettings(const std::string& text, const std::string& file, Options base,
                      std::vector<std::string>& warnings) {
    std::istringstream in(text);
    std::string raw;
    // Past the first kMaxSettingsWarnings lines that cannot be used, the rest are only counted.
    size_t unusable = 0;
    auto warn = [&](std::string warning) {
        // Counts every unusable line, even when its warning is dropped; the closing line below
        // needs the full count.
        if (++unusable <= kMaxSettingsWarnings) warnings.push_back(std::move(warning));
    };
    // The number goes up for blank and comment lines too, so it matches what an editor shows.
    for (int number = 1; std::getline(in, raw); ++number) {
        // Everything from the first '#' is cut, even inside a value: "scale = 3 # big" becomes
        // "scale = 3". Without a '#', find gives npos and substr keeps the whole line. Trimming
        // also removes the '\r' of a Windows line end.
        const std::string line = Trimmed(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        const std::string at = file + ":" + std::to_string(number) + ": ";
        // Only the first '=' splits the line, so "board = a=b" has the value "a=b".
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            warn(at + "not a 'key = value' line: " + QuotedText(line) + "; it is ignored");
            continue;
        }
        const std::string key = Trimmed(line.substr(0, eq));
        const std::string value = Trimmed(line.substr(eq + 1));
        const Setting* setting = nullptr;
        for (const Setting& s : kSettings) {
            // The match is exact, case included: "Volume" is an unknown setting.
            if (key == s.key) setting = &s;
        }
        if (!setting) {
            warn(at + "unknown setting " + QuotedText(key) + "; it is ignored");
            continue;
        }
        if (std::string why = setting->read(key, value, base); !why.empty()) {
            // Goes back to the program's default, not to an earlier line's value: "volume = 5"
            // followed by "volume = x" leaves the default volume.
            setting->reset(base);
            warn(at + why + "; " + key + " stays at its default");
        }
    }
    if (unusable > kMaxSettingsWarnings) {
        // Two lines past the limit give "2 more lines". This summary comes on top of the limit, so
        // one file can add kMaxSettingsWarnings + 1 warnings.
        const size_t rest = unusable - kMaxSettingsWarnings;
        warnings.push_back(file + ": " + std::to_string(rest) +
                           (rest == 1 ? " more line" : " more lines") +
                           " that cannot be used, not shown");
    }
    return base;
}

ParsedOptions ParseCommandLine(const std::vector<std::string>& args,
                               std::vector<std::string>& warnings) {
    ParsedOptions parsed = ParseOptions(args);
    // A headless run, or an action other than a run, does not look at the file, so the player's
    // settings cannot change it.
    if (parsed.action != ParsedOptions::Action::kRun || parsed.options.headless) return parsed;
    const auto path = SettingsPath();
    if (!path) return parsed;
    // No file, or no folder for it: no settings, and nothing to say.
    const std::string tooLarge = "more than a settings file may hold (" +
                                 std::to_string(kMaxSettingsBytes) + " bytes, " +
                                 std::to_string(kMaxSettingsBytes >> 20) + " MiB)";
    struct stat info {};
    std::string why;
    // The kind of file is checked before it is opened, since opening a pipe could wait for a
    // writer.
    if (::stat(path->c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return parsed;
        why = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        // A folder gets its own reason; anything else that is no regular file, such as a pipe,
        // gets EINVAL's.
        why = std::strerror(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    } else if (static_cast<uintmax_t>(info.st_size) > kMaxSettingsBytes) {
        why = std::to_string(info.st_size) + " bytes, " + tooLarge;
    }
    std::string text;
    if (why.empty()) {
        // The limit is applied again while reading, because the file may have grown since stat.
        FileRead file = ReadFileUpTo(*path, kMaxSettingsBytes);
        if (file.error != 0) {
            why = std::strerror(file.error);
        } else if (file.tooLarge) {
            why = file.size ? std::to_string(*file.size) + " bytes, " + tooLarge : tooLarge;
        } else {
            text = std::move(file.text);
        }
    }
    // A file that cannot be read whole is not used in part: the first parse, made without
    // settings, is the answer.
    if (!why.empty()) {
        warnings.push_back(*path + ": cannot be read: " + why + "; the defaults are used");
        return parsed;
    }
    // The file's options are the starting point of this second parse, so an argument wins over the
    // same setting in the file.
    return ParseOptions(args, ApplySettings(text, *path, Options{}, warnings));
}

}  // namespace naj
