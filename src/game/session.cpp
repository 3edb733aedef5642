/*
 * Carries a parsed set of options from loading the demo to the exit status. RunSession is the
 * outer catch that turns exceptions into a report and a status; Run does the work in a fixed
 * order: refusals first, then the record, the back end, the observers, the game, and last the
 * files written from what the observers hold. The first non-zero status is kept through the
 * closing steps, so a later failure is reported but does not hide what ended the run. The setup
 * holds bare pointers to the demo, the recorder and the tick log, which are locals of Run and must
 * outlive RunGame.
 */
#include "game/session.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/run_game.h"
#include "game/trace.h"
#include "platform/backends.h"
#include "platform/error.h"
#include "platform/headless/headless_backend.h"
#include "platform/live/session_recorder.h"
#include "platform/live/tick_logger.h"
#include "platform/outputs.h"
#include "platform/user_folders.h"

namespace naj {

namespace {

void Report(const std::string& message) {
    std::fprintf(stderr, "najcas: %s\n", message.c_str());
}

// A refusal found after the options were read, before anything is written: status 2.
struct UsageError {
    // Not derived from std::exception, so a handler for that type does not see it; RunSession
    // needs the separate catch.
    std::string message;
};

// A scratch directory holding the record that a replay plays with, so that replaying never
// touches the player's best time. Removed when the run ends.
class ScratchRecord {
  public:
    explicit ScratchRecord(const std::optional<std::string>& bytes) {
        // mkdtemp replaces the six X in place, so the template has to be a writable string and is
        // copied to dir_ only once the call has succeeded.
        std::string dirTemplate =
            (std::filesystem::temp_directory_path() / "najcas-XXXXXX").string();
        if (!mkdtemp(dirTemplate.data()))
            throw PlatformError(kFileFailure, "scratch record: create directory failed: " +
                                                  std::string(std::strerror(errno)));
        dir_ = dirTemplate;
        path_ = dir_ + "/NAJ.CAS";
        // No value leaves the file missing, while an empty string makes a file of zero bytes: the
        // game can start from either, and the two are not the same.
        if (bytes) {
            std::ofstream out(path_, std::ios::binary);
            out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
            if (!out) throw PlatformError(kFileFailure, path_ + ": write failed");
        }
    }
    ~ScratchRecord() {
        // The error_code form is used because a destructor that lets an exception out would end
        // the program.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // A copy would remove the same directory a second time, or while the other object still uses
    // it.
    ScratchRecord(const ScratchRecord&) = delete;
    ScratchRecord& operator=(const ScratchRecord&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string dir_;
    std::string path_;
};

// Gives nothing when the file cannot be opened, and an empty string when it exists but holds no
// bytes; callers can tell the two apart.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::FILE* OpenOutput(const std::string& path, const char* option) {
    // An empty path means the option was not given; the null that results stands for "no trace"
    // from here on.
    if (path.empty()) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw UsageError{std::string(option) + ": " + path + ": " + std::strerror(errno)};
    return f;
}

// Closes the trace; a write that failed during the run or now is reported with its status.
int CloseTrace(std::FILE* trace, const std::string& path, int writeError) {
    // fclose may fail without setting errno, so a stale value is cleared first and EIO stands in
    // for a missing one. The stream is closed in any case, but an error from the run itself takes
    // precedence over one from closing.
    errno = 0;
    if (std::fclose(trace) != 0 && writeError == 0) writeError = errno != 0 ? errno : EIO;
    if (writeError == 0) return 0;
    const int code = WriteFailureCode(writeError);
    Report(FileFailureReport(code, "--trace: " + path, "write", std::strerror(writeError)));
    return code;
}

// Writes an output at the end; a failure is reported and gives the status unless an earlier
// failure has.
void WriteAtEnd(int& status, const std::function<void()>& write) {
    try {
        write();
    } catch (const PlatformError& e) {
        Report(e.what());
        if (status == 0) status = e.code();
    }
}

// --user-record made the --record-file it stands for: NAJ.CAS in the user's data folder.
Options WithUserRecord(const Options& given) {
    // The flag stays set in the copy: Run reads it again to decide whether the record's folder may
    // be created.
    Options o = given;
    if (!o.userRecord) return o;
    const auto folder = UserDataFolder();
    if (!folder)
        throw UsageError{
            "--user-record: neither XDG_DATA_HOME nor HOME is set; choose the record with "
            "--record-file PATH"};
    o.recordFile = *folder + "/NAJ.CAS";
    return o;
}

// Where to say the best time is kept: the record's folder as an absolute path.
std::string FolderOf(const std::string& record) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(record, ec);
    if (ec) return std::filesystem::path(record).parent_path().string();
    // Dots are resolved in the text alone, without looking at the disk. With /tmp as the current
    // directory, "a/../NAJ.CAS" gives "/tmp".
    return absolute.lexically_normal().parent_path().string();
}

// What to do about a record that cannot be used, after the report of its failure.
std::string RecordHint(const std::string& record) {
    return "; the best time is kept in " + FolderOf(record) +
           ": choose another place with --record-file PATH";
}

// Makes the folder of the user's record when it is missing.
void MakeRecordFolder(const std::string& record) {
    const std::filesystem::path folder = std::filesystem::path(record).parent_path();
    std::error_code ec;
    // An error of this check is not reported; create_directories then sets ec anew, and its result
    // decides.
    if (std::filesystem::is_directory(folder, ec)) return;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw PlatformError(kFileFailure, FileFailureReport(kFileFailure, folder.string(),
                                                            "create folder", ec.message()) +
                                              "; choose another place for the best time with "
                                              "--record-file PATH");
}

int Run(const Options& given) {
    const Options o = WithUserRecord(given);
    std::optional<Demo> demo;
    if (!o.playDemo.empty()) {
        // A demo that cannot be read is refused input, so it gives status 2 like a UsageError.
        try {
            demo = LoadDemo(o.playDemo);
        } catch (const DemoError& e) {
            Report(e.what());
            return 2;
        }
    }
    if (o.headless && !demo->endTick) {
        Report(o.playDemo + ": no 'end' line; a headless run needs one");
        return 2;
    }
    // Checked before MakeShotsDir, so options refused here leave no new folder behind.
    if (auto why = CheckOutputs(o)) throw UsageError{*why};
    if (!o.shotsDir.empty()) {
        if (auto why = MakeShotsDir(o.shotsDir)) throw UsageError{*why};
    }

    // Declared at this level so that the folder outlasts the game; the destructor removes it on
    // every way out of Run, a throw included.
    std::unique_ptr<ScratchRecord> scratch;
    RunSetup setup;
    if (const auto inUse = RecordFileInUse(o)) {
        setup.recordPath = *inUse;
        if (o.userRecord) MakeRecordFolder(*inUse);
        // A failure of the player's record says where it is kept and how to keep it elsewhere.
        setup.report = [record = *inUse](const std::string& report) {
            // rfind from position 0 tests the prefix only. For the record "/d/NAJ.CAS", a report
            // starting "/d/NAJ.CAS: " gets the hint and one starting "/d/NAJ.CAS2: " does not.
            const bool aboutRecord = report.rfind(record + ": ", 0) == 0;
            Report(aboutRecord ? report + RecordHint(record) : report);
        };
    } else {
        scratch = std::make_unique<ScratchRecord>(demo->record);
        setup.recordPath = scratch->path();
        setup.report = Report;
    }
    setup.input = demo ? &*demo : nullptr;

    const BackendEntry& chosen = ChooseBackend(o);
    std::string error;
    std::unique_ptr<Backend> backend = chosen.open(o, setup.input, error);
    if (!backend) {
        Report(error);
        return 1;
    }
    // Null on every other back end; it also decides below whether results are printed on stdout.
    auto* headless = dynamic_cast<HeadlessBackend*>(backend.get());
    if (headless &&
        (o.shotEvery > 0 || std::find(o.shotAt.begin(), o.shotAt.end(), 0) != o.shotAt.end())) {
        setup.beforeStart = [headless](Platform& p) { headless->Shot(0, p.surface()); };
    }

    std::optional<SessionRecorder> recorder;
    if (!o.recordDemo.empty()) {
        // The record is read before the game runs, so the new demo holds what the game started
        // from and not what it saved during play.
        recorder.emplace(backend->StartNanosSinceMidnight(), ReadWholeFile(setup.recordPath));
        setup.observers.push_back(&*recorder);
    }
    std::optional<TickLogger> tickLog;
    if (!o.tickLog.empty()) {
        tickLog.emplace(*backend);
        setup.observers.push_back(&*tickLog);
    }
    // Opening empties an existing file, so it waits until the back end is open: a failure above
    // leaves an old trace as it was.
    std::FILE* trace = OpenOutput(o.trace, "--trace");
    RunOutcome outcome;
    int64_t frames = 0;
    int traceError = 0;
    const auto t0 = std::chrono::steady_clock::now();
    {
        // The trace counts the ticks of the platform the run builds.
        const Platform* running = nullptr;
        setup.beforeStart = [&running, shot = setup.beforeStart](Platform& p) {
            running = &p;
            if (shot) shot(p);
        };
        const bool summary = headless != nullptr;
        TraceWriter tracer(
            trace, [&] { return running ? running->ticksSinceStart() : outcome.ticks; },
            [summary](const std::string& line) {
                if (summary) std::printf("%s\n", line.c_str());
            });
        outcome = RunGame(*backend, setup, &tracer);
        running = nullptr;  // gone with the run
        tracer.Ended();
        // Copied out because the writer ends with this block, while the timing and CloseTrace need
        // the values later.
        frames = tracer.frames();
        traceError = tracer.writeError();
    }
    // Taken before the outputs are written, so their disk time does not count in the timedemo.
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int status = outcome.status;
    if (recorder) WriteAtEnd(status, [&] { recorder->Write(o.recordDemo); });
    if (tickLog) WriteAtEnd(status, [&] { tickLog->Write(o.tickLog); });
    if (headless) {
        std::printf("ended at tick %lld\n", static_cast<long long>(outcome.ticks));
        if (o.timedemo) {
            // The guards avoid dividing by a zero time or frame count. 1000 frames in 0.5 s give
            // 2000 frames/s and 500 us a frame.
            const double fps = secs > 0 ? static_cast<double>(frames) / secs : 0;
            const double us = frames > 0 ? secs * 1e6 / static_cast<double>(frames) : 0;
            std::printf("timedemo: %lld frames in %.3f s: %.0f frames/s (%.2f us/frame)\n",
                        static_cast<long long>(frames), secs, fps, us);
        }
    }
    if (trace) {
        const int traceStatus = CloseTrace(trace, o.trace, traceError);
        if (status == 0) status = traceStatus;
    }
    return status;
}

}  // namespace

// A UsageError gives 2, a PlatformError its own code, and other standard exceptions 1; the general
// handler comes last so that it does not take over the specific ones.
int RunSession(const Options& options) {
    try {
        return Run(options);
    } catch (const UsageError& e) {
        Report(e.message);
        return 2;
    } catch (const PlatformError& e) {
        Report(e.what());
        return e.code();
    } catch (const std::exception& e) {
        Report(e.what());
        return 1;
    }
}

}  // namespace naj
