#include "base/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "base/error.h"
#include "base/quit_signals.h"
#include "base/standard_streams.h"

namespace naj {

namespace {

namespace fs = std::filesystem;

// The memory devices of the system (null, zero, full, random): writing to them changes nothing.
constexpr unsigned kMemoryDevices = 1;

// The links Linux follows in one path (its MAXSYMLINKS) before it calls the path a loop (ELOOP).
constexpr int kMostLinksFollowed = 40;

// What a temporary's name holds after the target's: ".najcas-", the process id, '-', and the six
// characters mkstemp chooses.
constexpr std::string_view kTempMark = ".najcas-";
constexpr size_t kTempRandom = 6;

bool SameAsDescriptor(const struct stat& st, int fd) {
    struct stat other {};
    return ::fstat(fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

std::string FolderOf(const std::string& path) {
    const fs::path p(path);
    return p.has_parent_path() ? p.parent_path().string() : ".";
}

// The process id in `name` when it is a temporary's name (.NAME.najcas-PID-XXXXXX); 0 if not.
pid_t TemporaryOwner(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return 0;
    const size_t mark = name.rfind(kTempMark);
    if (mark == std::string::npos || mark < 2) return 0;
    const size_t digits = mark + kTempMark.size();
    const size_t dash = name.find('-', digits);
    if (dash == std::string::npos || dash == digits || dash - digits > 9) return 0;
    if (name.size() != dash + 1 + kTempRandom) return 0;
    pid_t pid = 0;
    for (size_t i = digits; i < dash; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    for (size_t i = dash + 1; i < name.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return 0;
    }
    return pid;
}

// A temporary left by a run that was killed: its process is gone, and nobody holds its lock (a
// process of that number elsewhere, in another container sharing the folder, would).
bool Orphaned(int folder, const std::string& name, pid_t pid) {
    if (pid == ::getpid()) return false;
    if (::kill(pid, 0) == 0 || errno != ESRCH) return false;
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(st.st_mode)) return false;
    if (::geteuid() != 0 && st.st_uid != ::geteuid()) return false;
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    ::close(fd);
    return free;
}

// Removes the orphaned temporaries of `folder`, once a run for each folder.
void RemoveOrphans(const std::string& folder) {
    static std::set<std::pair<dev_t, ino_t>> swept;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !swept.insert({st.st_dev, st.st_ino}).second) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t pid = TemporaryOwner(name);
        if (pid > 0 && Orphaned(fd, name, pid)) ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(dir);
}

// Opens a FIFO or a device for writing. A FIFO waits for its reader as long as it takes, as any
// program writing to one does; a quit signal ends the wait (SignalledWhileWaiting).
int OpenStream(const std::string& path) {
    for (;;) {
        ThrowIfSignalled();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

}  // namespace

std::string FollowLinks(const std::string& path) {
    std::string p = path;
    // As many links as the system follows; a longer chain is a loop, which opening refuses.
    for (int hops = 0; hops < kMostLinksFollowed; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) break;
        std::error_code ec;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target.string() : (fs::path(FolderOf(p)) / target).string();
    }
    return p;
}

std::optional<int> StandardStreamOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    if (SameAsDescriptor(st, STDOUT_FILENO)) return STDOUT_FILENO;
    if (SameAsDescriptor(st, STDERR_FILENO)) return STDERR_FILENO;
    return std::nullopt;
}

bool IsSink(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
           major(st.st_rdev) == kMemoryDevices;
}

std::optional<std::string> CheckOutputTarget(const std::string& path, OutputTarget* target) {
    OutputTarget kind = OutputTarget::kFile;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A name not there yet is made; one the system cannot reach (a loop of links, a file
        // where a folder should be) is no output's.
        if (errno != ENOENT) return std::strerror(errno);
    } else {
        if (SameAsDescriptor(st, STDOUT_FILENO) || SameAsDescriptor(st, STDERR_FILENO) ||
            S_ISFIFO(st.st_mode)) {
            kind = OutputTarget::kStream;
        } else if (S_ISCHR(st.st_mode) && major(st.st_rdev) == kMemoryDevices) {
            kind = OutputTarget::kSink;
        } else if (S_ISDIR(st.st_mode)) {
            return std::strerror(EISDIR);
        } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
            return "is a device, not a regular file";
        } else if (S_ISSOCK(st.st_mode)) {
            return "is a socket, not a regular file";
        } else if (!S_ISREG(st.st_mode)) {
            return "is not a regular file";
        }
    }
    if (target) *target = kind;
    return std::nullopt;
}

OutputFile::OutputFile(std::string path, std::string label, std::string operation)
    : label_(std::move(label)), operation_(std::move(operation)) {
    // The stream the program already has, by the name given, before any link is followed: the
    // file it leads to may be gone (a redirection to a file since removed).
    if (const std::optional<int> standard = StandardStreamOf(path)) {
        path_ = path;
        target_ = OutputTarget::kStream;
        StartStandard(*standard);
        return;
    }
    path_ = FollowLinks(path);
    if (auto why = CheckOutputTarget(path_, &target_)) {
        FileFailure(kFileFailure, label_, operation_, *why);
    }
    if (target_ == OutputTarget::kFile) {
        StartFile();
    } else {
        StartStream();
    }
}

void OutputFile::StartStandard(int fd) {
    // Written where it stands: never truncated, never replaced. One closed when the program
    // started takes nothing.
    if (StandardStreamClosed(fd)) Fail(EBADF);
    if (fd == STDOUT_FILENO) std::fflush(stdout);
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    stream_ = copy >= 0 ? ::fdopen(copy, "w") : nullptr;
    if (!stream_) {
        const int error = errno;
        if (copy >= 0) ::close(copy);
        Fail(error);
    }
}

void OutputFile::StartStream() {
    // A pipe or a sink: written as it is.
    const int fd = OpenStream(path_);
    if (fd < 0) Fail(errno);
    // Still what it was when it was checked: a name that became a file meanwhile is not
    // written over.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        ::close(fd);
        FileFailure(kFileFailure, label_, operation_, "is not a pipe or a device any more");
    }
    stream_ = ::fdopen(fd, "w");
    if (!stream_) {
        const int error = errno;
        ::close(fd);
        Fail(error);
    }
}

