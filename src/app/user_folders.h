// The folders of the user's own files, after the XDG base-directory rules: the variable when it
// holds an absolute path, else the usual place under $HOME when that is an absolute path. An
// empty or relative value counts as not set.
#pragma once

#include <optional>
#include <string>

namespace naj {

// "$XDG_CONFIG_HOME/najcas", else "$HOME/.config/najcas"; nullopt when neither is set
// to an absolute path.
std::optional<std::string> UserConfigFolder();
// "$XDG_DATA_HOME/najcas", else "$HOME/.local/share/najcas"; nullopt when neither is set
// to an absolute path.
std::optional<std::string> UserDataFolder();

}  // namespace naj
