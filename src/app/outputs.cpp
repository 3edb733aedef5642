#include "app/outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/output_file.h"
#include "runtime/record_file.h"

namespace naj {
namespace {

namespace fs = std::filesystem;

// The path with every link on the way followed, as far as the file system has it: canonical up
// to what exists, the links of the last name followed by hand where they lead nowhere yet.
fs::path Resolved(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(FollowLinks(path), ec), ec);
    return ec ? fs::path(path).lexically_normal() : p;
}

// Where a name puts its file, once its links are followed: the folder (its device and inode,
// which no name, link or mount of it changes) and the last name in it.
struct Place {
    bool folderThere = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    fs::path path;  // where the folder is not there: the whole path as far as it resolves
};

Place PlaceOf(const std::string& path) {
    const fs::path followed(FollowLinks(path));
    Place place;
    place.name = followed.filename().string();
    const std::string folder = followed.has_parent_path() ? followed.parent_path().string() : ".";
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        place.folderThere = true;
        place.device = st.st_dev;
        place.inode = st.st_ino;
    } else {
        place.path = Resolved(path);
    }
    return place;
}

bool SamePlace(const Place& a, const Place& b) {
    if (a.folderThere != b.folderThere) return false;
    if (!a.folderThere) return a.path == b.path;
    return a.device == b.device && a.inode == b.inode && a.name == b.name;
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
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISCHR(st.st_mode)) return std::nullopt;
    if (!exists || st.st_nlink <= 1) {
        // The file's folder is the shots folder by whatever name, link or mount it is reached.
        const Place file = PlaceOf(path);
        if (!IsShotName(file.name)) return std::nullopt;
        struct stat folder {};
        bool inFolder;
        if (file.folderThere) {
            inFolder = ::stat(dir.c_str(), &folder) == 0 && folder.st_dev == file.device &&
                       folder.st_ino == file.inode;
        } else {
            fs::path shots = Resolved(dir);
            if (shots.filename().empty()) shots = shots.parent_path();  // "shots/"
            inFolder = file.path.parent_path() == shots;
        }
        if (inFolder) return (fs::path(dir) / file.name).string();
        return std::nullopt;
    }
    // A file with other names may have one in the folder.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Resolved(dir), ec)) {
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
    // A loop of links is no name of a file.
    if (errno == ELOOP) return refuse(std::strerror(errno));
    // A link that leads nowhere yet: its file is made where it leads.
    const fs::path parent = fs::path(FollowLinks(path)).parent_path();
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
    return SamePlace(PlaceOf(a), PlaceOf(b));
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

    // What the run reads and must leave as it was: the demo, and the record file but for the new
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
    // A replay plays with the demo's own record file, but the player's own NAJ.CAS in this folder
    // is never written over by an output either.
    if (o.recordFile || !o.playDemo.empty() || !o.watchId.empty()) {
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

std::FILE* SummaryStream(const Options& o) {
    bool out = false, err = false;
    for (const std::string* path : {&o.trace, &o.audioOut, &o.recordDemo, &o.tickLog}) {
        if (path->empty() || IsSink(*path)) continue;
        const std::optional<int> standard = StandardStreamOf(*path);
        out = out || standard == STDOUT_FILENO;
        err = err || standard == STDERR_FILENO;
    }
    if (!out) return stdout;
    return err ? nullptr : stderr;
}

std::optional<std::string> CheckOutput(const std::string& option, const std::string& path,
                                       const std::vector<ReadByRun>& reads) {
    if (auto why = CheckWritable(option, path)) return why;
    for (const ReadByRun& read : reads) {
        if (Collides(path, read.path)) return option + ": " + path + ": is " + read.what;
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
