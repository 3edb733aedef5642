#include "platform/sdl/sdl_backend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/keys.h"
#include "platform/png_writer.h"
#include "platform/rgba.h"
#include "platform/sdl/key_map.h"
#include "platform/sdl/viewport.h"

namespace naj {

namespace {

constexpr char kTitle[] =
    "NAJ \xC4\x8C"
    "AS";  // NAJ ČAS in UTF-8
constexpr int64_t kMillis = 1000000;
// Keys held back for the next edge; a keyboard buffer holds far fewer.
constexpr size_t kMaxArrivedKeys = 64;
// Edges the tick log holds before it must grow: an hour.
constexpr size_t kTickLogReserve = 65536;

// A terminating signal asks the game to end in its next wait, as closing the window does.
volatile std::sig_atomic_t gQuitSignal = 0;
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPreviousActions[3];
bool gHandlersInstalled = false;

void OnQuitSignal(int) {
    gQuitSignal = 1;
}

void InstallSignalHandlers() {
    gQuitSignal = 0;
    gHandlersInstalled = true;
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
        sigaction(kQuitSignals[i], &action, &gPreviousActions[i]);
    }
}

void RestoreSignalHandlers() {
    if (!gHandlersInstalled) return;
    gHandlersInstalled = false;
    for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
        sigaction(kQuitSignals[i], &gPreviousActions[i], nullptr);
    }
}

int64_t MonotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

// The local time of day, to the nanosecond, read at the same instant as the monotonic clock.
int64_t NanosSinceLocalMidnight(int64_t& monotonic) {
    timespec rt{};
    clock_gettime(CLOCK_REALTIME, &rt);
    monotonic = MonotonicNanos();
    tm local{};
    localtime_r(&rt.tv_sec, &local);
    const int64_t seconds = (local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59);
    return std::min(seconds * kNanosPerSecond + rt.tv_nsec, kNanosPerDay - 1);
}

timespec MonotonicTimespec(int64_t nanos) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(nanos / kNanosPerSecond);
    ts.tv_nsec = static_cast<long>(nanos % kNanosPerSecond);
    return ts;
}

std::string SdlError() {
    const char* e = SDL_GetError();
    return e && *e ? e : "unknown reason";
}

// najcas-YYYYMMDD-HHMMSS.png in the current directory, with -2, -3, ... when taken.
std::string ScreenshotName() {
    const time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "najcas-%Y%m%d-%H%M%S", &local);
    std::string name = std::string(stamp) + ".png";
    for (int n = 2; access(name.c_str(), F_OK) == 0; ++n) {
        name = std::string(stamp) + "-" + std::to_string(n) + ".png";
    }
    return name;
}

// Writes `text` to `path` through a temporary file beside it, so that the file is either the old
// one or the whole new one.
void WriteFileAtomically(const std::string& path, const std::string& text) {
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) FileFailure(kFileFailure, path, "write demo", std::strerror(errno));
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temp.c_str());
            FileFailure(error == ENOSPC ? kDiskFull : kFileFailure, path, "write demo",
                        std::strerror(error));
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        FileFailure(error == ENOSPC ? kDiskFull : kFileFailure, path, "write demo",
                    std::strerror(error));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        FileFailure(kFileFailure, path, "rename demo", std::strerror(error));
    }
}

}  // namespace

// Construction and the end of the run.

SdlBackend::SdlBackend(const SdlOptions& options)
    : options_(options), shown_(std::make_unique<ScreenSurface>()) {
    arrived_.reserve(kMaxArrivedKeys);
}

// Start-up needs this much of the first tick before the first edge.
constexpr int64_t kStartMargin = 15 * 1000 * 1000;

