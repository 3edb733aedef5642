// najcas as a libretro core: the program for RetroArch, Kodi, GNOME Games and any other libretro
// frontend. The frontend paces the game a frame at a time (see LibretroBackend); the session is
// assembled as every entry point assembles it. Without content the game is played live, its best
// time kept as the core's save RAM (the four bytes of NAJ.CAS, which the frontend keeps as its
// .srm); a najcas demo loaded as content plays as --play plays it, with the demo's own record in
// that content's save RAM. A saved state is the session so far: its start, its record and its keys
// with their ticks, and the frame and tick it stood at, sealed by its length and a checksum
// (core_state.h); loading one plays the session again at full speed, unheard, to that frame, and
// the game goes on from there with the frontend's keys.
#include <libretro.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core_options.h"
#include "app/core_state.h"
#include "app/session.h"
#include "app/session_trace.h"
#include "backends/input/gamepad.h"
#include "backends/libretro/libretro_backend.h"
#include "backends/libretro/retro_keys.h"
#include "backends/live/real_clock.h"
#include "backends/picture/true_colour.h"
#include "base/error.h"
#include "base/standard_streams.h"
#include "game/game.h"
#include "replay/daily.h"
#include "runtime/save_ram_record_store.h"

#ifndef NAJCAS_VERSION
#define NAJCAS_VERSION "dev"
#endif

