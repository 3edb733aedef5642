#include "base/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace naj {

namespace {

bool gClosed[3] = {false, false, false};
int gOutError = 0;  // the errno of the first failed write to standard output

bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

void GuardStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (IsOpen(fd)) continue;
        // The read end of a pipe of its own: a write to it fails with EBADF, as on a closed
        // descriptor, and its name (/dev/stdout) is no other file's.
        int ends[2];
        if (::pipe(ends) != 0) return;
        const int keep = fd == 0 ? ends[1] : ends[0];
        const int drop = fd == 0 ? ends[0] : ends[1];
        if (keep != fd) {
            ::dup2(keep, fd);
            ::close(keep);
        }
        if (drop != fd) ::close(drop);
        gClosed[fd] = true;
    }
}

bool StandardStreamClosed(int fd) {
    return fd >= 0 && fd <= 2 && gClosed[fd];
}

void PutStandard(std::FILE* stream, std::string_view text) {
    errno = 0;
    const bool failed = std::fwrite(text.data(), 1, text.size(), stream) != text.size();
    if (failed && stream == stdout && gOutError == 0) gOutError = errno != 0 ? errno : EIO;
}

void ReportLine(std::string_view line) {
    std::fprintf(stderr, "%s%.*s\n", kReportPrefix, static_cast<int>(line.size()), line.data());
}

std::optional<PlatformError> StandardOutputFailure() {
    errno = 0;
    if (std::fflush(stdout) != 0 && gOutError == 0) gOutError = errno != 0 ? errno : EIO;
    if (!std::ferror(stdout)) return std::nullopt;
    const int error = gOutError != 0 ? gOutError : EIO;
    const int code = WriteFailureCode(error);
    return PlatformError(code,
                         FileFailureReport(code, "standard output", "write", std::strerror(error)));
}

}  // namespace naj
