#include "runtime/record_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/error.h"
#include "base/read_file.h"

namespace naj {
namespace {

[[noreturn]] void WriteFailure(const std::string& path, const char* operation, int error) {
    FileFailure(WriteFailureCode(error), path, operation, std::strerror(error));
}

// A file opened with less access than an operation needs: the descriptor only says "Bad file
// descriptor", so ask the system again why that access is refused.
std::string DeniedAccess(const std::string& path, int access) {
    const char* opened = access == O_WRONLY ? "opened for reading only" : "opened for writing only";
    const int fd = ::open(path.c_str(), access | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return std::string("the file was ") + opened;
    }
    return std::string(std::strerror(errno)) + " (the file was " + opened + ")";
}

int64_t SteadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PosixRecordStore::~PosixRecordStore() {
    // A run that ends with the file open (a failure) leaves no temporary behind.
    if (!temp_.empty()) ::unlink(temp_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

PosixRecordStore::Lock PosixRecordStore::TakeLock(int fd, int64_t waitStart, bool& waited) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::kTaken;
        if (errno == EINTR) continue;
        // A file system that keeps no locks (ENOLCK, EINVAL, EOPNOTSUPP) is used without one.
        if (errno != EWOULDBLOCK) return Lock::kNone;
        if (!wait_) {
            int locked;
            do {
                locked = ::flock(fd, LOCK_EX);
            } while (locked != 0 && errno == EINTR);
            return locked == 0 ? Lock::kTaken : Lock::kNone;
        }
        waited = true;
        if (!wait_->Waiting(SteadyNanos() - waitStart)) return Lock::kGivenUp;
    }
}

bool PosixRecordStore::OpenTemporary(const std::string& path) {
    // A link to a file not there yet: its target is made, as the link says, and no temporary
    // may take the link's place.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0) return false;
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string name = folder + "." + base + ".najcas-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) FileFailure(kFileFailure, path, "open", std::strerror(errno));
    // The mode a file made by open(2) would have had.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0644 & ~mask);
    // Held from the moment it has its name: nobody else knows the temporary before.
    ::flock(fd, LOCK_EX | LOCK_NB);
    fd_ = fd;
    path_ = path;
    temp_ = std::move(name);
    created_ = true;
    held_ = true;
    return true;
}

void PosixRecordStore::Publish() {
    if (temp_.empty()) return;
    const std::string temp = std::exchange(temp_, {});
#ifdef RENAME_NOREPLACE
    int named = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
#else
    errno = ENOSYS;  // a system without it (the browser's)
    int named = -1;
#endif
    if (named != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        // A file system that cannot rename without replacing: a second link does the same.
        named = ::link(temp.c_str(), path_.c_str());
        if (named == 0) {
            ::unlink(temp.c_str());
        } else if (errno != EEXIST) {
            // Nor links (FAT): renamed where the name is still free, as near to whole as it gets.
            struct stat there {};
            named = ::lstat(path_.c_str(), &there) == 0 ? (errno = EEXIST, -1)
                                                        : ::rename(temp.c_str(), path_.c_str());
        }
    }
    if (named == 0) {
        // The name itself on the disk, as the bytes are.
        const std::string folder =
            path_.rfind('/') == std::string::npos ? "." : path_.substr(0, path_.rfind('/') + 1);
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return;
    }
    const int error = errno;
    ::unlink(temp.c_str());
    // Another copy made the file meanwhile: its file stands, and what this copy wrote went into
    // no file of that name.
    if (error == EEXIST) {
        held_ = false;
        return;
    }
    WriteFailure(path_, "create", error);
}

void PosixRecordStore::Open(const std::string& path) {
    // Waiting for the lock, the file may have been taken away (another copy's creation that
    // found no room) or replaced: then it is opened again, up to kAttempts times.
    constexpr int kAttempts = 100;
    const int64_t waitStart = SteadyNanos();
    bool waited = false;
    for (int attempt = 1;; ++attempt) {
        bool created = false;
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        const int readWriteError = errno;
        if (fd < 0 && readWriteError == ENOENT) {
            if (OpenTemporary(path)) {
                if (waited) wait_->WaitOver(true);
                return;
            }
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            created = fd >= 0;
            // Made by another copy meanwhile, or a link to a file not there yet.
            if (fd < 0 && errno == EEXIST)
                fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) FileFailure(kFileFailure, path, "open", std::strerror(errno));
        }
        if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) FileFailure(kFileFailure, path, "open", std::strerror(readWriteError));
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            const int error = errno;
            ::close(fd);
            FileFailure(kFileFailure, path, "open", std::strerror(error));
        }
        if (S_ISDIR(info.st_mode)) {
            ::close(fd);
            FileFailure(kFileFailure, path, "open", std::strerror(EISDIR));
        }
        const Lock lock = TakeLock(fd, waitStart, waited);
        // Given up: the file as it stands, this copy's writes left undone. With the lock, the
        // path must still name the file that was locked.
        struct stat now {};
        const bool same =
            lock != Lock::kTaken || (::stat(path.c_str(), &now) == 0 && now.st_dev == info.st_dev &&
                                     now.st_ino == info.st_ino);
        if (same) {
            fd_ = fd;
            path_ = path;
            created_ = created;
            held_ = lock != Lock::kGivenUp;
            if (waited) wait_->WaitOver(held_);
            return;
        }
        ::close(fd);
        if (attempt == kAttempts) {
            if (waited) wait_->WaitOver(false);
            FileFailure(kFileFailure, path, "open",
                        "the file was replaced each time it was waited for");
        }
    }
}