namespace {

using naj::libretro::FramePacing;
using naj::libretro::LibretroBackend;
using naj::libretro::Pacing;

constexpr size_t kRecordBytes = naj::kBestTimeRecordLength;
// Where the session's trace goes, as --trace writes it: for the curious and the tests.
constexpr char kTraceVariable[] = "NAJCAS_LIBRETRO_TRACE";

struct Frontend {
    retro_environment_t environment = nullptr;
    retro_video_refresh_t video = nullptr;
    retro_audio_sample_batch_t audio = nullptr;
    retro_input_poll_t poll = nullptr;
    retro_input_state_t input = nullptr;
    retro_log_printf_t log = nullptr;
    bool canDupe = false;
    bool slovenian = false;  // the player's locale is Slovenian
    // The options as last read, and the frame rate the frontend was last told.
    naj::libretro::CoreOptions options;
    double toldFramesPerSecond = 0;
};
Frontend frontend;

void Log(retro_log_level level, const std::string& text) {
    if (frontend.log) {
        frontend.log(level, "%s%s\n", naj::kReportPrefix, text.c_str());
    } else {
        naj::ReportLine(text);
    }
}

void LogError(const std::string& report) {
    Log(RETRO_LOG_ERROR, report);
}

void AvInfo(double framesPerSecond, retro_system_av_info& info) {
    std::memset(&info, 0, sizeof info);
    info.geometry = {naj::kScreenWidth, naj::kScreenHeight, naj::kScreenWidth, naj::kScreenHeight,
                     4.0f / 3.0f};
    info.timing = {framesPerSecond, static_cast<double>(naj::kSampleRate)};
}

// What the player must know (a state or a content that cannot be used, a game that failed; or
// that the game is today's run): in the log, and on the screen through the frontend's messages
// where it shows them.
void Show(const std::string& text, retro_log_level level = RETRO_LOG_ERROR) {
    Log(level, text);
    if (!frontend.environment) return;
    constexpr unsigned kShownMs = 5000;
    unsigned version = 0;
    if (frontend.environment(RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION, &version) &&
        version >= 1) {
        const retro_message_ext message{text.c_str(),
                                        kShownMs,
                                        3,
                                        level,
                                        RETRO_MESSAGE_TARGET_OSD,
                                        RETRO_MESSAGE_TYPE_NOTIFICATION,
                                        -1};
        frontend.environment(RETRO_ENVIRONMENT_SET_MESSAGE_EXT,
                             const_cast<retro_message_ext*>(&message));
        return;
    }
    const retro_message message{text.c_str(), kShownMs * 60 / 1000};
    frontend.environment(RETRO_ENVIRONMENT_SET_MESSAGE, const_cast<retro_message*>(&message));
}

// The save RAM keeps a longer best time than the one the session saves (a state loaded from long
// ago plays on with the best time it had then).
bool KeepsLonger(std::string_view kept, std::string_view bytes) {
    return naj::DecodeBestTime(bytes) < naj::DecodeBestTime(kept);
}

// A frontend asks for no particular back end: the core has one, opened at the time of day of the
// demo it plays (the content, or the session of a saved state), of today's run's start, or of now
// for a live game.
struct CoreRequest {
    std::optional<int64_t> startNanosSinceMidnight;  // today's run's
};

std::unique_ptr<LibretroBackend> OpenFrames(const CoreRequest& request, const naj::Demo* demo,
                                            std::string&) {
    if (demo) return std::make_unique<LibretroBackend>(demo->startNanosSinceMidnight);
    if (request.startNanosSinceMidnight)
        return std::make_unique<LibretroBackend>(*request.startNanosSinceMidnight);
    int64_t midnightMonotonic = 0;
    return std::make_unique<LibretroBackend>(naj::NanosSinceLocalMidnight(midnightMonotonic));
}

// Today's run as a game started now plays it: the UTC day now, taken once.
naj::DailyRun TodaysRun() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return naj::DailyRunAt(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

const naj::BackendEntry<CoreRequest, LibretroBackend> kBackends[] = {
    {"libretro", [](const CoreRequest&) { return true; }, OpenFrames},
};

class Core {
  public:
    Core() { naj::SurfaceToArgb(*pictured_, picture_.data()); }
    ~Core() { StopSession(); }

    bool Load(const retro_game_info* game);
    void Unload() {
        StopSession();
        content_.reset();
    }
    void Reset() { StopSession(); }
    void RunFrame();
    std::string State() const;
    bool LoadState(std::string_view bytes);
    std::array<uint8_t, kRecordBytes>& saveRam() { return saveRam_; }
    const LibretroBackend* backend() const { return backend_.get(); }

    void Key(bool down, unsigned keycode, uint16_t modifiers);
    // The device the player chose for the first port: the RetroPad is read unless it is the
    // keyboard alone (or nothing), so that keys the frontend also binds to the pad count once.
    void UsePad(unsigned device) {
        readPad_ = (device & RETRO_DEVICE_MASK) == RETRO_DEVICE_JOYPAD ||
                   (device & RETRO_DEVICE_MASK) == RETRO_DEVICE_ANALOG;
        if (!readPad_) pad_.ReleaseAll();
    }

  private:
    void StartSession(std::optional<naj::CoreState> from);
    // The session, picked up from `from` if there is one, with the pictures between the clears
    // `undrawn` left undrawn; whether it was played again exactly as those clears said.
    bool OpenSession(const std::optional<naj::CoreState>& from,
                     const std::optional<naj::ScreenClears>& undrawn);
    void StopSession();
    // The session has ended: its trace is made whole.
    void SessionEnded();
    void ReadPad(int64_t now);

    std::optional<naj::Demo> content_;
    std::string contentPath_;  // where the content was read from, if from a file
    std::array<uint8_t, kRecordBytes> saveRam_{};
    // The session: the saved state's session it was picked up from (which it plays), its back
    // end, its record, its trace, and what its run gave.
    std::optional<naj::Demo> resumed_;
    std::unique_ptr<LibretroBackend> backend_;
    std::unique_ptr<naj::SaveRamRecordStore> record_;
    std::unique_ptr<naj::Session> session_;
    naj::TraceOutput trace_;
    naj::SessionResult result_;
    // The clear of the screen before the session's first title screen (0 before it).
    struct FirstTitle : naj::GameObserver {
        void TitleShown(int64_t, const naj::GameState&) override {
            if (clear == 0 && backend) clear = backend->clears();
        }
        const LibretroBackend* backend = nullptr;
        int64_t clear = 0;
    } firstTitle_;
    int64_t frame_ = 0;
    // How the frames cut the session's time (the pacing chosen where it started).
    FramePacing frames_{Pacing::Sixty, 0};
    bool shutdown_ = false;
    naj::Gamepad pad_;
    bool readPad_ = true;
    std::vector<std::string> codes_;
    // The frame given to the frontend, and the surface it shows.
    std::vector<uint32_t> picture_ = std::vector<uint32_t>(naj::kScreenWidth * naj::kScreenHeight);
    std::unique_ptr<naj::ScreenSurface> pictured_ = std::make_unique<naj::ScreenSurface>();
    std::vector<int16_t> samples_;
};

std::unique_ptr<Core> core;

bool Core::Load(const retro_game_info* game) {
    content_.reset();
    contentPath_.clear();
    if (game && (game->data || game->path)) {
        naj::DemoSource source{game->path ? game->path : "content", std::nullopt};
        if (game->data)
            source.text = std::string_view(static_cast<const char*>(game->data), game->size);
        try {
            // The frontend paces the clock: a demo without an end plays until it is closed.
            content_ = naj::LoadSessionDemo(source);
        } catch (const naj::Refusal& e) {
            Show(std::string("The content cannot be played: ") + e.what());
            return false;
        }
        if (game->path) contentPath_ = game->path;
    }
    return true;
}

// The clears of the screen in the session of a saved state up to where it stood: the last one
// before its first title screen (the game's own start) and the last of all; none before that
// title. Found by playing the session once with no picture and no sound: the pictures between
// those two clears are never seen, for the last clear wipes them, and what the game's start draws
// (its images) is.
std::optional<naj::ScreenClears> CountClears(const naj::CoreState& state) {
    LibretroBackend counting(state.session.startNanosSinceMidnight);
    counting.LeaveUndrawn(1, INT64_MAX);
    const FramePacing frames(state.pacing, state.session.startNanosSinceMidnight);
    counting.SilentUntil(frames.End(state.frame));
    struct FirstTitle : naj::GameObserver {
        explicit FirstTitle(const LibretroBackend& b) : backend(b) {}
        void TitleShown(int64_t, const naj::GameState&) override {
            if (clear == 0) clear = backend.clears();
        }
        const LibretroBackend& backend;
        int64_t clear = 0;
    } firstTitle(counting);
    naj::SessionSetup setup;
    setup.demo = &state.session;
    setup.liveAfterTick = state.tick;
    setup.events = &firstTitle;
    naj::Session session(std::move(setup));
    counting.Start([&] { session.Run(counting); });
    counting.RunUntil(frames.End(state.frame));
    const int64_t last = counting.clears();
    counting.Stop();
    if (firstTitle.clear == 0) return std::nullopt;
    return naj::ScreenClears{firstTitle.clear, last};
}

// The session starts at the first frame, once the frontend has put its saved best time in the
// save RAM; or, picked up from a saved state, where that state stood: played again with the
// pictures that a later clear wipes left undrawn, between the clears the state says (counted
// first where it says none). Played otherwise than they say (a state made by hand, or an image
// captured from a picture left undrawn and put after all), it is played again: between the
// clears counted, and at last drawn whole.
void Core::StartSession(std::optional<naj::CoreState> from) {
    if (!from) {
        OpenSession(std::nullopt, std::nullopt);
        return;
    }
    bool counted = !from->clears;
    std::optional<naj::ScreenClears> clears = counted ? CountClears(*from) : from->clears;
    if (OpenSession(from, clears)) return;
    if (!counted) {
        StopSession();
        clears = CountClears(*from);
        if (OpenSession(from, clears)) return;
    }
    StopSession();
    OpenSession(from, std::nullopt);
}

bool Core::OpenSession(const std::optional<naj::CoreState>& from,
                       const std::optional<naj::ScreenClears>& undrawn) {
    naj::SessionSetup setup;
    std::optional<std::string> record;
    if (content_) {
        // The content is played whole, its end included; a saved state of it says how far.
        setup.demo = &*content_;
        record = content_->record;
        // The content's save RAM holds what the demo's game makes of its own record.
        saveRam_.fill(0);
        if (record)
            std::memcpy(saveRam_.data(), record->data(), std::min(record->size(), kRecordBytes));
    } else if (from) {
        resumed_ = from->session;
        setup.demo = &*resumed_;
        setup.liveAfterTick = from->tick;
        record = resumed_->record;
    } else if (saveRam_ != std::array<uint8_t, kRecordBytes>{}) {
        record = std::string(saveRam_.begin(), saveRam_.end());
    }  // else a save RAM of zeros: no best time kept yet, as a missing NAJ.CAS
    // A new game without content is today's run where the option says so (read as it starts: a
    // change in the menu takes effect where the game starts again).
    CoreRequest request;
    std::optional<naj::DailyRun> today;
    if (!setup.demo && frontend.options.daily) {
        today = TodaysRun();
        request.startNanosSinceMidnight = today->startNanos;
    }
    std::string error;
    backend_ = naj::OpenBackend(kBackends, request, setup.demo, error);
    if (!backend_) throw naj::PlatformError(naj::kExitCannotStart, error);
    if (undrawn) backend_->LeaveUndrawn(undrawn->gameStart, undrawn->last);
    firstTitle_ = {};
    firstTitle_.backend = backend_.get();
    setup.events = &firstTitle_;
    record_ = std::make_unique<naj::SaveRamRecordStore>(record, saveRam_, KeepsLonger);
    setup.bestTime = record_.get();
    // The session is kept, for the states saved of it.
    setup.keepSession = true;
    setup.report = LogError;
    if (const char* path = std::getenv(kTraceVariable); path && *path) {
        std::vector<naj::ReadByRun> reads;
        if (!contentPath_.empty())
            reads.push_back({contentPath_, "the content being played (" + contentPath_ + ")"});
        try {
            trace_ = naj::TraceOutput::File(kTraceVariable, path, reads);
        } catch (const naj::Refusal& e) {
            Log(RETRO_LOG_ERROR, std::string(e.what()) + "; the game is played without a trace");
        }
    }
    setup.trace = trace_.stream();
    session_ = std::make_unique<naj::Session>(std::move(setup));
    result_ = {};
    backend_->Start([this] { result_ = session_->Run(*backend_); });
    frame_ = 0;
    shutdown_ = false;
    frames_ = FramePacing(from ? from->pacing : frontend.options.pacing,
                          backend_->StartNanosSinceMidnight());
    if (today)
        Show((frontend.slovenian ? "Današnja igra, " : "Today's run, ") + today->dayText,
             RETRO_LOG_INFO);
    if (!from) return true;
    frame_ = from->frame;
    backend_->SilentUntil(frames_.End(frame_));
    backend_->RunUntil(frames_.End(frame_));
    std::vector<int16_t> unheard;
    backend_->TakeSound(frames_.End(frame_), unheard);
    return !backend_->undrawnNeeded() && (!undrawn || (backend_->clears() == undrawn->last &&
                                                       firstTitle_.clear == undrawn->gameStart));
}

void Core::SessionEnded() {
    trace_.Finish(result_.traceError, LogError);
    if (result_.status != 0)
        Show("The game ended with an error after " + std::to_string(result_.ticks) + " ticks: " +
             (result_.fatal.empty() ? "status " + std::to_string(result_.status) : result_.fatal));
}

void Core::StopSession() {
    if (backend_) {
        const bool running = !backend_->ended();
        backend_->Stop();
        if (running) SessionEnded();
    }
    backend_.reset();
    session_.reset();
    record_.reset();
    resumed_.reset();
    trace_ = naj::TraceOutput();
    pad_.ReleaseAll();
}

void Core::Key(bool down, unsigned keycode, uint16_t modifiers) {
    if (!down || !backend_) return;
    const naj::PressMeaning meaning =
        naj::ClassifyPress(naj::libretro::RetroKeyPress(keycode, modifiers));
    // Full screen, screenshots, pausing and leaving are the frontend's own.
    if (meaning.hotkey == naj::Hotkey::Break) backend_->keys().Break();
    if (meaning.code) backend_->keys().Arrive(*meaning.code);
}

// The RetroPad as every back end's pad is: the D-pad and the left stick are the arrows, held like a
// PC's keys; every face and shoulder button and Start are the space bar, Select is Esc.
void Core::ReadPad(int64_t now) {
    if (!frontend.input || !readPad_) return;
    codes_.clear();
    naj::libretro::ReadRetroPad(frontend.input, pad_, now, codes_);
    backend_->keys().ArriveAll(codes_);
}

void Core::RunFrame() {
    if (bool changed = false;
        frontend.environment &&
        frontend.environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &changed) && changed)
        frontend.options = naj::libretro::ReadOptions(frontend.environment);
    if (!backend_) StartSession(std::nullopt);
    // A session started at another pacing than the frontend knows of (a reset, a state loaded
    // after the option changed): the frontend is told the new rate before its first frame.
    if (frames_.framesPerSecond() != frontend.toldFramesPerSecond && frontend.environment) {
        retro_system_av_info av;
        AvInfo(frames_.framesPerSecond(), av);
        if (frontend.environment(RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO, &av))
            frontend.toldFramesPerSecond = frames_.framesPerSecond();
    }
    if (frontend.poll) frontend.poll();
    ReadPad(frames_.End(frame_));
    ++frame_;
    backend_->RunUntil(frames_.End(frame_));

    backend_->TakeSound(frames_.End(frame_), samples_);
    if (const int volume = frontend.options.volumePercent; volume < 100) {
        for (int16_t& sample : samples_) sample = naj::libretro::AtVolume(sample, volume);
    }
    if (frontend.audio && !samples_.empty()) frontend.audio(samples_.data(), samples_.size() / 2);
    if (frontend.video) {
        if (backend_->TakeChanged() || !frontend.canDupe || frame_ == 1) {
            naj::UpdateArgb(backend_->shown(), *pictured_, picture_.data(), nullptr,
                            &backend_->drawn());
            backend_->ClearDrawn();
            frontend.video(picture_.data(), naj::kScreenWidth, naj::kScreenHeight,
                           naj::kScreenWidth * sizeof(uint32_t));
        } else {
            frontend.video(nullptr, naj::kScreenWidth, naj::kScreenHeight,
                           naj::kScreenWidth * sizeof(uint32_t));
        }
    }
    if (backend_->ended() && !shutdown_) {
        shutdown_ = true;
        SessionEnded();
        if (frontend.environment) frontend.environment(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
    }
}

std::string Core::State() const {
    const naj::Demo* soFar = session_ ? session_->SoFar() : nullptr;
    if (!soFar) return {};
    std::optional<naj::ScreenClears> clears;
    if (firstTitle_.clear > 0) clears = naj::ScreenClears{firstTitle_.clear, backend_->clears()};
    return naj::FormatCoreState({frame_, backend_->tick(), frames_.pacing(), clears, *soFar});
}

bool Core::LoadState(std::string_view bytes) {
    naj::CoreState state;
    try {
        state = naj::ParseCoreState(bytes);
        // A state of the content is played on the content, which must be the one it was saved of.
        if (content_ &&
            (state.session.startNanosSinceMidnight != content_->startNanosSinceMidnight ||
             state.session.record != content_->record ||
             (content_->endTick && state.tick > *content_->endTick)))
            throw naj::Refusal("a state of another demo than the one loaded");
        // The frames of the state are those of its pacing, which the session then keeps.
        if (state.pacing != frontend.options.pacing)
            throw naj::Refusal(state.pacing == Pacing::FourATick
                                   ? "it was saved at 4 frames a tick; choose that frame pacing "
                                     "in the core's options to load it"
                                   : "it was saved at 60 frames a second; choose that frame "
                                     "pacing in the core's options to load it");
    } catch (const naj::Refusal& e) {
        Show(std::string("The state cannot be loaded: ") + e.what());
        return false;
    }
    StopSession();
    StartSession(std::move(state));
    return true;
}

// Nothing the core throws may reach the frontend, which calls it as C: a failure is reported
// and the call returns `failed`. (A game whose program failed has ended: the next frame says so
// to the frontend.)
template <typename R, typename F>
R Guarded(const char* call, R failed, F f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        Show(std::string("The core failed while ") + call + ": out of memory");
    } catch (const std::exception& e) {
        Show(std::string("The core failed while ") + call + ": " + e.what());
    } catch (...) {
        Show(std::string("The core failed while ") + call +
             " (a failure that says nothing of itself)");
    }
    return failed;
}

void OnKeyboard(bool down, unsigned keycode, uint32_t /*character*/, uint16_t modifiers) {
    if (core) core->Key(down, keycode, modifiers);
}

}  // namespace

