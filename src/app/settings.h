// The settings file: the player's window preferences, kept in najcas.conf in the user's
// configuration folder. It is read for a window run only (a headless replay never depends on
// it), never needed, and the command line wins over it. A line that cannot be used is reported
// as a warning and that setting keeps its default; the game always starts. A file longer than
// kMaxSettingsBytes (1 MiB) is not read; at most kMaxSettingsWarnings lines are reported, and one
// more line counts the rest. A report quotes at most the first 80 bytes of what it names.
//
//   # najcas.conf
//   fullscreen = yes        # yes/no, true/false, on/off, 1/0
//   scale = 3               # 1 to 16
//   integer-scaling = no
//   volume = 60             # 0 to 100
//   mute = no
//   focus-pause = yes
//   board = http://board.example:8080/   # the world board's address
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

namespace naj {

inline constexpr char kSettingsFileName[] = "najcas.conf";
inline constexpr size_t kMaxSettingsBytes = size_t{1} << 20;
inline constexpr size_t kMaxSettingsWarnings = 20;

// UserConfigFolder()/najcas.conf; nullopt when there is no such folder.
std::optional<std::string> SettingsPath();

// The settings in `text` applied over `base`. Each line that cannot be used adds a warning
// naming `file` and its line: "FILE:3: scale: at most 16; scale stays at its default"; past
// kMaxSettingsWarnings of them, one "FILE: N more lines that cannot be used, not shown".
Options ApplySettings(const std::string& text, const std::string& file, Options base,
                      std::vector<std::string>& warnings);

// The command line read over the settings file where the run is a window's: the file is read
// when it is there, and its warnings (also one that it cannot be read) are added to `warnings`.
ParsedOptions ParseCommandLine(const std::vector<std::string>& args,
                               std::vector<std::string>& warnings);

}  // namespace naj
