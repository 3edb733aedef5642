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
#include "platform/demo.h"
#include "platform/headless/headless_backend.h"
#include "platform/live/session_recorder.h"
#include "platform/live/tick_logger.h"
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

const char kUsage[] =
    "usage: najcas [options]\n"
    "Dodge the falling balls; the clock is the score. Arrows steer, Esc leaves.\n"
    "\n"
    "  --fullscreen          play in desktop full screen (Alt+Enter toggles)\n"
    "  --scale N             window scale factor (default: 2 where the desktop has room)\n"
    "  --mute                no sound\n"
    "  --record FILE         write the session as a demo to FILE\n"
    "  --play FILE           take start time, keys and record from the demo FILE\n"
    "  --headless            with --play: virtual clock, no window, no sound device\n"
    "  --shots DIR           with --headless: write DIR/tick-NNNNNN.png shots\n"
    "  --shot-at T[,T...]    ... when the clock reaches these ticks\n"
    "  --shot-every N        ... every N ticks\n"
    "  --trace FILE          one JSON line per frame of play and per game event\n"
    "  --audio-out FILE      with --headless: the speaker as a 48 kHz 16-bit WAV\n"
    "  --timedemo            with --headless --play: time the run\n"
    "  --record-file PATH    the best-time record instead of ./NAJ.CAS\n"
    "  --tick-log FILE       in the window: log each tick edge's lateness (for measuring)\n"
    "  --help, --version\n";

struct Options {
    bool fullscreen = false;
    int scale = 0;
    bool mute = false;
    std::string recordDemo;
    std::string playDemo;
    bool headless = false;
    std::string shotsDir;
    std::vector<int64_t> shotAt;
    int64_t shotEvery = 0;
    std::string trace;
    std::string audioOut;
    bool timedemo = false;
    std::optional<std::string> recordFile;
    std::string tickLog;
};

struct UsageError {
    std::string message;
};

int64_t ParseCount(const std::string& option, const std::string& text, int64_t min) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < min)
        throw UsageError{option + ": not a number of " + std::to_string(min) + " or more: '" +
                         text + "'"};
    return v;
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{arg + " needs a value"};
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::printf("najcas %s\n", NAJCAS_VERSION);
            std::exit(0);
        } else if (arg == "--fullscreen") {
            o.fullscreen = true;
        } else if (arg == "--scale") {
            o.scale = static_cast<int>(ParseCount(arg, value(), 1));
            if (o.scale > 16) throw UsageError{"--scale: at most 16"};
        } else if (arg == "--mute") {
            o.mute = true;
        } else if (arg == "--record") {
            o.recordDemo = value();
        } else if (arg == "--play") {
            o.playDemo = value();
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--shots") {
            o.shotsDir = value();
        } else if (arg == "--shot-at") {
            const std::string list = value();
            size_t start = 0;
            for (;;) {
                const size_t comma = list.find(',', start);
                o.shotAt.push_back(ParseCount(arg, list.substr(start, comma - start), 0));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (arg == "--shot-every") {
            o.shotEvery = ParseCount(arg, value(), 1);
        } else if (arg == "--trace") {
            o.trace = value();
        } else if (arg == "--audio-out") {
            o.audioOut = value();
        } else if (arg == "--timedemo") {
            o.timedemo = true;
        } else if (arg == "--record-file") {
            o.recordFile = value();
        } else if (arg == "--tick-log") {
            o.tickLog = value();
        } else {
            throw UsageError{"unknown option '" + arg + "' (see --help)"};
        }
    }
    if (o.headless && o.playDemo.empty()) throw UsageError{"--headless needs --play FILE"};
    if (!o.headless) {
        if (!o.shotsDir.empty() || !o.shotAt.empty() || o.shotEvery > 0)
            throw UsageError{"--shots, --shot-at and --shot-every need --headless"};
        if (!o.audioOut.empty()) throw UsageError{"--audio-out needs --headless"};
        if (o.timedemo) throw UsageError{"--timedemo needs --headless --play FILE"};
    } else if (!o.tickLog.empty()) {
        throw UsageError{
            "--tick-log logs the window's real clock; it cannot be used with --headless"};
    }
    if ((!o.shotAt.empty() || o.shotEvery > 0) && o.shotsDir.empty())
        throw UsageError{"--shot-at and --shot-every need --shots DIR"};
    if (o.headless && !o.recordDemo.empty())
        throw UsageError{"--record records a live session; it cannot be used with --headless"};
    return o;
}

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

void CheckShotsDir(const std::string& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0)
        throw UsageError{"--shots: " + dir + ": " + std::strerror(errno)};
    if (!S_ISDIR(st.st_mode)) throw UsageError{"--shots: " + dir + ": not a directory"};
    if (access(dir.c_str(), W_OK) != 0)
        throw UsageError{"--shots: " + dir + ": " + std::strerror(errno)};
}

// Refuses, before anything is written, an output file that cannot be created: a folder, or a
// path whose folder is missing or closed to us.
void CheckOutput(const std::string& path, const char* option) {
    if (path.empty()) return;
    auto refuse = [&](const std::string& why) {
        throw UsageError{std::string(option) + ": " + path + ": " + why};
    };
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) refuse("Is a directory");
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? "." : parent.string();
    if (stat(folder.c_str(), &st) != 0) refuse(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) refuse("Not a directory");
    if (access(folder.c_str(), W_OK) != 0) refuse(std::strerror(errno));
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

