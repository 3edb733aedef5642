/*
 * Turns a request's path into a file's bytes and content type. The constructor resolves the site's
 * folder once; Find checks the path's parts as text, resolves links, requires the result to lie
 * under that folder, then opens, checks and reads it. A failure at any step gives nullopt, so a
 * caller cannot tell a refused path from a missing file.
 */
#include "board/http/site.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace naj::board {

namespace {

// The largest file served: the game's own are far smaller.
constexpr off_t kLargestFile = off_t{64} << 20;

std::string TypeOf(const std::string& path) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".demo", "text/plain; charset=utf-8"},
    };
    for (const auto& [ending, type] : kTypes) {
        const std::string e = ending;
        // The size check comes first, as the subtraction would wrap for a path shorter than the
        // ending.
        if (path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0)
            return type;
    }
    return "application/octet-stream";
}

std::optional<std::string> RealPath(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

}  // namespace

Site::Site(const std::string& folder) {
    if (folder.empty()) return;
    // A folder that does not resolve leaves root_ empty, as an empty one does, and Find then
    // returns nullopt for every path.
    root_ = RealPath(folder).value_or("");
}

std::optional<SiteFile> Site::Find(const std::string& path) const {
    if (root_.empty() || path.empty() || path[0] != '/' || path.size() > 1024) return std::nullopt;
    std::string relative = path;
    if (relative.back() == '/') relative += "index.html";
    // Every part a plain name: no empty part, none that starts with a dot (. .. and hidden
    // files), no control bytes or backslashes.
    size_t start = 1;
    while (start <= relative.size()) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        const std::string part = relative.substr(start, end - start);
        if (part.empty() || part[0] == '.') return std::nullopt;
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
        start = end + 1;
    }
    const auto real = RealPath(root_ + relative);
    // The slash keeps siblings out: with root /srv/site, /srv/site-old/a.js shares the prefix but
    // not the slash.
    if (!real || real->compare(0, root_.size() + 1, root_ + "/") != 0) return std::nullopt;
    // O_NONBLOCK keeps a FIFO from blocking the open before fstat can refuse it.
    const int fd = ::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    SiteFile file;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLargestFile;
    if (ok) {
        file.content.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        // A read may return less than asked, so it repeats; an early end, as when the file
        // shrinks, fails rather than leaving zero bytes at the tail.
        while (ok && got < file.content.size()) {
            const ssize_t n = ::read(fd, file.content.data() + got, file.content.size() - got);
            if (n <= 0)
                ok = false;
            else
                got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    file.type = TypeOf(*real);
    return file;
}

}  // namespace naj::board