// What the frontend calls.

void retro_set_environment(retro_environment_t environment) {
    frontend.environment = environment;
    bool noGame = true;
    environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noGame);
    retro_log_callback log{};
    if (environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log)) frontend.log = log.log;
    // The first port takes the RetroPad (the way to play by default) or the keyboard alone; the
    // keyboard reaches the game either way, as the PC's keys.
    static const retro_controller_description kDevices[] = {
        {"RetroPad", RETRO_DEVICE_JOYPAD},
        {"Keyboard", RETRO_DEVICE_KEYBOARD},
    };
    static const retro_controller_info kPorts[] = {{kDevices, 2}, {nullptr, 0}};
    environment(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<retro_controller_info*>(kPorts));
    // The menu in Slovenian where the player's locale is (the interface has no code for it).
    frontend.slovenian = false;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* locale = std::getenv(name); locale && *locale) {
            frontend.slovenian = naj::libretro::IsSlovenian(locale);
            break;
        }
    }
    naj::libretro::DeclareOptions(environment, frontend.slovenian);
}
void retro_set_video_refresh(retro_video_refresh_t video) {
    frontend.video = video;
}
void retro_set_audio_sample(retro_audio_sample_t) {}
void retro_set_audio_sample_batch(retro_audio_sample_batch_t audio) {
    frontend.audio = audio;
}
void retro_set_input_poll(retro_input_poll_t poll) {
    frontend.poll = poll;
}
void retro_set_input_state(retro_input_state_t input) {
    frontend.input = input;
}

