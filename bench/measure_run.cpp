// Runs a command and writes what it cost: its CPU time (user and system, every thread), its peak
// resident memory and its wall time, as "cpu_s maxrss_kb wall_s" in OUT.usage; its output goes to
// OUT.out and OUT.err, and its exit status is ours.
//
//   measure_run OUT [--probe] [--stop SECONDS] COMMAND [ARGS...]
//
// --probe puts the CLOCK_MONOTONIC nanoseconds just before exec in NAJCAS_STARTUP_PROBE, for the
// game's start-up figure; --stop sends SIGTERM after SECONDS unless the command has ended.
//
// This is a small program of its own, and not a script, because a process's peak memory counts
// the memory of the process it was forked from until exec: a child of Python or of a shell would
// report their size instead of its own. Built by bench/budgets.sh with only the C library.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long long MonotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int OpenOutput(const char* out, const char* suffix) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s%s", out, suffix);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "measure_run: %s: %s\n", path, std::strerror(errno));
        std::exit(126);
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: measure_run OUT [--probe] [--stop SECONDS] COMMAND [ARGS...]\n");
        return 2;
    }
    const char* out = argv[1];
    bool probe = false;
    double stopAfter = -1;
    int first = 2;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        if (std::strcmp(argv[first], "--probe") == 0) {
            probe = true;
        } else if (std::strcmp(argv[first], "--stop") == 0 && first + 1 < argc) {
            stopAfter = std::atof(argv[++first]);
        } else {
            std::fprintf(stderr, "measure_run: unknown option %s\n", argv[first]);
            return 2;
        }
    }
    if (first >= argc) return 2;
    const int stdoutFd = OpenOutput(out, ".out");
    const int stderrFd = OpenOutput(out, ".err");

    const long long start = MonotonicNanos();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("measure_run: fork");
        return 126;
    }
    if (pid == 0) {
        ::dup2(stdoutFd, STDOUT_FILENO);
        ::dup2(stderrFd, STDERR_FILENO);
        if (probe) {
            char value[32];
            std::snprintf(value, sizeof value, "%lld", MonotonicNanos());
            ::setenv("NAJCAS_STARTUP_PROBE", value, 1);
        }
        ::execvp(argv[first], argv + first);
        std::fprintf(stderr, "measure_run: %s: %s\n", argv[first], std::strerror(errno));
        ::_exit(127);
    }

    int status = 0;
    rusage usage{};
    if (stopAfter >= 0) {
        // Looks every few milliseconds whether it has ended, and stops it when the time is up.
        const long long stopAt = start + static_cast<long long>(stopAfter * 1e9);
        pid_t ended = 0;
        while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0 && MonotonicNanos() < stopAt) {
            const timespec step{0, 5000000};
            nanosleep(&step, nullptr);
        }
        if (ended == 0) {
            ::kill(pid, SIGTERM);
            wait4(pid, &status, 0, &usage);
        }
    } else {
        wait4(pid, &status, 0, &usage);
    }
    const double wall = static_cast<double>(MonotonicNanos() - start) / 1e9;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;

    char path[4096];
    std::snprintf(path, sizeof path, "%s.usage", out);
    std::FILE* f = std::fopen(path, "w");
    if (!f) {
        std::fprintf(stderr, "measure_run: %s: %s\n", path, std::strerror(errno));
        return 126;
    }
    std::fprintf(f, "%.3f %ld %.3f\n", cpu, usage.ru_maxrss, wall);
    std::fclose(f);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
