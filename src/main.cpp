// najcas: the program entry. With no arguments it plays in a window; the options add demos,
// headless playback, shots, traces and the speaker as a WAV file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/trace.h"
#include "platform/error.h"
#include "platform/headless/demo.h"
#include "platform/headless/headless_backend.h"
#include "platform/options.h"
#include "platform/outputs.h"
#include "platform/png_writer.h"
#ifdef NAJCAS_WINDOW_MODULE_DIR
#include <dlfcn.h>

#include "platform/sdl/window_options.h"
#endif

#ifndef NAJCAS_VERSION
#define NAJCAS_VERSION "dev"
#endif

namespace {

using naj::Demo;
using naj::Options;

// A refusal found after the options were read, before anything is written: status 2.
struct UsageError {
    std::string message;
};

// A scratch directory holding the record that a replay plays with, so that replaying never
// touches the player's best time. Removed when the run ends.
class ScratchRecord {
  public:
    explicit ScratchRecord(const std::optional<std::string>& bytes) {
        std::string dirTemplate =
            (std::filesystem::temp_directory_path() / "najcas-XXXXXX").string();
        if (!mkdtemp(dirTemplate.data()))
            throw naj::PlatformError(
                naj::kFileFailure,
                "scratch record: create directory failed: " + std::string(std::strerror(errno)));
        dir_ = dirTemplate;
        path_ = dir_ + "/NAJ.CAS";
        if (bytes) {
            std::ofstream out(path_, std::ios::binary);
            out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
            if (!out) throw naj::PlatformError(naj::kFileFailure, path_ + ": write failed");
        }
    }
    ~ScratchRecord() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string dir_;
    std::string path_;
};

[[maybe_unused]] std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::FILE* OpenOutput(const std::string& path, const char* option) {
    if (path.empty()) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw UsageError{std::string(option) + ": " + path + ": " + std::strerror(errno)};
    return f;
}

#ifdef NAJCAS_WINDOW_MODULE_DIR
// Loads the window module from beside the program (a build tree), from where it is installed
// relative to the program, or from where the build meant to install it.
naj::Backend* OpenWindow(const naj::SdlOptions& options, std::string& error) {
    std::vector<std::string> places;
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        places.push_back((self.parent_path() / naj::kWindowModuleName).string());
        places.push_back(
            (self.parent_path() / NAJCAS_WINDOW_MODULE_FROM_BIN / naj::kWindowModuleName).string());
    }
    places.push_back(std::string(NAJCAS_WINDOW_MODULE_DIR) + "/" + naj::kWindowModuleName);
    std::string why;
    for (const std::string& place : places) {
        if (!std::filesystem::exists(place, ec)) continue;
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why = dlerror();
            continue;
        }
        auto open =
            reinterpret_cast<naj::OpenWindowFunction>(dlsym(module, naj::kOpenWindowSymbol));
        if (!open) {
            why = place + ": no " + naj::kOpenWindowSymbol;
            continue;
        }
        return open(options, error);
    }
    error = "cannot open a window: the window module " + std::string(naj::kWindowModuleName) +
            (why.empty() ? " is not installed (looked in " + places.back() + ")" : ": " + why);
    return nullptr;
}
#endif

void Report(const std::string& message) {
    std::fprintf(stderr, "najcas: %s\n", message.c_str());
}

struct Played {
    int status = 0;
    int64_t frames = 0;
    int traceError = 0;  // errno of the trace's first failed write
};

// Plays the program on `backend` to its end.
Played Play(naj::Backend& backend, const std::string& recordPath, std::FILE* trace,
            bool printSummary, const Options& o, naj::HeadlessBackend* headless) {
    auto platform = std::make_unique<naj::Platform>(backend, recordPath);
    naj::TraceWriter tracer(
        trace, [&p = *platform] { return p.ticksSinceStart(); },
        [printSummary](const std::string& line) {
            if (printSummary) std::printf("%s\n", line.c_str());
        });
    auto game = std::make_unique<naj::Game>(*platform, &tracer);
    Played played;
    try {
        if (headless &&
            (o.shotEvery > 0 || std::find(o.shotAt.begin(), o.shotAt.end(), 0) != o.shotAt.end())) {
            headless->Shot(0, platform->surface());
        }
        naj::RunProgram(*game);
    } catch (const naj::ProgramEnd& end) {
        played.status = end.status;
    } catch (const naj::PlatformError& e) {
        Report(e.what());
        backend.ShowFatal(e.what());
        played.status = e.code();
        // What the back end still writes may fail too; the first failure keeps the status.
        try {
            backend.Finish(e.code(), platform->ticksSinceStart());
        } catch (const naj::PlatformError& also) {
            Report(also.what());
        }
    }
    tracer.Ended();
    played.frames = tracer.frames();
    played.traceError = tracer.writeError();
    if (printSummary) {
        std::printf("ended at tick %lld\n", static_cast<long long>(platform->ticksSinceStart()));
    }
    return played;
}