void retro_init(void) {
    core = std::make_unique<Core>();
}
void retro_deinit(void) {
    if (core) Guarded("ending", true, [] { return core->Unload(), true; });
    core.reset();
}
unsigned retro_api_version(void) {
    return RETRO_API_VERSION;
}

void retro_get_system_info(retro_system_info* info) {
    std::memset(info, 0, sizeof *info);
    info->library_name = "najcas";
    info->library_version = NAJCAS_VERSION;
    info->valid_extensions = "demo";
    info->need_fullpath = false;
    info->block_extract = false;
}

void retro_get_system_av_info(retro_system_av_info* info) {
    const double fps = FramePacing(frontend.options.pacing, 0).framesPerSecond();
    AvInfo(fps, *info);
    frontend.toldFramesPerSecond = fps;
}

void retro_set_controller_port_device(unsigned port, unsigned device) {
    if (core && port == 0)
        Guarded("choosing the controller", true, [&] { return core->UsePad(device), true; });
}

void retro_reset(void) {
    if (core) Guarded("starting over", true, [] { return core->Reset(), true; });
}

void retro_run(void) {
    if (core) Guarded("running a frame", true, [] { return core->RunFrame(), true; });
}

// A state is the session's keys so far: it grows with the session (13 KB after ten minutes of
// play, 83 KB after an hour), and it is followed by zero bytes in the frontend's buffer. Before a
// session has begun there is no state to size, and a frontend that asks only then (Kodi asks once,
// as the game starts) keeps the answer for every save: it is given room for many hours of play.
constexpr size_t kStateRoomBeforeTheSession = size_t{1} << 20;

