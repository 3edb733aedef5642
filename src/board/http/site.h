// The game's site served from its folder: only regular files inside it, found by a path whose
// every part is a plain name, and never through a link that leads out of it.
#pragma once

#include <optional>
#include <string>

namespace naj::board {

struct SiteFile {
    std::string content;
    std::string type;
};

class Site {
  public:
    // `folder` empty: no site.
    explicit Site(const std::string& folder);
    bool present() const { return !root_.empty(); }
    // The file for a request's path ("/" is "/index.html"); nullopt when there is none.
    std::optional<SiteFile> Find(const std::string& path) const;

  private:
    std::string root_;  // the folder's real path
};

}  // namespace naj::board
