#include "backends/sdl/sdl_backend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends/input/key_press.h"
#include "backends/picture/screenshot.h"
#include "backends/picture/true_colour.h"
#include "backends/sdl/key_map.h"
#include "backends/sdl/viewport.h"
#include "backends/sdl/window_icon.h"
#include "backends/sdl/x11_title.h"
#include "base/error.h"
#include "base/standard_streams.h"
#include "runtime/clock.h"
#include "runtime/keys.h"

namespace naj {

namespace {

constexpr char kTitle[] =
    "NAJ \xC4\x8C"
    "AS";                                   // NAJ ČAS in UTF-8
constexpr char kDash[] = " \xE2\x80\x94 ";  // an em dash between the title's parts
// How long the title tells what was just done (a screenshot's file name).
constexpr int64_t kNoticeNanos = 2 * kNanosPerSecond;
// While paused, how often the quit signals and the title are looked at.
constexpr int kPausedPollMillis = 100;

std::string SdlError() {
    const char* e = SDL_GetError();
    return e && *e ? e : "unknown reason";
}

}  // namespace

// Construction and the end of the run.

SdlBackend::SdlBackend(const SdlOptions& options)
    : options_(options), shown_(std::make_unique<ScreenSurface>()) {
    sound_.SetVolume(options.volume);
}

std::unique_ptr<SdlBackend> SdlBackend::Create(const SdlOptions& options, std::string& error) {
    // A sound server is given more than the one buffer SDL asks it to hold: with one buffer in
    // all, a busy machine that keeps the sound thread waiting a few milliseconds breaks a tone. Its
    // client library takes the stream's latency from the environment, set while the program has
    // no other thread; a player's own setting stands.
    ::setenv("PULSE_LATENCY_MSEC", kSoundServerLatencyMillis, 0);
    std::unique_ptr<SdlBackend> b(new SdlBackend(options));
    if (!b->OpenWindow(error)) return nullptr;
    b->OpenSound();
    b->signals_.emplace();
    // The run starts now that the window stands, so that opening it costs the game no ticks.
    b->clock_.Start(options.startOfDay);
    if (b->audio_ != 0) SDL_PauseAudioDevice(b->audio_, 0);
    return b;
}

SdlBackend::~SdlBackend() {
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
    if (sharp_) SDL_DestroyTexture(sharp_);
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
    SDL_Rect usable{};
    const bool knowDesktop = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    const int fitting = knowDesktop ? LargestFittingScale(usable.w, usable.h) : 1;
    if (scale <= 0) {
        // Twice the size where the desktop has room for it with a title bar.
        scale = std::min(fitting, 2);
    } else if (knowDesktop && scale > fitting) {
        if (options_.scaleReduced) options_.scaleReduced(scale, usable.w, usable.h, fitting);
        scale = fitting;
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
    title_ = kTitle;
    UpdateTitle();
    if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<unsigned char*>(kWindowIconRgba), kWindowIconSize, kWindowIconSize, 32,
            kWindowIconSize * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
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
    // The window is drawn first by the game's first picture, black, a millisecond or two from
    // now; the renderer's first frame is slow, and there it falls in the game's first wait.
    SDL_ShowWindow(window_);
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    // Key presses come as key events; no text input (and no input-method window) is needed.
    SDL_StopTextInput();
    return true;
}

// Gamepads are welcome, not needed: those plugged in now and later announce themselves as
// events. Finding them takes a few milliseconds, so the back end looks in its first idle moment,
// long before the title; their events count while the window is in the background too, so that
// a button can end a pause.
void SdlBackend::StartGamepads() {
    padsStarted_ = true;
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const QuietStderr quiet;
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlBackend::OpenSound() {
    if (options_.mute) return;
    std::string failure;
    {
        const QuietStderr quiet;
        failure = StartSoundDevice();
    }
    if (!failure.empty()) {
        ReportLine("no sound: " + failure + "; playing silently");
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
    sound_.Start(audioRate_, audioBuffer_, audioBuffer_);
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && std::strcmp(driver, "pulseaudio") == 0) {
        const char* millis = std::getenv("PULSE_LATENCY_MSEC");
        if (const int ms = millis ? std::atoi(millis) : 0; ms > 0 && ms <= 1000) {
            sound_.SetDeviceLatency(ms * audioRate_ / 1000);
        }
    }
    return {};  // it starts to play with the run
}

void SdlBackend::Finish(int /*status*/, int64_t /*tick*/) {
    if (finished_) return;
    finished_ = true;
    router_.Finish();
    if (audio_ != 0) {
        SDL_CloseAudioDevice(audio_);
        audio_ = 0;
        sound_.Stop();
    }
}

namespace {

// The status a terminating signal ends the program with while the report's box is shown.
volatile std::sig_atomic_t fatalStatus = 1;

void EndWhileShowingFatal(int) {
    ::_exit(fatalStatus);
}

}  // namespace

void SdlBackend::ShowFatal(const std::string& report, int status) {
    // A player who started the game from a terminal reads the report there.
    if (!window_ || isatty(STDERR_FILENO)) return;
    if (!haveShown_) Draw();  // black behind the box, not whatever the desktop left there
    // The box waits for its button in the desktop's own loop, where no wait of ours sees a
    // signal: a signal ends the program at once, with the status it ends with anyway, since
    // everything the run writes has been written.
    fatalStatus = status;
    struct sigaction action {
    }, previous[3];
    action.sa_handler = EndWhileShowingFatal;
    sigemptyset(&action.sa_mask);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i) sigaction(signals[i], &action, &previous[i]);
    if (QuitSignals::Received()) ::_exit(status);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kTitle, report.c_str(), window_);
    for (int i = 0; i < 3; ++i) sigaction(signals[i], &previous[i], nullptr);
}

// The clock and the waits.

void SdlBackend::WaitUntil(int64_t deadline) {
    if (replaying()) {
        replay_.WaitUntil(deadline, *this);
    } else {
        clock_.WaitUntil(deadline, *this);
    }
}

bool SdlBackend::HandleEvents() {
    PumpEvents();
    return QuitRequested();
}

void SdlBackend::WaitForEvents(int millis) {
    if (!padsStarted_ && millis >= kGamepadStartMillis) {
        StartGamepads();
        return;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, millis)) HandleEvent(e);
}