size_t retro_serialize_size(void) {
    if (!core) return 0;
    return Guarded("sizing a state", size_t{0}, [] {
        const std::string state = core->State();
        return state.empty() ? kStateRoomBeforeTheSession : state.size() + 1;
    });
}

bool retro_serialize(void* data, size_t size) {
    if (!core) return false;
    return Guarded("saving a state", false, [&] {
        const std::string state = core->State();
        if (state.empty() || state.size() + 1 > size) return false;
        std::memset(data, 0, size);
        std::memcpy(data, state.data(), state.size());
        return true;
    });
}

bool retro_unserialize(const void* data, size_t size) {
    if (!core) return false;
    return Guarded("loading a state", false, [&] {
        return core->LoadState(std::string_view(static_cast<const char*>(data), size));
    });
}

void retro_cheat_reset(void) {}
void retro_cheat_set(unsigned, bool, const char*) {}

bool retro_load_game(const retro_game_info* game) {
    if (!core) return false;
    auto format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!frontend.environment ||
        !frontend.environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        Log(RETRO_LOG_ERROR, "the frontend does not take 32-bit pictures (XRGB8888)");
        return false;
    }
    frontend.environment(RETRO_ENVIRONMENT_GET_CAN_DUPE, &frontend.canDupe);
    frontend.options = naj::libretro::ReadOptions(frontend.environment);
    uint64_t quirks = RETRO_SERIALIZATION_QUIRK_CORE_VARIABLE_SIZE;
    frontend.environment(RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS, &quirks);
    // What each button does: on the title screen and at the rings any key starts a game or
    // leaves the rings, as any key of a PC does, and the arrows steer in play.
    constexpr const char* kAnyKey = "Start a game, leave the rings";
    static const retro_input_descriptor kDescriptors[] = {
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Slide left (or start a game)"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Slide right (or start a game)"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, kAnyKey},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, kAnyKey},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, kAnyKey},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, kAnyKey},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_X, kAnyKey},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_Y, kAnyKey},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L, kAnyKey},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R, kAnyKey},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L2, kAnyKey},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R2, kAnyKey},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, kAnyKey},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_SELECT, "Leave the game (Esc)"},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X,
         "Slide left or right"},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y, kAnyKey},
        {0, 0, 0, 0, nullptr},
    };
    frontend.environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS,
                         const_cast<retro_input_descriptor*>(kDescriptors));
    retro_keyboard_callback keyboard{OnKeyboard};
    frontend.environment(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);
    return Guarded("loading the content", false, [&] { return core->Load(game); });
}

bool retro_load_game_special(unsigned, const retro_game_info*, size_t) {
    return false;
}

void retro_unload_game(void) {
    if (core) Guarded("closing the content", true, [] { return core->Unload(), true; });
}

unsigned retro_get_region(void) {
    return RETRO_REGION_NTSC;
}

void* retro_get_memory_data(unsigned id) {
    return core && id == RETRO_MEMORY_SAVE_RAM ? core->saveRam().data() : nullptr;
}

size_t retro_get_memory_size(unsigned id) {
    return id == RETRO_MEMORY_SAVE_RAM ? kRecordBytes : 0;
}

// For the tests: where the game stands, which no frontend needs. `ticks`: the tick edges passed;
// `atEdge`: whether the game waits for the next edge.
extern "C" RETRO_API void najcas_core_moment(int64_t* ticks, int* atEdge) {
    const auto* backend = core ? core->backend() : nullptr;
    *ticks = backend ? backend->tick() : 0;
    *atEdge = backend && backend->waitingForEdge() ? 1 : 0;
}
