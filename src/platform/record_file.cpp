#include "platform/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/error.h"

namespace naj {
namespace {

[[noreturn]] void WriteFailure(const std::string& path, const char* operation, int error) {
    FileFailure(IsDiskFull(error) ? kDiskFull : kFileFailure, path, operation,
                std::strerror(error));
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

RecordFile::~RecordFile() {
    if (fd_ >= 0) ::close(fd_);
}

void RecordFile::OpenRecordFile(const std::string& path, int recordLength) {
    if (fd_ >= 0) IllegalCall("OpenRecordFile", path + ": a file is already open");
    if (recordLength < 1) {
        IllegalCall("OpenRecordFile", path + ", record length " + std::to_string(recordLength));
    }
    // The most access the file allows: read and write, else write only, else read only. Only a
    // file that is not there at all is created.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    const int readWriteError = errno;
    if (fd < 0 && readWriteError == ENOENT) {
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
    fd_ = fd;
    path_ = path;
    recordLength_ = recordLength;
    buffer_.assign(static_cast<size_t>(recordLength), 0);
    fields_.clear();
}

void RecordFile::DefineFields(std::initializer_list<int> widths) {
    if (fd_ < 0) IllegalCall("DefineFields", "no file open");
    std::vector<std::pair<int, int>> fields;
    int offset = 0;
    for (const int width : widths) {
        if (width < 0 || width > recordLength_ - offset) {
            IllegalCall("DefineFields", "field of " + std::to_string(width) + " bytes at byte " +
                                            std::to_string(offset) + " of a " +
                                            std::to_string(recordLength_) + "-byte record");
        }
        fields.emplace_back(offset, width);
        offset += width;
    }
    fields_ = std::move(fields);
}

int32_t RecordFile::FileLength() {
    if (fd_ < 0) IllegalCall("FileLength", "no file open");
    struct stat info {};
    if (::fstat(fd_, &info) != 0) FileFailure(kFileFailure, path_, "stat", std::strerror(errno));
    if (info.st_size > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(info.st_size);
}

void RecordFile::ReadRecord(int n) {
    if (fd_ < 0) IllegalCall("ReadRecord", "no file open");
    if (n < 1) IllegalCall("ReadRecord", std::to_string(n));
    const off_t offset = static_cast<off_t>(n - 1) * recordLength_;
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t got = ::pread(fd_, buffer_.data() + done, buffer_.size() - done,
                                    offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            if (error == EBADF && (::fcntl(fd_, F_GETFL) & O_ACCMODE) == O_WRONLY) {
                FileFailure(kFileFailure, path_, "read", DeniedAccess(path_, O_RDONLY));
            }
            FileFailure(kFileFailure, path_, "read", std::strerror(error));
        }
        if (got == 0) break;  // the file ends before the record does
        done += static_cast<size_t>(got);
    }
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(done), buffer_.end(), 0);
}

void RecordFile::WriteRecord(int n) {
    if (fd_ < 0) IllegalCall("WriteRecord", "no file open");
    if (n < 1) IllegalCall("WriteRecord", std::to_string(n));
    const off_t offset = static_cast<off_t>(n - 1) * recordLength_;
    // What the record's place holds now, so that a write cut short can be taken back: a record
    // is on the disk whole or not at all.
    struct stat before {};
    const bool haveBefore = ::fstat(fd_, &before) == 0;
    std::vector<unsigned char> old(buffer_.size());
    ssize_t oldBytes;
    do {
        oldBytes = ::pread(fd_, old.data(), old.size(), offset);
    } while (oldBytes < 0 && errno == EINTR);
    ssize_t written;
    do {
        written = ::pwrite(fd_, buffer_.data(), buffer_.size(), offset);
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        const int error = errno;
        if (error == EBADF && (::fcntl(fd_, F_GETFL) & O_ACCMODE) == O_RDONLY) {
            FileFailure(kFileFailure, path_, "write", DeniedAccess(path_, O_WRONLY));
        }
        WriteFailure(path_, "write", error);
    }
    // Fewer bytes than the record: the rest found no room. The part written goes back to what
    // it was, and a file that grew goes back to its length.
    if (static_cast<size_t>(written) < buffer_.size()) {
        if (oldBytes > 0) {
            const size_t restore =
                std::min(static_cast<size_t>(oldBytes), static_cast<size_t>(written));
            [[maybe_unused]] const ssize_t r = ::pwrite(fd_, old.data(), restore, offset);
        }
        if (haveBefore && before.st_size < offset + written) {
            [[maybe_unused]] const int r = ::ftruncate(fd_, before.st_size);
        }
        ::fsync(fd_);
        FileFailure(kDiskFull, path_, "write", std::strerror(ENOSPC));
    }
    // The record is on the disk before the call returns, so an end of the program right after
    // never loses it. Devices and pipes that cannot be synced say so with EINVAL or EROFS.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        WriteFailure(path_, "sync", errno);
    }
}

void RecordFile::SetField(int field, std::string_view bytes) {
    if (field < 1 || static_cast<size_t>(field) > fields_.size()) {
        IllegalCall("SetField",
                    std::to_string(field) + " of " + std::to_string(fields_.size()) + " fields");
    }
    const auto [offset, width] = fields_[static_cast<size_t>(field - 1)];
    for (int i = 0; i < width; ++i) {
        buffer_[static_cast<size_t>(offset + i)] =
            static_cast<size_t>(i) < bytes.size() ? static_cast<unsigned char>(bytes[i]) : ' ';
    }
}

std::string RecordFile::Field(int field) const {
    if (field < 1 || static_cast<size_t>(field) > fields_.size()) {
        IllegalCall("Field",
                    std::to_string(field) + " of " + std::to_string(fields_.size()) + " fields");
    }
    const auto [offset, width] = fields_[static_cast<size_t>(field - 1)];
    return std::string(reinterpret_cast<const char*>(buffer_.data()) + offset,
                       static_cast<size_t>(width));
}

void RecordFile::CloseRecordFile() {
    buffer_.clear();
    fields_.clear();
    recordLength_ = 0;
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) FileFailure(kFileFailure, path_, "close", std::strerror(errno));
}

std::string EncodeInt16(int value) {
    if (value < -32768 || value > 32767) IllegalCall("EncodeInt16", std::to_string(value));
    const auto bits = static_cast<uint16_t>(value);
    return std::string{static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}

int16_t DecodeInt16(std::string_view bytes) {
    if (bytes.size() < 2) {
        IllegalCall("DecodeInt16", std::to_string(bytes.size()) + "-byte value");
    }
    const auto bits = static_cast<uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                            (static_cast<unsigned char>(bytes[1]) << 8));
    return static_cast<int16_t>(bits);
}

}  // namespace naj
