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
#include "app/outputs.h"
#include "app/session.h"
#include "app/user_folders.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/headless/wav_writer.h"
#include "platform/live/session_recorder.h"
#include "platform/live/tick_logger.h"
#include "platform/output_file.h"
#include "platform/quit_signals.h"
#include "platform/record_file.h"

namespace naj {

namespace {

void Report(const std::string& message) {
    std::fprintf(stderr, "najcas: %s\n", message.c_str());
}

// The trace's file, started before the run; one that cannot be started is refused, as a bad
// option is.
void StartTrace(std::optional<OutputFile>& trace, const std::string& path) {
    if (path.empty()) return;
    try {
        trace.emplace(path, "--trace: " + path);
    } catch (const PlatformError& e) {
        throw Refusal(e.what());
    }
}

// The trace whole, unless a write failed during the run: then it is given up, the old file left
// as it was, and the failure reported with its status.
int FinishTrace(OutputFile& trace, const std::string& path, int writeError) {
    if (writeError == 0) {
        try {
            trace.Commit();
            return 0;
        } catch (const PlatformError& e) {
            Report(e.what());
            return e.code();
        }
    }
    trace.GiveUp();
    const int code = WriteFailureCode(writeError);
    Report(FileFailureReport(code, "--trace: " + path, "write", std::strerror(writeError)));
    return code;
}

void PrintTimedemo(int64_t frames, double secs) {
    const double fps = secs > 0 ? static_cast<double>(frames) / secs : 0;
    const double us = frames > 0 ? secs * 1e6 / static_cast<double>(frames) : 0;
    std::printf("timedemo: %lld frames in %.3f s: %.0f frames/s (%.2f us/frame)\n",
                static_cast<long long>(frames), secs, fps, us);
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

// Where to say the best time is kept: the record's folder as an absolute path.
std::string FolderOf(const std::string& record) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(record, ec);
    if (ec) return std::filesystem::path(record).parent_path().string();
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
    if (std::filesystem::is_directory(folder, ec)) return;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw PlatformError(kFileFailure, FileFailureReport(kFileFailure, folder.string(),
                                                            "create folder", ec.message()) +
                                              "; choose another place for the best time with "
                                              "--record-file PATH");
}

// The demo to play, once it and the outputs have been found good: nothing is written before.
std::optional<Demo> CheckedDemo(const Options& o) {
    std::optional<Demo> demo;
    if (!o.playDemo.empty()) demo = LoadDemo(o.playDemo);
    if (o.headless) {
        if (auto why = CheckVirtualClockDemo(*demo, o.playDemo, "a headless run"))
            throw Refusal(*why);
    }
    if (auto why = CheckOutputs(o)) throw Refusal(*why);
    if (!o.audioOut.empty()) {
        // The run's length is known from its end: a WAV file must hold it.
        const int64_t nanos = TickClock(demo->startNanosSinceMidnight).EdgeTime(*demo->endTick);
        const int64_t samples = SampleAtOrAfter(nanos, kSampleRate);
        if (samples > kMaxWavSamples)
            throw Refusal("--audio-out: " + o.audioOut + ": the run lasts up to " +
                          std::to_string(nanos / kNanosPerSecond) + " s (its end at tick " +
                          std::to_string(*demo->endTick) + "), which needs " +
                          std::to_string(samples * 2) + " bytes of sound; a WAV file holds " +
                          std::to_string(kMaxWavSamples * 2) + " (" +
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
// headless run ends with and the trace. Returns the status, the run's unless an output failed.
int FinishOutputs(const Options& o, const SessionResult& result, std::optional<OutputFile>& trace,
                  const std::optional<TickLogger>& tickLog, double seconds) {
    int status = result.status;
    if (result.session) {
        WriteAtEnd(status, [&] {
            WriteWholeFile(o.recordDemo, FormatDemo(*result.session), o.recordDemo, "write demo");
        });
    }
    if (tickLog) WriteAtEnd(status, [&] { tickLog->Write(o.tickLog); });
    if (o.headless) {
        std::printf("ended at tick %lld\n", static_cast<long long>(result.ticks));
        if (o.timedemo) PrintTimedemo(result.frames, seconds);
    }
    if (trace) {
        const int traceStatus = FinishTrace(*trace, o.trace, result.traceError);
        if (status == 0) status = traceStatus;
    }
    return status;
}

int Run(const Options& given) {
    // SIGINT, SIGTERM and SIGHUP end any run as closing the window does: its outputs whole.
    const QuitSignals signals;
    const Options o = WithUserRecord(given);
    const std::optional<Demo> demo = CheckedDemo(o);
    SessionSetup setup;
    setup.demo = demo ? &*demo : nullptr;
    setup.report = Report;
    PosixRecordStore bestTimeFile;
    UseBestTimeFile(o, bestTimeFile, setup);
    setup.keepSession = !o.recordDemo.empty();

    std::string error;
    std::unique_ptr<Backend> backend = ChooseBackend(o).open(o, setup.demo, error);
    if (!backend) {
        Report(error);
        return kExitCannotStart;
    }
    std::optional<TickLogger> tickLog;
    if (!o.tickLog.empty()) {
        tickLog.emplace(*backend);
        setup.observers.push_back(&*tickLog);
    }
    std::optional<OutputFile> trace;
    StartTrace(trace, o.trace);
    if (trace) setup.trace = trace->stream();
    if (o.headless)
        setup.summary = [](const std::string& line) { std::printf("%s\n", line.c_str()); };

    const auto t0 = std::chrono::steady_clock::now();
    const SessionResult result = RunSession(*backend, setup);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    const int status = FinishOutputs(o, result, trace, tickLog, took.count());
    // Last, when everything is written: the player who is not at a terminal sees the report.
    if (!result.fatal.empty()) backend->ShowFatal(result.fatal, status);
    return status;
}

}  // namespace

int RunCommandLine(const Options& options) {
    try {
        return Run(options);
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
