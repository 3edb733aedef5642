#include "platform/sdl/sdl_backend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
// Keys held back for the next edge; a keyboard buffer holds far fewer.
constexpr size_t kMaxArrivedKeys = 64;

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

}  // namespace

// Construction and the end of the run.

SdlBackend::SdlBackend(const SdlOptions& options)
    : options_(options), shown_(std::make_unique<ScreenSurface>()) {
    arrived_.reserve(kMaxArrivedKeys);
}

std::unique_ptr<SdlBackend> SdlBackend::Create(const SdlOptions& options, std::string& error) {
    std::unique_ptr<SdlBackend> b(new SdlBackend(options));
    if (!b->OpenWindow(error)) return nullptr;
    b->OpenSound();
    b->signals_.emplace();
    // The run starts now that the window stands, so that opening it costs the game no ticks.
    b->clock_.Start(options.startOfDay);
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
    signals_.reset();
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

void SdlBackend::Finish(int /*status*/, int64_t /*tick*/) {
    if (finished_) return;
    finished_ = true;
    if (audio_ != 0) {
        SDL_CloseAudioDevice(audio_);
        audio_ = 0;
    }
}

void SdlBackend::ShowFatal(const std::string& report) {
    // A player who started the game from a terminal reads the report there.
    if (!window_ || isatty(STDERR_FILENO)) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kTitle, report.c_str(), window_);
}

// The clock and the waits.

void SdlBackend::WaitUntil(int64_t deadline) {
    clock_.WaitUntil(deadline, *this);
    if (audio_ == 0) ConsumeDueTones();
}

bool SdlBackend::HandleEvents() {
    PumpEvents();
    return QuitRequested();
}

void SdlBackend::WaitForEvents(int millis) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, millis)) HandleEvent(e);
}

// Keys.

void SdlBackend::TakeKeys(int64_t /*tick*/, std::vector<std::string>& codes) {
    PumpEvents();
    for (std::string& code : arrived_) codes.push_back(std::move(code));
    arrived_.clear();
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

}  // namespace naj
