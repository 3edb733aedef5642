/*
 * Gathers a run's keys, clock events, break and end into one demo, in the order they are reported,
 * and writes it out as text on request. The text goes to a temporary file beside the target, which
 * is renamed over it last, so a failure before that leaves the previous file as it was.
 */
#include "platform/live/session_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace naj {

SessionRecorder::SessionRecorder(int64_t startNanosSinceMidnight,
                                 std::optional<std::string> recordAtStart) {
    demo_.startNanosSinceMidnight = startNanosSinceMidnight;
    demo_.record = std::move(recordAtStart);
    demo_.keys.reserve(4096);
    demo_.clock.reserve(256);
}

void SessionRecorder::KeyEntered(int64_t tick, std::string_view code) {
    demo_.keys.push_back(DemoKey{tick, std::string(code), 0});
}

void SessionRecorder::PassedLate(int64_t tick, int64_t call) {
    demo_.clock.push_back(DemoClock{DemoClock::Kind::Late, tick, call, 0});
}

void SessionRecorder::WaitedLonger(int64_t tick, int64_t call) {
    demo_.clock.push_back(DemoClock{DemoClock::Kind::Wait, tick, call, 0});
}

void SessionRecorder::BreakNoticed(int64_t tick) {
    demo_.breakTick = tick;
}

void SessionRecorder::Ended(int64_t tick) {
    demo_.endTick = tick;
}

void SessionRecorder::Write(const std::string& path) const {
    WriteFileAtomically(path, FormatDemo(demo_), "write demo");
}

void WriteFileAtomically(const std::string& path, std::string_view text, std::string_view what) {
    const std::string temp = path + ".tmp";
    // Takes the error by value because unlink may change errno; FileFailure does not return, so
    // neither does this.
    auto fail = [&](int error, bool removeTemp) {
        if (removeTemp) ::unlink(temp.c_str());
        FileFailure(WriteFailureCode(error), path, what, std::strerror(error));
    };
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(errno, false);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A signal interrupted the write before any byte was stored; the same part is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that stores nothing sets no errno, so it is reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            fail(error, true);
        }
        done += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail(error, true);
    }
    if (::close(fd) != 0) fail(errno, true);
    if (::rename(temp.c_str(), path.c_str()) != 0) fail(errno, true);
}

}  // namespace naj