void PosixRecordStore::DiscardCreated() {
    if (!created_) return;
    created_ = false;
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
        return;
    }
    // Only while the path still names this file: the lock keeps other copies from it.
    struct stat mine {};
    struct stat now {};
    if (::fstat(fd_, &mine) == 0 && ::stat(path_.c_str(), &now) == 0 && mine.st_dev == now.st_dev &&
        mine.st_ino == now.st_ino) {
        ::unlink(path_.c_str());
    }
}

int64_t PosixRecordStore::Size() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) FileFailure(kFileFailure, path_, "stat", std::strerror(errno));
    return info.st_size;
}

size_t PosixRecordStore::Read(int64_t offset, unsigned char* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, out + done, n - done,
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            if (error == EBADF && (::fcntl(fd_, F_GETFL) & O_ACCMODE) == O_WRONLY) {
                FileFailure(kFileFailure, path_, "read", DeniedAccess(path_, O_RDONLY));
            }
            FileFailure(kFileFailure, path_, "read", std::strerror(error));
        }
        if (got == 0) break;  // the file ends here
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t PosixRecordStore::Write(int64_t offset, const unsigned char* data, size_t n) {
    ssize_t written;
    do {
        written = ::pwrite(fd_, data, n, static_cast<off_t>(offset));
    } while (written < 0 && errno == EINTR);
    // A file made by this open that cannot take its first bytes is not left behind empty.
    if (written < 0 || static_cast<size_t>(written) < n) {
        const int error = errno;
        DiscardCreated();
        errno = error;
    }
    if (written < 0) {
        const int error = errno;
        if (error == EBADF && (::fcntl(fd_, F_GETFL) & O_ACCMODE) == O_RDONLY) {
            FileFailure(kFileFailure, path_, "write", DeniedAccess(path_, O_WRONLY));
        }
        WriteFailure(path_, "write", error);
    }
    return static_cast<size_t>(written);
}

void PosixRecordStore::Truncate(int64_t size) {
    [[maybe_unused]] const int r = ::ftruncate(fd_, static_cast<off_t>(size));
}

void PosixRecordStore::Sync() {
    // Devices and pipes that cannot be synced say so with EINVAL or EROFS.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        const int error = errno;
        DiscardCreated();
        WriteFailure(path_, "sync", error);
    }
    // A missing file gets its name once its first bytes are on the disk.
    Publish();
    created_ = false;
}

void PosixRecordStore::Close() {
    if (fd_ < 0) return;
    // A missing file opened and closed with nothing written is there, empty.
    if (!temp_.empty()) {
        ::fsync(fd_);
        try {
            Publish();
        } catch (const PlatformError&) {
            ::close(std::exchange(fd_, -1));
            created_ = false;
            throw;
        }
    }
    const int fd = fd_;
    fd_ = -1;
    created_ = false;
    // Closing lets the next copy of the game take the lock.
    if (::close(fd) != 0) FileFailure(kFileFailure, path_, "close", std::strerror(errno));
}

std::optional<std::string> PosixRecordStore::Contents(const std::string& path) {
    // The game's record file is four bytes; one of a megabyte is no best time a session could
    // start from.
    constexpr size_t kLongestRecordFile = size_t{1} << 20;
    FileRead file = ReadFileUpTo(path, kLongestRecordFile);
    if (file.error != 0 || file.tooLarge) return std::nullopt;
    return std::move(file.text);
}

}  // namespace naj