std::unique_ptr<SdlBackend> SdlBackend::Create(const SdlOptions& options, std::string& error) {
    std::unique_ptr<SdlBackend> b(new SdlBackend(options));
    if (!b->OpenWindow(error)) return nullptr;
    b->OpenSound();
    InstallSignalHandlers();
    // The run starts now that the window stands, so that opening it costs the game no ticks.
    b->startNanos_ = NanosSinceLocalMidnight(b->originMonotonic_);
    if (options.playDemo) {
        b->startNanos_ = options.playDemo->startNanosSinceMidnight;
    } else if (const int64_t edge = TickEdgeNanos(TickAt(b->startNanos_) + 1);
               edge < kNanosPerDay && edge - b->startNanos_ < kStartMargin) {
        // With the next edge too close, start-up (a few milliseconds before its first wait)
        // could miss it, which leaves a recorded session a tick out of step with its replay: the
        // run starts on that edge instead. Otherwise it starts at once, wherever in its tick.
        b->originMonotonic_ += edge - b->startNanos_;
        b->startNanos_ = edge;
        const timespec at = MonotonicTimespec(b->originMonotonic_);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }
    b->edges_ = TickClock(b->startNanos_);
    if (!options.tickLogPath.empty()) b->tickLog_.reserve(kTickLogReserve);
    if (const char* probe = std::getenv("NAJCAS_STARTUP_PROBE")) {
        b->startupProbe_ = std::max<int64_t>(std::atoll(probe), 0);
    }
    if (b->audio_ != 0) SDL_PauseAudioDevice(b->audio_, 0);
    return b;
}

SdlBackend::~SdlBackend() {
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    RestoreSignalHandlers();
    if (videoStarted_) SDL_Quit();
}

// Display and sound libraries that find no display or no card write their complaints to stderr;
// the player gets one line from us instead.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

bool SdlBackend::OpenWindow(std::string& error) {
    // The game handles the terminating signals itself; the picture is paced by the game's own
    // clock, never by the display's refresh.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    int started = 0;
    {
        const QuietStderr quiet;
        started = SDL_Init(SDL_INIT_VIDEO);
    }
    if (started != 0) {
        error = "cannot open a window: no display (" + SdlError() + ")";
        SDL_Quit();
        return false;
    }
    videoStarted_ = true;
    // Where it finds no display SDL falls back on a driver that draws nowhere; that one is for
    // whoever names it in SDL_VIDEODRIVER, never a window for the player.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if ((!asked || !*asked) && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = "cannot open a window: no display (no X11 or Wayland display could be opened)";
        return false;
    }

    int scale = options_.scale;
    if (scale <= 0) {
        // Twice the size where the desktop has room for it with a title bar.
        SDL_Rect usable{};
        scale = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 2 * kScreenWidth &&
                        usable.h >= 2 * kScreenHeight + 30
                    ? 2
                    : 1;
    }
    fullscreen_ = options_.fullscreen;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kScreenWidth * scale, kScreenHeight * scale, flags);
    if (!window_) {
        error = "cannot open a window: " + SdlError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, kScreenWidth / 4, kScreenHeight / 4);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error = "cannot draw in the window: " + SdlError();
        return false;
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kScreenWidth, kScreenHeight);
    if (!texture_) {
        error = "cannot draw in the window: " + SdlError();
        return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    // Black from the first moment the window is seen.
    Draw();
    SDL_ShowWindow(window_);
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    // Key presses come as key events; no text input (and no input-method window) is needed.
    SDL_StopTextInput();
    Draw();
    return true;
}

void SdlBackend::OpenSound() {
    if (options_.mute) return;
    std::string failure;
    {
        const QuietStderr quiet;
        failure = StartSoundDevice();
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "najcas: no sound: %s; playing silently\n", failure.c_str());
    }
}

std::string SdlBackend::StartSoundDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SdlError();
    SDL_AudioSpec want{};
    want.freq = audioRate_;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(audioBuffer_);
    want.callback = &SdlBackend::AudioCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // SDL converts to whatever the card wants, so the speaker always renders 48 kHz mono.
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_ == 0) return SdlError();
    return {};  // it starts to play with the run
}

void SdlBackend::Finish(int /*status*/, int64_t tick) {
    if (finished_) return;
    finished_ = true;
    if (audio_ != 0) {
        SDL_CloseAudioDevice(audio_);
        audio_ = 0;
    }
    if (!options_.recordDemoPath.empty()) WriteDemo(tick);
    if (!options_.tickLogPath.empty()) WriteTickLog();
}

// One line an edge: the tick, its ideal run time and the run time at which the game passed it, in
// nanoseconds. A log that cannot be written costs the run nothing but a line on stderr.
void SdlBackend::WriteTickLog() {
    const std::string& path = options_.tickLogPath;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "najcas: --tick-log: %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    std::fputs("# tick ideal_ns actual_ns\n", f);
    for (const EdgePassed& e : tickLog_) {
        std::fprintf(f, "%lld %lld %lld\n", static_cast<long long>(e.tick),
                     static_cast<long long>(edges_.EdgeTime(e.tick)),
                     static_cast<long long>(e.actual));
    }
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "najcas: --tick-log: %s: %s\n", path.c_str(), std::strerror(errno));
    }
}

