#include "app/user_folders.h"

#include <cstdlib>

namespace naj {

namespace {

std::optional<std::string> Folder(const char* variable, const char* underHome) {
    // An empty or relative path is to be ignored, as if the variable were not set; the same
    // holds for HOME, so that the player's files never land somewhere under the current folder.
    if (const char* v = std::getenv(variable); v && v[0] == '/') return std::string(v) + "/najcas";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/" + underHome + "/najcas";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> UserConfigFolder() {
    return Folder("XDG_CONFIG_HOME", ".config");
}

std::optional<std::string> UserDataFolder() {
    return Folder("XDG_DATA_HOME", ".local/share");
}

}  // namespace naj