// Keys.

void SdlBackend::TakeKeys(int64_t /*tick*/, std::vector<std::string>& codes) {
    PumpEvents();
    keys_.Take(codes);
}

void SdlBackend::PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    gamepad_.Repeat(clock_.Now(), padKeys_);
    keys_.ArriveAll(padKeys_);
    ExpireNotice();
    // Until the game's first picture, which comes at once, the window waits for it.
    if (needRedraw_ && haveShown_) Draw();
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
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (options_.focusPause && router_.FocusLost() == KeyAction::Pause) Pause();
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
            if (sharp_) SDL_DestroyTexture(sharp_);
            sharp_ = nullptr;
            sharpFactor_ = 0;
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
        case SDL_CONTROLLERDEVICEADDED:
            OpenGamepad(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            CloseGamepad(e.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            HandlePadButton(e.cbutton, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            HandlePadAxis(e.caxis);
            break;
        default:
            break;
    }
}

void SdlBackend::HandleKey(const SDL_KeyboardEvent& key) {
    KeyRoute route =
        router_.Key(ClassifyPress(SdlKeyPress(key.keysym.sym, key.keysym.scancode, key.keysym.mod)),
                    key.repeat != 0);
    switch (route.action) {
        case KeyAction::Game:
            keys_.Arrive(std::move(route.code));
            break;
        case KeyAction::ToggleFullscreen:
            ToggleFullscreen();
            break;
        case KeyAction::Screenshot:
            Screenshot();
            break;
        case KeyAction::Break:
            keys_.Break();
            break;
        case KeyAction::Quit:
            closeRequested_ = true;
            break;
        case KeyAction::Pause:
            Pause();
            break;
        case KeyAction::GoOn:
        case KeyAction::None:
            break;
    }
}

// Pause.

void SdlBackend::Pause() {
    UpdateTitle();
    if (audio_ != 0) SDL_PauseAudioDevice(audio_, 1);
    clock_.Pause();
    gamepad_.Pause();
    // The game stands in a wait or at an edge taking its keys, and finds run time where it was.
    // Every event is handled as ever; the router says when the game goes on.
    while (router_.paused() && !closeRequested_ && !QuitSignals::Received()) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, kPausedPollMillis)) {
            HandleEvent(e);
            if (!router_.paused()) break;
        }
        ExpireNotice();
        if (needRedraw_) Draw();
    }
    router_.EndPause();
    clock_.Resume();
    // A direction held through the pause repeats as if just pressed.
    gamepad_.Resume(clock_.Now());
    if (audio_ != 0) SDL_PauseAudioDevice(audio_, 0);
    UpdateTitle();
}

// The record file held by another copy of the game.

bool SdlBackend::WaitForRecord(const std::string& notice, const ScreenSurface& surface) {
    if (notice != recordWait_) {
        recordWait_ = notice;
        UpdateTitle();
    }
    // What the game has drawn so far, once; then again whenever the window needs it.
    Present(surface, !waitingForRecord_);
    waitingForRecord_ = true;
    WaitForEvents(10);
    PumpEvents();
    return !keys_.Holds("\x1B");
}

void SdlBackend::RecordNote(const std::string& note) {
    waitingForRecord_ = false;
    recordWait_.clear();
    if (note.empty()) {
        UpdateTitle();
        return;
    }
    std::fprintf(stderr, "najcas: %s\n", note.c_str());
    ShowNotice(note);
}

// The title.

void SdlBackend::UpdateTitle() {
    std::string title = kTitle;
    if (options_.playingDemo) title += std::string(kDash) + "playing a demo";
    if (!options_.todaysRun.empty()) title += kDash + ("today's run, " + options_.todaysRun);
    if (router_.paused()) title += std::string(kDash) + "paused, any key goes on";
    if (!recordWait_.empty()) title += kDash + recordWait_;
    if (!notice_.empty()) title += kDash + notice_;
    if (title == title_ || !window_) return;
    title_ = title;
    SDL_SetWindowTitle(window_, title_.c_str());
    SetX11Title(window_, title_);
}