void SdlBackend::WriteDemo(int64_t finishTick) {
    Demo demo;
    demo.startNanosSinceMidnight = startNanos_;
    demo.record = options_.recordBytesAtStart;
    demo.keys = recorded_;
    demo.endTick = finishTick;
    demo.breakTick = breakTick_;
    WriteFileAtomically(options_.recordDemoPath, FormatDemo(demo, comments_));
}

void SdlBackend::ShowFatal(const std::string& report) {
    // A player who started the game from a terminal reads the report there.
    if (!window_ || isatty(STDERR_FILENO)) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kTitle, report.c_str(), window_);
}

// The clock and the waits.

int64_t SdlBackend::Now() {
    return MonotonicNanos() - originMonotonic_;
}

void SdlBackend::WaitUntil(int64_t deadline) {
    for (;;) {
        PumpEvents();
        if (QuitRequested()) break;
        const int64_t remaining = deadline - Now();
        if (remaining <= 0) break;
        if (remaining > 2 * kMillis) {
            // The coarse part asleep in the event wait, so keys and window events are handled
            // as they come; it wakes a millisecond or more before the deadline.
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, static_cast<int>((remaining - kMillis) / kMillis))) {
                HandleEvent(e);
            }
            continue;
        }
        const timespec at = MonotonicTimespec(originMonotonic_ + deadline);
        if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == 0) break;
    }
    if (!options_.tickLogPath.empty()) {
        waitDeadline_ = deadline;
        waitReturned_ = Now();
    }
    if (audio_ == 0) ConsumeDueTones();
}

// Keys.

void SdlBackend::DeliverKeys(int64_t tick, KeyQueue& queue) {
    if (!options_.tickLogPath.empty() && tick > 0) {
        // The edge was passed when the wait for it returned, or now when it came outside a wait.
        const bool waited = waitDeadline_ == edges_.EdgeTime(tick);
        tickLog_.push_back(EdgePassed{tick, waited ? waitReturned_ : Now()});
    }
    PumpEvents();
    auto enter = [&](const std::string& code) {
        if (queue.Push(code) && !options_.recordDemoPath.empty()) {
            recorded_.push_back(DemoKey{tick, code, 0});
        }
    };
    if (const Demo* demo = options_.playDemo) {
        for (; nextDemoKey_ < demo->keys.size() && demo->keys[nextDemoKey_].tick <= tick;
             ++nextDemoKey_) {
            enter(demo->keys[nextDemoKey_].code);
        }
    }
    for (const std::string& code : arrived_) enter(code);
    arrived_.clear();
    const Demo* demo = options_.playDemo;
    if (demo ? demo->breakTick && tick >= *demo->breakTick : breakPressed_) {
        if (!breakRequested_ && !breakTick_) breakTick_ = tick;
        breakRequested_ = true;
        breakPressed_ = false;
    }
}

// A played demo ends as a closed window does: in the first wait after its end tick.
bool SdlBackend::AtEdge(int64_t tick, const ScreenSurface&) {
    const Demo* demo = options_.playDemo;
    if (demo && demo->endTick && tick >= *demo->endTick) demoEnded_ = true;
    return false;
}

void SdlBackend::MissedTick(int64_t tick) {
    if (options_.recordDemoPath.empty()) return;
    comments_.emplace_back(tick, "missed tick " + std::to_string(tick));
}

bool SdlBackend::BreakRequested() {
    return std::exchange(breakRequested_, false);
}

bool SdlBackend::QuitRequested() {
    return closeRequested_ || demoEnded_ || gQuitSignal != 0;
}

void SdlBackend::PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    if (needRedraw_) Draw();
}

void SdlBackend::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            closeRequested_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    closeRequested_ = true;
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_RESTORED:
                    needRedraw_ = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_RENDER_DEVICE_RESET:
            // The texture went with the device; a new one gets the last picture again.
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
            if (texture_) {
                SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
                if (haveShown_) Upload();
            }
            needRedraw_ = true;
            break;
        case SDL_RENDER_TARGETS_RESET:
            needRedraw_ = true;
            break;
        case SDL_KEYDOWN:
            HandleKey(e.key);
            break;
        default:
            break;
    }
}

