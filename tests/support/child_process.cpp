#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace naj::testing {
namespace {

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

struct MemoryReading {
    long highWaterKb = 0;  // VmHWM
    long anonKb = 0;       // RssAnon
};

// The high-water mark of the process's resident set and its anonymous part now, in KiB; zeros
// once it has no memory left.
MemoryReading ReadMemory(pid_t pid) {
    MemoryReading m;
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return m;
    char text[4096];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return m;
    text[n] = '\0';
    if (const char* line = std::strstr(text, "VmHWM:"))
        m.highWaterKb = std::strtol(line + 6, nullptr, 10);
    if (const char* line = std::strstr(text, "RssAnon:"))
        m.anonKb = std::strtol(line + 8, nullptr, 10);
    return m;
}

// Hands each whole line in `pending` to `onLine` and keeps the unfinished rest.
void TakeLines(std::string& pending, const std::function<void(std::string_view)>& onLine) {
    size_t start = 0;
    for (;;) {
        const size_t eol = pending.find('\n', start);
        if (eol == std::string::npos) break;
        if (onLine) onLine(std::string_view(pending).substr(start, eol - start));
        start = eol + 1;
    }
    pending.erase(0, start);
}

// Reads one chunk of what is there; false at the end of the stream, or when a non-blocking
// descriptor has nothing more for now.
bool ReadSome(int fd, std::string& into) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            into.append(chunk, static_cast<size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

}  // namespace

bool BecomeNobody(std::string& why) {
    if (::geteuid() != 0) return true;  // not root: permission bits already hold
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
        why = std::string("cannot become the user nobody: ") + std::strerror(errno);
        return false;
    }
    return true;
}

std::function<bool(std::string&)> LimitFileSize(long bytes) {
    return [bytes](std::string& why) {
        // The signal as a shell leaves it (prlimit, ulimit -f): the program itself must keep it
        // from ending the run, so that the write fails with EFBIG.
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            why = std::string("cannot limit file sizes: ") + std::strerror(errno);
            return false;
        }
        return true;
    };
}

ChildResult RunChild(const std::vector<std::string>& args, const std::string& dir,
                     const ChildOptions& options) {
    int outPipe[2], errPipe[2], execPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 ||
        ::pipe2(execPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    int fifoFd = -1;
    if (!options.fifo.empty()) {
        ::unlink(options.fifo.c_str());
        if (::mkfifo(options.fifo.c_str(), 0666) != 0) {
            throw std::runtime_error(options.fifo + ": mkfifo: " + std::strerror(errno));
        }
        // Opened for reading and writing, the FIFO never waits for the child to open it and
        // never reads as ended before it has; the child's end is known from its exit.
        fifoFd = ::open(options.fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fifoFd < 0) throw std::runtime_error(options.fifo + ": " + std::strerror(errno));
    }
    std::vector<std::string> all = {NAJCAS_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        std::string why;
        if (::chdir(dir.c_str()) != 0) {
            why = dir + ": " + std::strerror(errno);
        } else if (!options.prepare || options.prepare(why)) {
            ::execv(NAJCAS_BINARY, argv.data());
            why = std::string("exec " NAJCAS_BINARY ": ") + std::strerror(errno);
        }
        WriteAll(2, "preparing the child: " + why + "\n");
        ::_exit(kPreparationFailed);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::close(execPipe[1]);
    // The exec closes the child's end of this pipe: from then on its memory is the program's.
    char ignored;
    while (::read(execPipe[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    ::close(execPipe[0]);

    ChildResult r;
    using Clock = std::chrono::steady_clock;
    auto sampled = Clock::now();
    const auto sample = [&r, pid] {
        const MemoryReading m = ReadMemory(pid);
        r.peakKb = std::max(r.peakKb, m.highWaterKb);
        r.peakAnonKb = std::max(r.peakAnonKb, m.anonKb);
    };
    sample();
    std::string lines;
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        pollfd fds[3] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                         {errOpen ? errPipe[0] : -1, POLLIN, 0},
                         {fifoFd, POLLIN, 0}};
        const int ready = ::poll(fds, 3, 5);
        if (Clock::now() - sampled >= std::chrono::milliseconds(5)) {
            sample();
            sampled = Clock::now();
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents && !ReadSome(outPipe[0], r.out)) outOpen = false;
        if (fds[1].revents && !ReadSome(errPipe[0], r.err)) errOpen = false;
        if (fds[2].revents & POLLIN) {
            ReadSome(fifoFd, lines);
            TakeLines(lines, options.onLine);
        }
    }
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (fifoFd >= 0) {
        while (ReadSome(fifoFd, lines)) TakeLines(lines, options.onLine);
        if (!lines.empty() && options.onLine) options.onLine(lines);  // a last unfinished line
        ::close(fifoFd);
        ::unlink(options.fifo.c_str());
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
}

}  // namespace naj::testing
