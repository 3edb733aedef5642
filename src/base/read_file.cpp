#include "base/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/quit_signals.h"

namespace naj {

FileRead ReadFileUpTo(const std::string& path, size_t limit) {
    FileRead r;
    // A FIFO waits for its writer as long as it takes, as any program reading one does; a quit
    // signal ends the wait (SignalledWhileWaiting), and a read that waits for more.
    int fd;
    while ((fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
        ThrowIfSignalled();
    }
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uint64_t>(info.st_size) > limit) {
        ::close(fd);
        r.tooLarge = true;
        r.size = static_cast<uint64_t>(info.st_size);
        return r;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            if (QuitSignals::Received()) {
                ::close(fd);
                ThrowIfSignalled();
            }
            continue;
        }
        if (got < 0) {
            r.error = errno;
            r.text.clear();
            break;
        }
        if (got == 0) break;
        r.text.append(chunk, static_cast<size_t>(got));
        // No further than the bound, even where the file grows as it is read.
        if (r.text.size() > limit) {
            r.tooLarge = true;
            r.text.clear();
            break;
        }
    }
    ::close(fd);
    return r;
}

}  // namespace naj
