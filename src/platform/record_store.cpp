#include "platform/record_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/read_file.h"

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

}  // namespace

PosixRecordStore::~PosixRecordStore() {
    if (fd_ >= 0) ::close(fd_);
}

void PosixRecordStore::Open(const std::string& path) {
    // Waiting for the lock, the file may have been taken away (another copy's creation that
    // found no room) or replaced: then it is opened again, up to kAttempts times.
    constexpr int kAttempts = 100;
    for (int attempt = 1;; ++attempt) {
        bool created = false;
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        const int readWriteError = errno;
        if (fd < 0 && readWriteError == ENOENT) {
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
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        // A file system that keeps no locks (ENOLCK, EINVAL, EOPNOTSUPP) is used without one.
        // With the lock, the path must still name the file that was locked.
        struct stat now {};
        const bool same = locked != 0 || (::stat(path.c_str(), &now) == 0 &&
                                          now.st_dev == info.st_dev && now.st_ino == info.st_ino);
        if (same) {
            fd_ = fd;
            path_ = path;
            created_ = created;
            return;
        }
        ::close(fd);
        if (attempt == kAttempts) {
            FileFailure(kFileFailure, path, "open",
                        "the file was replaced each time it was waited for");
        }
    }
}

void PosixRecordStore::DiscardCreated() {
    if (!created_) return;
    created_ = false;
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
    created_ = false;
}

void PosixRecordStore::Close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    created_ = false;
    // Closing lets the next copy of the game take the lock.
    if (::close(fd) != 0) FileFailure(kFileFailure, path_, "close", std::strerror(errno));
}

std::optional<std::string> PosixRecordStore::Contents(const std::string& path) {
    // A record file is four bytes; one of a megabyte is no record a session could start from.
    constexpr size_t kLongestRecordFile = size_t{1} << 20;
    FileRead file = ReadFileUpTo(path, kLongestRecordFile);
    if (file.error != 0 || file.tooLarge) return std::nullopt;
    return std::move(file.text);
}

}  // namespace naj