// Closes the trace; a write that failed during the run or now is reported with its status.
int CloseTrace(std::FILE* trace, const std::string& path, int writeError) {
    errno = 0;
    if (std::fclose(trace) != 0 && writeError == 0) writeError = errno != 0 ? errno : EIO;
    if (writeError == 0) return 0;
    const int code = naj::WriteFailureCode(writeError);
    Report(naj::FileFailureReport(code, "--trace: " + path, "write", std::strerror(writeError)));
    return code;
}

int Run(const Options& o) {
    std::optional<Demo> demo;
    if (!o.playDemo.empty()) {
        try {
            demo = naj::LoadDemo(o.playDemo);
        } catch (const naj::DemoError& e) {
            Report(e.what());
            return 2;
        }
    }
    if (o.headless && !demo->endTick) {
        Report(o.playDemo + ": no 'end' line; a headless run needs one");
        return 2;
    }
    if (auto why = naj::CheckOutputs(o)) throw UsageError{*why};
    if (!o.shotsDir.empty()) {
        if (auto why = naj::MakeShotsDir(o.shotsDir)) throw UsageError{*why};
    }

    std::unique_ptr<ScratchRecord> scratch;
    std::string recordPath;
    if (const auto inUse = naj::RecordFileInUse(o)) {
        recordPath = *inUse;
    } else {
        scratch = std::make_unique<ScratchRecord>(demo->record);
        recordPath = scratch->path();
    }

    std::FILE* trace = OpenOutput(o.trace, "--trace");
    Played played;
    if (o.headless) {
        naj::HeadlessOptions ho{o.shotsDir, o.shotAt, o.shotEvery, o.audioOut};
        naj::HeadlessBackend backend(*demo, ho);
        const auto t0 = std::chrono::steady_clock::now();
        played = Play(backend, recordPath, trace, true, o, &backend);
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (o.timedemo) {
            const int64_t frames = played.frames;
            const double fps = secs > 0 ? static_cast<double>(frames) / secs : 0;
            const double us = frames > 0 ? secs * 1e6 / static_cast<double>(frames) : 0;
            std::printf("timedemo: %lld frames in %.3f s: %.0f frames/s (%.2f us/frame)\n",
                        static_cast<long long>(frames), secs, fps, us);
        }
    } else {
#ifdef NAJCAS_WINDOW_MODULE_DIR
        naj::SdlOptions so;
        so.scale = o.scale;
        so.fullscreen = o.fullscreen;
        so.mute = o.mute;
        so.playDemo = demo ? &*demo : nullptr;
        so.recordDemoPath = o.recordDemo;
        so.tickLogPath = o.tickLog;
        if (!o.recordDemo.empty()) so.recordBytesAtStart = ReadWholeFile(recordPath);
        std::string error;
        std::unique_ptr<naj::Backend> backend(OpenWindow(so, error));
        if (!backend) {
            Report(error);
            if (trace) std::fclose(trace);
            return 1;
        }
        played = Play(*backend, recordPath, trace, false, o, nullptr);
#else
        Report("this build has no window; play a demo with --play FILE --headless");
        played.status = 1;
#endif
    }
    if (trace) {
        const int traceStatus = CloseTrace(trace, o.trace, played.traceError);
        if (played.status == 0) played.status = traceStatus;
    }
    return played.status;
}

}  // namespace

int main(int argc, char** argv) {
    const naj::ParsedOptions parsed =
        naj::ParseOptions(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    switch (parsed.action) {
        case naj::ParsedOptions::Action::kHelp:
            std::fputs(naj::kUsage, stdout);
            return parsed.status;
        case naj::ParsedOptions::Action::kVersion:
            std::printf("najcas %s\n", NAJCAS_VERSION);
            return parsed.status;
        case naj::ParsedOptions::Action::kRefuse:
            Report(parsed.message);
            return parsed.status;
        case naj::ParsedOptions::Action::kRun:
            break;
    }
    try {
        return Run(parsed.options);
    } catch (const UsageError& e) {
        Report(e.message);
        return 2;
    } catch (const naj::PlatformError& e) {
        Report(e.what());
        return e.code();
    } catch (const std::exception& e) {
        Report(e.what());
        return 1;
    }
}