// What a live run writes beside its game: the session as a demo, the tick log.
struct LiveOutputs {
    std::string recordDemo;
    std::optional<std::string> recordAtStart;
    std::string tickLog;
};

// Plays the program on `backend` to its end; returns the exit status.
int Play(naj::Backend& backend, const std::string& recordPath, const Demo* input, std::FILE* trace,
         bool printSummary, int64_t* frames, const Options& o, naj::HeadlessBackend* headless,
         const LiveOutputs& live) {
    auto platform = std::make_unique<naj::Platform>(backend, recordPath, input);
    std::optional<naj::SessionRecorder> recorder;
    if (!live.recordDemo.empty()) {
        recorder.emplace(backend.StartNanosSinceMidnight(), live.recordAtStart);
        platform->AddObserver(&*recorder);
    }
    std::optional<naj::TickLogger> tickLog;
    if (!live.tickLog.empty()) {
        tickLog.emplace(backend);
        platform->AddObserver(&*tickLog);
    }
    naj::TraceWriter tracer(
        trace, [&p = *platform] { return p.ticksSinceStart(); },
        [printSummary](const std::string& line) {
            if (printSummary) std::printf("%s\n", line.c_str());
        });
    auto game = std::make_unique<naj::Game>(*platform, &tracer);
    if (headless &&
        (o.shotEvery > 0 || std::find(o.shotAt.begin(), o.shotAt.end(), 0) != o.shotAt.end())) {
        headless->Shot(0, platform->surface());
    }
    int status = 0;
    try {
        naj::RunProgram(*game);
    } catch (const naj::ProgramEnd& end) {
        status = end.status;
    } catch (const naj::PlatformError& e) {
        std::fprintf(stderr, "najcas: %s\n", e.what());
        backend.ShowFatal(e.what());
        platform->Finish(e.code());
        status = e.code();
    }
    tracer.Ended();
    *frames = tracer.frames();
    if (recorder) recorder->Write(live.recordDemo);
    if (tickLog) {
        std::FILE* f = std::fopen(live.tickLog.c_str(), "w");
        const std::string text = tickLog->Text();
        if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "najcas: --tick-log: %s: %s\n", live.tickLog.c_str(),
                         std::strerror(errno));
        }
    }
    if (printSummary) {
        std::printf("ended at tick %lld\n", static_cast<long long>(platform->ticksSinceStart()));
    }
    return status;
}

int Run(const Options& o) {
    std::optional<Demo> demo;
    if (!o.playDemo.empty()) {
        try {
            demo = naj::LoadDemo(o.playDemo);
        } catch (const naj::DemoError& e) {
            std::fprintf(stderr, "najcas: %s\n", e.what());
            return 2;
        }
    }
    if (o.headless && !demo->endTick) {
        std::fprintf(stderr, "najcas: %s: no 'end' line; a headless run needs one\n",
                     o.playDemo.c_str());
        return 2;
    }
    if (!o.shotsDir.empty()) CheckShotsDir(o.shotsDir);
    CheckOutput(o.trace, "--trace");
    CheckOutput(o.audioOut, "--audio-out");
    CheckOutput(o.recordDemo, "--record");

    std::unique_ptr<ScratchRecord> scratch;
    std::string recordPath = "NAJ.CAS";
    if (o.recordFile) {
        recordPath = *o.recordFile;
    } else if (demo) {
        scratch = std::make_unique<ScratchRecord>(demo->record);
        recordPath = scratch->path();
    }

    std::FILE* trace = OpenOutput(o.trace, "--trace");
    int64_t frames = 0;
    int status = 0;
    if (o.headless) {
        naj::HeadlessOptions ho{o.shotsDir, o.shotAt, o.shotEvery, o.audioOut};
        naj::HeadlessBackend backend(demo->startNanosSinceMidnight, ho);
        const auto t0 = std::chrono::steady_clock::now();
        status = Play(backend, recordPath, &*demo, trace, true, &frames, o, &backend, {});
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (o.timedemo) {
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
        if (demo) so.startOfDay = demo->startNanosSinceMidnight;
        LiveOutputs live{o.recordDemo, std::nullopt, o.tickLog};
        if (!o.recordDemo.empty()) live.recordAtStart = ReadWholeFile(recordPath);
        std::string error;
        std::unique_ptr<naj::Backend> backend(OpenWindow(so, error));
        if (!backend) {
            std::fprintf(stderr, "najcas: %s\n", error.c_str());
            if (trace) std::fclose(trace);
            return 1;
        }
        status = Play(*backend, recordPath, demo ? &*demo : nullptr, trace, false, &frames, o,
                      nullptr, live);
#else
        std::fprintf(stderr,
                     "najcas: this build has no window; play a demo with --play FILE --headless\n");
        status = 1;
#endif
    }
    if (trace && std::fclose(trace) != 0) {
        std::fprintf(stderr, "najcas: --trace: %s: %s\n", o.trace.c_str(), std::strerror(errno));
        if (status == 0) status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(ParseOptions(argc, argv));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "najcas: %s\n", e.message.c_str());
        return 2;
    } catch (const naj::PlatformError& e) {
        std::fprintf(stderr, "najcas: %s\n", e.what());
        return e.code();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "najcas: %s\n", e.what());
        return 1;
    }
}
