#include "app/user_folders.h"

#include <cstdlib>

namespace naj {

namespace {

std::optional<std::string> Folder(const char* variable, const char* underHome) {
    // A relative path in the variable is to be ignored, as if it were not set.
    if (const char* v = std::getenv(variable); v && v[0] == '/') return std::string(v) + "/najcas";
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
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