void OutputFile::StartFile() {
    // A name of our own beside the target: made here, so no other file can be it.
    const std::string folder = FolderOf(path_);
    RemoveOrphans(folder);
    std::string name = folder + "/." + fs::path(path_).filename().string() +
                       std::string(kTempMark) + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) Fail(errno);
    temp_ = name;
    // Locked while it is written, so that a later run knows it is not left over (where the file
    // system has no locks, the process id alone says so).
    ::flock(fd, LOCK_EX | LOCK_NB);
    // The file gets the mode a new file would, or the old one's with its owner and group where
    // the process may give them (root may; a user may give a group of its own).
    struct stat old {};
    mode_t mode = 0666;
    if (::stat(path_.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
        [[maybe_unused]] const bool owned = ::fchown(fd, old.st_uid, old.st_gid) == 0 ||
                                            ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd, mode);
    stream_ = ::fdopen(fd, "w");
    if (!stream_) {
        const int error = errno;
        ::close(fd);
        Fail(error);
    }
}

OutputFile::~OutputFile() {
    GiveUp();
}

void OutputFile::Fail(int error) {
    if (error == 0) error = EIO;
    GiveUp();
    FileFailure(WriteFailureCode(error), label_, operation_, std::strerror(error));
}

void OutputFile::Write(std::string_view bytes) {
    if (!stream_) return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) Fail(errno);
}

void OutputFile::WriteAt(long offset, std::string_view bytes) {
    if (!stream_) return;
    errno = 0;
    if (std::fseek(stream_, offset, SEEK_SET) != 0) Fail(errno);
    Write(bytes);
    if (std::fseek(stream_, 0, SEEK_END) != 0) Fail(errno);
}

void OutputFile::Commit(bool sync) {
    if (!stream_) return;
    errno = 0;
    if (std::fflush(stream_) != 0) Fail(errno);
    if (sync && !temp_.empty() && ::fsync(::fileno(stream_)) != 0) Fail(errno);
    std::FILE* f = stream_;
    stream_ = nullptr;
    errno = 0;
    if (std::fclose(f) != 0) {
        const int error = errno;
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        FileFailure(WriteFailureCode(error != 0 ? error : EIO), label_, operation_,
                    std::strerror(error != 0 ? error : EIO));
    }
    if (temp_.empty()) return;
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        FileFailure(kFileFailure, label_, operation_, std::strerror(error));
    }
    temp_.clear();
}

void OutputFile::GiveUp() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

void WriteWholeFile(const std::string& path, std::string_view text, const std::string& label,
                    const std::string& operation) {
    OutputFile out(path, label, operation);
    out.Write(text);
    out.Commit(true);
}

}  // namespace naj