void SdlBackend::HandleKey(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    const SDL_Scancode sc = key.keysym.scancode;
    const uint16_t mod = key.keysym.mod;
    switch (PlatformHotkey(sym, sc, mod)) {
        case Hotkey::ToggleFullscreen:
            if (!key.repeat) ToggleFullscreen();
            return;
        case Hotkey::Screenshot:
            if (!key.repeat) Screenshot();
            return;
        case Hotkey::Break:
            // Noticed at the next tick edge, as keys are, so that a demo can say when.
            breakPressed_ = true;
            return;
        case Hotkey::Quit:
            closeRequested_ = true;
            return;
        case Hotkey::None:
            break;
    }
    // While a demo plays, its keys are the only ones the game gets.
    if (options_.playDemo) return;
    std::optional<std::string> code = PcKeyCode(sym, sc, mod);
    if (code && arrived_.size() < kMaxArrivedKeys) arrived_.push_back(std::move(*code));
}

void SdlBackend::ToggleFullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    needRedraw_ = true;
}

void SdlBackend::Screenshot() {
    if (!haveShown_) return;
    const std::string name = ScreenshotName();
    try {
        WritePng(name, *shown_);
        std::error_code ec;
        const std::filesystem::path where = std::filesystem::absolute(name, ec);
        std::printf("najcas: screenshot %s\n", ec ? name.c_str() : where.c_str());
        std::fflush(stdout);
    } catch (const PlatformError& e) {
        std::fprintf(stderr, "najcas: screenshot: %s\n", e.what());
    }
}

// The picture.

void SdlBackend::Present(const ScreenSurface& surface, bool changed) {
    if (changed || !haveShown_) {
        *shown_ = surface;
        haveShown_ = true;
        Upload();
    } else if (!needRedraw_) {
        return;  // a still picture costs nothing
    }
    Draw();
    if (startupProbe_ >= 0) ProbeStartup();
}

// For measuring the start-up: the time from the program's start (given by whoever started it) to
// the first picture with more than one colour in the window, which is the title screen.
void SdlBackend::ProbeStartup() {
    const auto& px = shown_->pixels;
    if (std::all_of(px.begin(), px.end(), [&](uint8_t c) { return c == px[0]; })) return;
    std::fprintf(stderr, "najcas: first picture %lld us after exec\n",
                 static_cast<long long>((MonotonicNanos() - startupProbe_) / 1000));
    startupProbe_ = -1;
}

void SdlBackend::Upload() {
    if (!texture_) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    if (pitch == kScreenWidth * 4) {
        SurfaceToRgba(*shown_, static_cast<uint32_t*>(pixels));
    } else {
        rgba_.resize(static_cast<size_t>(kScreenWidth * kScreenHeight));
        SurfaceToRgba(*shown_, rgba_.data());
        for (int y = 0; y < kScreenHeight; ++y) {
            std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch,
                        rgba_.data() + static_cast<ptrdiff_t>(y) * kScreenWidth, kScreenWidth * 4);
        }
    }
    SDL_UnlockTexture(texture_);
}

void SdlBackend::Draw() {
    needRedraw_ = false;
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (haveShown_ && texture_) {
        const PictureRect r = FitPicture(w, h);
        const SDL_Rect dst{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
}

// The speaker.

void SdlBackend::AudioCallback(void* self, Uint8* stream, int bytes) {
    static_cast<SdlBackend*>(self)->FillAudio(reinterpret_cast<int16_t*>(stream),
                                              static_cast<size_t>(bytes) / sizeof(int16_t));
}

// The speaker keeps to the device's clock and to run time as LiveSpeaker describes.
void SdlBackend::FillAudio(int16_t* out, size_t count) {
    speaker_.Fill(out, count, Now());
}

void SdlBackend::ConsumeDueTones() {
    const int64_t now = Now();
    ScheduledTone t;
    while (tones_.Peek(t) && t.startNanos <= now) tones_.Pop(t);
}

int64_t SdlBackend::SoundDrainedAt(int64_t scheduledEnd) {
    if (audio_ == 0) return scheduledEnd;
    return speaker_.HeardBy(scheduledEnd);
}

}  // namespace naj
