/*
 * Sorts an output's name by what stat says of it, then writes either straight into an open stream
 * or into a temporary that a rename puts in the target's place. The constructor settles which, and
 * an empty temp_ carries that choice on to Commit and GiveUp. Write and WriteAt share one stdio
 * stream and hand errors to Fail, which cleans up before it reports. A temporary becomes the
 * target only through Commit; without it the destructor removes it.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/error.h"

namespace naj {

namespace {

namespace fs = std::filesystem;

// The memory devices of the system (null, zero, full, random): writing to them changes nothing.
constexpr unsigned kMemoryDevices = 1;

// Device and inode together identify a file, so a match holds whatever path it was reached by. A
// closed descriptor makes fstat fail and matches nothing.
bool SameAsDescriptor(const struct stat& st, int fd) {
    struct stat other {};
    return ::fstat(fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

// Where a symbolic link leads, as far as the links go (the last one may lead nowhere yet).
std::string Followed(const std::string& path) {
    std::error_code ec;
    // A rename would replace the link itself, so the link has to be resolved before the
    // temporary's folder and the final name are taken from the path.
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path target = fs::weakly_canonical(path, ec);
    return ec ? path : target.string();
}

}  // namespace

// nullopt means the name can be used; only then is `target` written, and it may be null. A name
// that stat cannot reach counts as kFile, and creating the temporary then brings out the reason.
std::optional<std::string> CheckOutputTarget(const std::string& path, OutputTarget* target) {
    OutputTarget kind = OutputTarget::kFile;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        // Tested before the file's type: standard output redirected into a regular file must count
        // as a stream, or it would be replaced under the shell's open descriptor.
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
    : path_(Followed(path)), label_(std::move(label)), operation_(std::move(operation)) {
    if (auto why = CheckOutputTarget(path_, &target_)) {
        FileFailure(kFileFailure, label_, operation_, *why);
    }
    struct stat st {};
    // kStream covers both the program's own streams and named pipes, which are opened differently,
    // so the descriptors are compared again here.
    const bool standard = ::stat(path_.c_str(), &st) == 0 && (SameAsDescriptor(st, STDOUT_FILENO) ||
                                                              SameAsDescriptor(st, STDERR_FILENO));
    if (standard) {
        // The stream the program already has, where it stands: never truncated, never replaced.
        const bool out = SameAsDescriptor(st, STDOUT_FILENO);
        // Text still buffered in stdout has to go first, or it would land after what this second
        // stream writes. The duplicate lets Commit or GiveUp close its stream while the program's
        // own descriptor stays open.
        if (out) std::fflush(stdout);
        const int fd = ::dup(out ? STDOUT_FILENO : STDERR_FILENO);
        stream_ = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
        if (!stream_) Fail(errno);
        return;
    }
    if (target_ != OutputTarget::kFile) {
        // A pipe or a sink: written as it is.
        stream_ = std::fopen(path_.c_str(), "w");
        if (!stream_) Fail(errno);
        return;
    }
    // A name of our own beside the target: made here, so no other file can be it.
    const fs::path target(path_);
    // A rename cannot cross file systems, so the temporary shares the target's folder: "out/t.wav"
    // gives "out/.t.wav.najcas-XXXXXX", whose last six letters mkstemp fills in.
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    std::string name = folder + "/." + target.filename().string() + ".najcas-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) Fail(errno);
    temp_ = name;
    // The file gets the mode a new file would, or the old one's.
    struct stat old {};
    mode_t mode = 0666;
    if (::stat(path_.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // mkstemp creates the file for its owner alone, hence the fchmod below. The mask can only
        // be read by setting it, so it is put back at once; a mask of 022 turns 0666 into 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd, mode);
    stream_ = ::fdopen(fd, "w");
    if (!stream_) {
        // Saved first because close may change errno. The descriptor is closed by hand, since
        // GiveUp closes only stream_, which is null here.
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
    // Cleared so that a failure which sets no errno shows up as 0, which Fail turns into EIO, and
    // not as some older error.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) Fail(errno);
}

void OutputFile::WriteAt(long offset, std::string_view bytes) {
    errno = 0;
    if (std::fseek(stream_, offset, SEEK_SET) != 0) Fail(errno);
    Write(bytes);
    // Back to the end, so that the next Write appends and does not overwrite what follows the
    // patched bytes.
    if (std::fseek(stream_, 0, SEEK_END) != 0) Fail(errno);
}

void OutputFile::Commit(bool sync) {
    if (!stream_) return;
    errno = 0;
    if (std::fflush(stream_) != 0) Fail(errno);
    // Only a temporary is synced: fsync on a pipe fails with EINVAL, which would make a good
    // output look like a failed one.
    if (sync && !temp_.empty() && ::fsync(::fileno(stream_)) != 0) Fail(errno);
    std::FILE* f = stream_;
    // Even a failing fclose ends the stream, so the pointer is dropped beforehand and neither
    // GiveUp nor the destructor can close it twice.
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
    // The rename swaps the name in one step: whoever opens the path finds the old file or the
    // whole new one, never a part.
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        FileFailure(kFileFailure, label_, operation_, std::strerror(error));
    }
    temp_.clear();
}

// Leaves both members empty, so it does nothing when called again or after a Commit.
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