void SdlBackend::ShowNotice(std::string notice) {
    notice_ = std::move(notice);
    noticeUntil_ = MonotonicNanos() + kNoticeNanos;
    UpdateTitle();
}

void SdlBackend::ExpireNotice() {
    if (notice_.empty() || MonotonicNanos() < noticeUntil_) return;
    notice_.clear();
    UpdateTitle();
}

// Gamepads.

void SdlBackend::OpenGamepad(int deviceIndex) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (SDL_GameController* pad : pads_) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) return;
    }
    if (SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex)) pads_.push_back(pad);
}

void SdlBackend::CloseGamepad(SDL_JoystickID instance) {
    for (auto it = pads_.begin(); it != pads_.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == instance) {
            SDL_GameControllerClose(*it);
            pads_.erase(it);
            gamepad_.ReleaseAll();
            return;
        }
    }
}

namespace {

// SDL names a pad's face buttons as they sit on the pads it was first made for: A the lower one.
std::optional<PadButton> PadButtonOf(uint8_t button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadButton::South;
        case SDL_CONTROLLER_BUTTON_B:
            return PadButton::East;
        case SDL_CONTROLLER_BUTTON_X:
            return PadButton::West;
        case SDL_CONTROLLER_BUTTON_Y:
            return PadButton::North;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return PadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return PadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_START:
            return PadButton::Start;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadButton::Select;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadButton::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadButton::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadButton::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadButton::Right;
        default:
            return std::nullopt;
    }
}

}  // namespace

void SdlBackend::HandlePadButton(const SDL_ControllerButtonEvent& button, bool down) {
    // Paused, any button goes on, and does nothing else.
    if (down && router_.Button() == KeyAction::GoOn) return;
    if (const auto b = PadButtonOf(button.button)) {
        gamepad_.SetButton(*b, down, clock_.Now(), padKeys_);
    }
    keys_.ArriveAll(padKeys_);
}

void SdlBackend::HandlePadAxis(const SDL_ControllerAxisEvent& axis) {
    if (axis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        gamepad_.SetStick(StickAxis::Horizontal, axis.value, clock_.Now(), padKeys_);
    } else if (axis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        gamepad_.SetStick(StickAxis::Vertical, axis.value, clock_.Now(), padKeys_);
    }
    keys_.ArriveAll(padKeys_);
}

void SdlBackend::ToggleFullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    needRedraw_ = true;
}

void SdlBackend::Screenshot() {
    if (!haveShown_) return;
    if (const auto name = SaveScreenshot(*shown_)) ShowNotice("screenshot " + *name);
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
    probe_.Shown(*shown_);
}

void SdlBackend::Upload() {
    if (!texture_) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    if (pitch == kScreenWidth * 4) {
        SurfaceToArgb(*shown_, static_cast<uint32_t*>(pixels));
    } else {
        rgba_.resize(static_cast<size_t>(kScreenWidth * kScreenHeight));
        SurfaceToArgb(*shown_, rgba_.data());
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
        const Viewport v = FitViewport(w, h, options_.integerScaling);
        const SDL_Rect dst{v.picture.x, v.picture.y, v.picture.w, v.picture.h};
        // Whole pixels are drawn as they are; a picture shrunk below 1x is smoothed.
        SDL_SetTextureScaleMode(
            texture_, v.picture.w < kScreenWidth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        SDL_Texture* source = texture_;
        if (v.sharpFactor > 0 && RenderSharp(v.sharpFactor)) source = sharp_;
        SDL_RenderCopy(renderer_, source, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
}

bool SdlBackend::RenderSharp(int factor) {
    if (factor != sharpFactor_) {
        if (sharp_) SDL_DestroyTexture(sharp_);
        sharp_ = nullptr;
        sharpFactor_ = factor;
        SDL_RendererInfo info{};
        const bool fits =
            SDL_GetRendererInfo(renderer_, &info) == 0 &&
            (info.max_texture_width == 0 || info.max_texture_width >= kScreenWidth * factor) &&
            (info.max_texture_height == 0 || info.max_texture_height >= kScreenHeight * factor);
        if (fits && SDL_RenderTargetSupported(renderer_)) {
            sharp_ =
                SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  kScreenWidth * factor, kScreenHeight * factor);
        }
        if (sharp_) SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
    }
    if (!sharp_ || SDL_SetRenderTarget(renderer_, sharp_) != 0) return false;
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    return true;
}

// The speaker.

void SdlBackend::AudioCallback(void* self, Uint8* stream, int bytes) {
    static_cast<SdlBackend*>(self)->FillAudio(reinterpret_cast<int16_t*>(stream),
                                              static_cast<size_t>(bytes) / sizeof(int16_t));
}

// The speaker keeps to the device's clock and to run time as LiveSpeaker describes; a played
// demo's sound to the run time its pace gives the real clock.
void SdlBackend::FillAudio(int16_t* out, size_t count) {
    sound_.Fill(out, count, replaying() ? replay_.Heard() : clock_.Now());
}

}  // namespace naj
