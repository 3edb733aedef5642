#include "app/command_line.h"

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

#include "app/backends.h"
#include "app/board_link.h"
#include "app/outputs.h"
#include "app/session.h"
#include "app/session_trace.h"
#include "app/user_folders.h"
#include "backends/headless/wav_writer.h"
#include "base/error.h"
#include "base/output_file.h"
#include "base/quit_signals.h"
#include "base/standard_streams.h"
#include "replay/daily.h"
#include "replay/demo_text.h"
#include "replay/session_recorder.h"
#include "replay/tick_logger.h"
#include "runtime/clock.h"
#include "runtime/record_file.h"

namespace naj {

namespace {

void Report(const std::string& message) {
    ReportLine(message);
}

// A summary line, where the summary goes (SummaryStream): none when both standard streams are
// outputs.
void PrintSummary(std::FILE* summary, const std::string& line) {
    if (summary) PutStandard(summary, line + "\n");
}

void PrintTimedemo(std::FILE* summary, int64_t frames, int64_t nanos) {
    const double secs = static_cast<double>(nanos) / kNanosPerSecond;
    const double fps = secs > 0 ? static_cast<double>(frames) / secs : 0;
    const double us =
        frames > 0 ? static_cast<double>(nanos) / kNanosPerMicrosecond / static_cast<double>(frames)
                   : 0;
    char line[160];
    std::snprintf(line, sizeof line,
                  "timedemo: %lld frames in %.3f s: %.0f frames/s (%.2f us/frame)",
                  static_cast<long long>(frames), secs, fps, us);
    PrintSummary(summary, line);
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
    Options o = given;
    if (!o.userRecord) return o;
    const auto folder = UserDataFolder();
    if (!folder)
        throw Refusal(
            "--user-record: neither XDG_DATA_HOME nor HOME is set; choose the record with "
            "--record-file PATH");
    o.recordFile = *folder + "/" + kRecordFileName;
    return o;
}

// --daily made today's run: the UTC day now, taken once, so that a session started just before
// midnight plays the day it started.
Options WithDailyDay(const Options& given) {
    Options o = given;
    if (!o.daily) return o;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    o.dailyDay = UtcDayOf(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    return o;
}

// Where to say the best time is kept: the record file's folder as an absolute path.
std::string FolderOf(const std::string& record) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(record, ec);
    if (ec) return std::filesystem::path(record).parent_path().string();
    return absolute.lexically_normal().parent_path().string();
}

// What to do about a record file that cannot be used, after the report of its failure.
std::string RecordHint(const std::string& record) {
    return "; the best time is kept in " + FolderOf(record) +
           ": choose another place with --record-file PATH";
}

// Makes the folder of the user's record file when it is missing.
void MakeRecordFolder(const std::string& record) {
    const std::filesystem::path folder = std::filesystem::path(record).parent_path();
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw PlatformError(kFileFailure, FileFailureReport(kFileFailure, folder.string(),
                                                            "create folder", ec.message()) +
                                              "; choose another place for the best time with "
                                              "--record-file PATH");
}

// The demo to play, once it and the outputs have been found good: nothing is written before.
// `watched` is a board's run (--watch), fetched already.
std::optional<Demo> CheckedDemo(const Options& o, const std::optional<WatchedRun>& watched) {
    std::optional<Demo> demo;
    const std::string virtualRun = o.headless ? "a headless run" : "";
    if (watched)
        demo = LoadSessionDemo({watched->name, watched->text}, virtualRun);
    else if (!o.playDemo.empty())
        demo = LoadSessionDemo({o.playDemo, std::nullopt}, virtualRun);
    if (auto why = CheckOutputs(o)) throw Refusal(*why);
    if (!o.audioOut.empty()) {
        // The run's length is known from its end: a WAV file must hold it.
        const int64_t nanos = TickClock(demo->startNanosSinceMidnight).EdgeTime(*demo->endTick);
        const int64_t samples = SampleAtOrAfter(nanos, kSampleRate);
        if (samples > kMaxWavSamples)
            throw Refusal("--audio-out: " + o.audioOut + ": the run lasts up to " +
                          std::to_string(nanos / kNanosPerSecond) + " s (its end at tick " +
                          std::to_string(*demo->endTick) + "), which needs " +
                          std::to_string(samples * kWavBytesPerSample) +
                          " bytes of sound; a WAV file holds " +
                          std::to_string(kMaxWavSamples * kWavBytesPerSample) + " (" +
                          std::to_string(kMaxWavSamples / kSampleRate) + " s)");
    }
    if (!o.shotsDir.empty()) {
        if (auto why = MakeShotsDir(o.shotsDir)) throw Refusal(*why);
    }
    return demo;
}

// The player's best-time file, where the run uses it (not for a replay without --record-file):
// its failures say where it is kept and how to keep it elsewhere.
void UseBestTimeFile(const Options& o, RecordStore& file, SessionSetup& setup) {
    const auto inUse = BestTimeFileInUse(o);
    if (!inUse) return;
    setup.bestTime = &file;
    setup.bestTimeName = *inUse;
    if (o.userRecord) MakeRecordFolder(*inUse);
    setup.report = [record = *inUse](const std::string& report) {
        const bool aboutRecord = report.rfind(record + ": ", 0) == 0;
        Report(aboutRecord ? report + RecordHint(record) : report);
    };
}

// What the outputs hold once the run has ended: the session's demo, the tick log, the lines a
// headless run ends with (`tookNanos`: how long the run took) and the trace. Returns the status,
// the run's unless an output failed.
// `ticket` is the comment line of the board's ticket the session keeps, if it has one.
int FinishOutputs(const Options& o, const SessionResult& result, TraceOutput& trace,
                  const std::optional<TickLogger>& tickLog, int64_t tookNanos, std::FILE* summary,
                  const std::optional<std::string>& ticket) {
    int status = result.status;
    if (result.session) {
        std::vector<std::pair<int64_t, std::string>> comments;
        if (ticket) comments.emplace_back(0, *ticket);
        WriteAtEnd(status, [&] {
            WriteWholeFile(o.recordDemo, FormatDemo(*result.session, comments), o.recordDemo,
                           "write demo");
        });
    }
    if (tickLog) WriteAtEnd(status, [&] { tickLog->Write(o.tickLog, "--tick-log: " + o.tickLog); });
    if (o.headless) {
        PrintSummary(summary, "ended at tick " + std::to_string(result.ticks));
        if (o.timedemo) PrintTimedemo(summary, result.frames, tookNanos);
    }
    const int traceStatus = trace.Finish(result.traceError, Report);
    if (status == 0) status = traceStatus;
    return status;
}

int Run(const Options& given) {
    // SIGINT, SIGTERM and SIGHUP end any run as closing the window does: its outputs whole.
    const QuitSignals signals;
    const Options o = WithDailyDay(WithUserRecord(given));
    std::optional<WatchedRun> watched;
    if (!o.watchId.empty()) watched = FetchWatchedRun(o);
    const std::optional<Demo> demo = CheckedDemo(o, watched);
    SessionSetup setup;
    setup.demo = demo ? &*demo : nullptr;
    setup.report = Report;
    PosixRecordStore bestTimeFile;
    UseBestTimeFile(o, bestTimeFile, setup);
    setup.keepSession = !o.recordDemo.empty();

    // A board's ticket, asked for as the session starts, so that the board can tell it was
    // played live.
    const std::optional<std::string> ticket = RecordingTicketComment(o, Report);

    std::string error;
    std::unique_ptr<Backend> backend = OpenBackend(Backends(), o, setup.demo, error);
    if (!backend) {
        Report(error);
        return kExitCannotStart;
    }
    std::optional<TickLogger> tickLog;
    if (!o.tickLog.empty()) {
        tickLog.emplace(*backend);
        setup.observers.push_back(&*tickLog);
    }
    // Checked with the other outputs above, so no file of the run's is the trace.
    TraceOutput trace = TraceOutput::File("--trace", o.trace);
    setup.trace = trace.stream();
    // Not into an output written to a standard stream.
    std::FILE* const summary = SummaryStream(o);
    if (o.headless)
        setup.summary = [summary](const std::string& line) { PrintSummary(summary, line); };

    // How long the run took, for --timedemo: the steady clock read as nanoseconds.
    const auto t0 = std::chrono::steady_clock::now();
    const SessionResult result = RunSession(*backend, setup);
    const int64_t took =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    const int status = FinishOutputs(o, result, trace, tickLog, took, summary, ticket);
    // Last, when everything is written: the player who is not at a terminal sees the report.
    if (!result.fatal.empty()) backend->ShowFatal(result.fatal, status);
    return status;
}

}  // namespace

int RunCommandLine(const Options& options) {
    try {
        if (!options.submitDemo.empty()) return SubmitSession(options);
        return Run(options);
    } catch (const SignalledWhileWaiting& e) {
        // Everything let go: the program ends as the signal ends a program waiting on a FIFO.
        EndBySignal(e.signal);
    } catch (const Refusal& e) {
        Report(e.what());
        return kExitRefused;
    } catch (const PlatformError& e) {
        Report(e.what());
        return e.code();
    } catch (const std::exception& e) {
        Report(e.what());
        return kExitFailure;
    }
}

}  // namespace naj
