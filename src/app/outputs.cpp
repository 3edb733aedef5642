#include "app/outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/output_file.h"
#include "platform/record_file.h"

namespace naj {
namespace {

namespace fs = std::filesystem;

// The path with every link on the way followed, as far as the file system has it. A link to a
// file not made yet is followed by hand, since canonical paths stop at what exists.
fs::path Resolved(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return fs::path(path).lexically_normal();
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        const fs::path next = fs::weakly_canonical(p.parent_path() / target, ec);
        if (ec) break;
        p = next;
    }
    return p;
}

// Writing twice to a sink (/dev/null) or a stream spoils nothing; writing over a file does.
bool Collides(const std::string& a, const std::string& b) {
    OutputTarget target = OutputTarget::kFile;
    if (!CheckOutputTarget(a, &target) && target != OutputTarget::kFile) return false;
    return SameFile(a, b);
}

// The names --shots writes in its folder: tick-NNNNNN.png (six digits or more) and final.png.
bool IsShotName(const std::string& name) {
    if (name == "final.png") return true;
    const std::string head = "tick-", tail = ".png";
    if (name.size() < head.size() + 6 + tail.size()) return false;
    if (name.compare(0, head.size(), head) != 0) return false;
    if (name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
    for (size_t i = head.size(); i < name.size() - tail.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

// The shot in `dir` that would be written over `path`, if there is one.
std::optional<std::string> ShotOver(const std::string& dir, const std::string& path) {
    const fs::path folder = Resolved(dir);
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISCHR(st.st_mode)) return std::nullopt;
    if (!exists || st.st_nlink <= 1) {
        const fs::path file = Resolved(path);
        if (file.parent_path() == folder && IsShotName(file.filename().string()))
            return (fs::path(dir) / file.filename()).string();
        return std::nullopt;
    }
    // A file with other names may have one in the folder.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        struct stat other {};
        if (IsShotName(name) && ::stat(entry.path().c_str(), &other) == 0 &&
            other.st_dev == st.st_dev && other.st_ino == st.st_ino)
            return (fs::path(dir) / name).string();
    }
    return std::nullopt;
}

// An existing folder must be one we may write in; a missing one is made later with the missing
// folders above it, as mkdir -p makes them, in the nearest folder that is there, which must be
// one we may write in.
std::optional<std::string> CheckShotsDir(const std::string& dir) {
    auto refuse = [&](const std::string& why) { return "--shots: " + dir + ": " + why; };
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return refuse("not a directory");
        if (::access(dir.c_str(), W_OK) != 0) return refuse(std::strerror(errno));
        return std::nullopt;
    }
    if (errno != ENOENT) return refuse(std::strerror(errno));
    fs::path folder(dir);
    if (folder.filename().empty()) folder = folder.parent_path();  // "shots/"
    for (;;) {
        folder = folder.parent_path();
        const std::string parent = folder.empty() ? "." : folder.string();
        if (::stat(parent.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return refuse(std::strerror(ENOTDIR));
            if (::access(parent.c_str(), W_OK) != 0) return refuse(std::strerror(errno));
            return std::nullopt;
        }
        if (errno != ENOENT || folder.empty() || folder == folder.root_path())
            return refuse(std::strerror(errno));
    }
}

// An output file that cannot be written: a folder or a file closed to us, or a new file whose
// folder is missing or closed to us.
std::optional<std::string> CheckWritable(const std::string& option, const std::string& path) {
    auto refuse = [&](const std::string& why) { return option + ": " + path + ": " + why; };
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (auto why = CheckOutputTarget(path, nullptr)) return refuse(*why);
        if (::access(path.c_str(), W_OK) != 0) return refuse(std::strerror(errno));
        return std::nullopt;
    }
    const fs::path parent = fs::path(path).parent_path();
    const std::string folder = parent.empty() ? "." : parent.string();
    if (::stat(folder.c_str(), &st) != 0) return refuse(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return refuse("Not a directory");
    if (::access(folder.c_str(), W_OK) != 0) return refuse(std::strerror(errno));
    return std::nullopt;
}

// A file the run reads or writes, and how a message names it.
struct Taken {
    std::string path;
    std::string what;  // "the demo being played (--play demo.txt)"
};

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    const bool hasA = ::stat(a.c_str(), &sa) == 0;
    const bool hasB = ::stat(b.c_str(), &sb) == 0;
    if (hasA != hasB) return false;
    if (hasA) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return Resolved(a) == Resolved(b);
}

std::optional<std::string> CheckOutputs(const Options& o) {
    struct Output {
        const char* option;
        const std::string& path;
    };
    const Output outputs[] = {{"--trace", o.trace},
                              {"--audio-out", o.audioOut},
                              {"--record", o.recordDemo},
                              {"--tick-log", o.tickLog}};
    if (!o.shotsDir.empty()) {
        if (auto why = CheckShotsDir(o.shotsDir)) return why;
    }
    for (const Output& out : outputs) {
        if (out.path.empty()) continue;
        if (auto why = CheckWritable(out.option, out.path)) return why;
    }

    // What the run reads and must leave as it was: the demo, and the record but for the new
    // best times the game itself writes there.
    std::vector<Taken> taken;
    if (!o.playDemo.empty()) {
        taken.push_back({o.playDemo, "the demo being played (--play " + o.playDemo + ")"});
    }
    if (const auto record = BestTimeFileInUse(o)) {
        const std::string what = o.recordFile
                                     ? "the best-time record (--record-file " + *record + ")"
                                     : "the best-time record (" + *record + ")";
        if (o.recordFile && !o.playDemo.empty() && Collides(*record, o.playDemo))
            return "--record-file: " + *record + ": is " + taken.front().what;
        taken.push_back({*record, what});
    }
    // A replay plays with the demo's own record, but the player's own NAJ.CAS in this folder
    // is never written over by an output either.
    if (o.recordFile || !o.playDemo.empty()) {
        taken.push_back({kRecordFileName, "the player's best-time record (NAJ.CAS)"});
    }
    for (const Output& out : outputs) {
        if (out.path.empty()) continue;
        for (const Taken& t : taken) {
            if (Collides(out.path, t.path))
                return std::string(out.option) + ": " + out.path + ": is " + t.what;
        }
        taken.push_back(
            {out.path, "also written by " + std::string(out.option) + " (" + out.path + ")"});
    }
    if (!o.shotsDir.empty()) {
        for (const Taken& t : taken) {
            if (const auto shot = ShotOver(o.shotsDir, t.path))
                return "--shots: " + *shot + ": is " + t.what;
        }
    }
    return std::nullopt;
}

std::optional<std::string> MakeShotsDir(const std::string& dir) {
    auto failed = [&](int error) {
        return "--shots: " + dir + ": create folder failed: " + std::strerror(error);
    };
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::nullopt;
        return failed(EEXIST);
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!ec || fs::is_directory(dir)) return std::nullopt;
    return failed(ec.value());
}

}  // namespace naj
