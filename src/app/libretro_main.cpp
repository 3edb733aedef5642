// najcas as a libretro core: the program for RetroArch, Kodi, GNOME Games and any other libretro
// frontend. The frontend paces the game a frame at a time (see LibretroBackend); the session is
// assembled as every entry point assembles it. Without content the game is played live, its best
// time kept as the core's save RAM (the four bytes of NAJ.CAS, which the frontend keeps as its
// .srm); a najcas demo loaded as content plays as --play plays it, with the demo's own record in
// that content's save RAM. A saved state is the session so far: its start, its record and its keys
// with their ticks, and the frame it stood at; loading one plays the session again at full speed
// to that frame.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/session.h"
#include "platform/demo.h"
#include "platform/error.h"
#include "platform/input/held_keys.h"
#include "platform/libretro/libretro_api.h"
#include "platform/libretro/libretro_backend.h"
#include "platform/libretro/retro_keys.h"
#include "platform/live/real_clock.h"
#include "platform/live/session_recorder.h"
#include "platform/memory_record_store.h"
#include "platform/picture/true_colour.h"
#include "platform/record_file.h"

#ifndef NAJCAS_VERSION
#define NAJCAS_VERSION "dev"
#endif

namespace {

using naj::libretro::FrameEnd;

constexpr size_t kRecordBytes = 4;
constexpr char kStateHeader[] = "najcas-state 1";

struct Frontend {
    retro_environment_t environment = nullptr;
    retro_video_refresh_t video = nullptr;
    retro_audio_sample_batch_t audio = nullptr;
    retro_input_poll_t poll = nullptr;
    retro_input_state_t input = nullptr;
    retro_log_printf_t log = nullptr;
    bool canDupe = false;
};
Frontend frontend;

void Log(retro_log_level level, const std::string& text) {
    if (frontend.log) {
        frontend.log(level, "najcas: %s\n", text.c_str());
    } else {
        std::fprintf(stderr, "najcas: %s\n", text.c_str());
    }
}

// The time a best time stands for, to compare two; -1 for bytes that hold none.
int64_t Tenths(const std::string& bytes) {
    if (bytes.size() < kRecordBytes) return -1;
    const int16_t minutes = naj::DecodeInt16(std::string_view(bytes).substr(0, 2));
    const int16_t tenths = naj::DecodeInt16(std::string_view(bytes).substr(2, 2));
    return int64_t{minutes} * 600 + tenths;
}

// The record file as the game sees it, held whole, its every change copied into the save RAM the
// frontend keeps; a time shorter than the one the save RAM holds never replaces it there (a state
// loaded from long ago plays on with the best time it had, and leaves the longer one kept).
class SaveRamRecord : public naj::MemoryRecordStore {
  public:
    SaveRamRecord(std::optional<std::string> bytes, std::array<uint8_t, kRecordBytes>& ram)
        : MemoryRecordStore(std::move(bytes)), ram_(ram) {}

  protected:
    void Store(const std::string&, const std::string& bytes, const char*) override {
        std::string kept(ram_.begin(), ram_.end());
        if (Tenths(bytes) < Tenths(kept)) return;
        std::string copy = bytes;
        copy.resize(kRecordBytes, '\0');
        std::memcpy(ram_.data(), copy.data(), kRecordBytes);
    }

  private:
    std::array<uint8_t, kRecordBytes>& ram_;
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
    bool LoadState(const std::string& text);
    std::array<uint8_t, kRecordBytes>& saveRam() { return saveRam_; }
    const naj::libretro::LibretroBackend* backend() const { return backend_.get(); }

    void Key(bool down, unsigned keycode, uint16_t modifiers);

  private:
    struct Resume {
        naj::Demo session;
        int64_t frame;
    };
    void StartSession(const std::optional<Resume>& from);
    void StopSession();
    void ReadPad(int64_t now);

    std::optional<naj::Demo> content_;
    std::array<uint8_t, kRecordBytes> saveRam_{};
    std::unique_ptr<naj::libretro::LibretroBackend> backend_;
    std::unique_ptr<SaveRamRecord> record_;
    std::unique_ptr<naj::SessionRecorder> recorder_;
    std::FILE* trace_ = nullptr;
    int64_t frame_ = 0;
    bool shutdown_ = false;
    naj::HeldKeys pad_;
    std::array<bool, 4> buttons_{};  // A, B, Start, Select as last read
    std::vector<std::string> codes_;
    // The frame given to the frontend, and the surface it shows.
    std::vector<uint32_t> picture_ = std::vector<uint32_t>(naj::kScreenWidth * naj::kScreenHeight);
    std::unique_ptr<naj::ScreenSurface> pictured_ = std::make_unique<naj::ScreenSurface>();
    std::vector<int16_t> samples_;
};

std::unique_ptr<Core> core;

bool Core::Load(const retro_game_info* game) {
    content_.reset();
    if (game && (game->data || game->path)) {
        const std::string name = game->path ? game->path : "content";
        try {
            if (game->data) {
                content_ = naj::ParseDemo(
                    std::string_view(static_cast<const char*>(game->data), game->size), name);
            } else {
                content_ = naj::LoadDemo(name);
            }
        } catch (const std::exception& e) {
            Log(RETRO_LOG_ERROR, e.what());
            return false;
        }
    }
    return true;
}

// The session starts at the first frame, once the frontend has put its saved best time in the
// save RAM.
void Core::StartSession(const std::optional<Resume>& from) {
    int64_t midnightMonotonic = 0;
    int64_t start = naj::NanosSinceLocalMidnight(midnightMonotonic);
    std::optional<std::string> record;
    if (content_) {
        start = content_->startNanosSinceMidnight;
        record = content_->record;
        // The content's save RAM holds what the demo's game makes of its own record.
        saveRam_.fill(0);
        if (record)
            std::memcpy(saveRam_.data(), record->data(), std::min(record->size(), kRecordBytes));
    } else if (from) {
        start = from->session.startNanosSinceMidnight;
        record = from->session.record;
    } else if (saveRam_ != std::array<uint8_t, kRecordBytes>{}) {
        record = std::string(saveRam_.begin(), saveRam_.end());
    }  // else a save RAM of zeros: no best time kept yet, as a missing NAJ.CAS
    backend_ = std::make_unique<naj::libretro::LibretroBackend>(start);
    record_ = std::make_unique<SaveRamRecord>(record, saveRam_);
    recorder_ = std::make_unique<naj::SessionRecorder>(start, record);
    if (from && !content_) backend_->Replay(from->session.keys, from->session.breakTick);
    // For the curious and the tests: the session's trace, as --trace writes it.
    if (const char* path = std::getenv("NAJCAS_LIBRETRO_TRACE"); path && *path) {
        trace_ = std::fopen(path, "w");
    }
    backend_->Start([this] {
        naj::SessionSetup setup;
        setup.demo = content_ ? &*content_ : nullptr;
        setup.bestTime = record_.get();
        setup.trace = trace_;
        setup.report = [](const std::string& report) { Log(RETRO_LOG_ERROR, report); };
        setup.observers.push_back(recorder_.get());
        naj::RunSession(*backend_, setup);
    });
    frame_ = 0;
    shutdown_ = false;
    if (from) {
        frame_ = from->frame;
        backend_->RunUntil(FrameEnd(frame_));
        backend_->frameSpeaker().SkipTo(FrameEnd(frame_));
    }
}

void Core::StopSession() {
    if (backend_) backend_->Stop();
    backend_.reset();
    record_.reset();
    recorder_.reset();
    if (trace_) std::fclose(trace_);
    trace_ = nullptr;
    pad_.ReleaseAll();
    buttons_.fill(false);
}

void Core::Key(bool down, unsigned keycode, uint16_t modifiers) {
    if (!down || !backend_) return;
    const naj::PressMeaning meaning =
        naj::ClassifyPress(naj::libretro::RetroKeyPress(keycode, modifiers));
    // Full screen, screenshots, pausing and leaving are the frontend's own.
    if (meaning.hotkey == naj::Hotkey::Break) backend_->keys().Break();
    if (meaning.code) backend_->keys().Arrive(*meaning.code);
}

// The RetroPad: the D-pad and the left stick are the arrows, held like a PC's keys; A, B and
// Start are the space bar, Select is Esc.
void Core::ReadPad(int64_t now) {
    if (!frontend.input) return;
    auto button = [](unsigned id) { return frontend.input(0, RETRO_DEVICE_JOYPAD, 0, id) != 0; };
    codes_.clear();
    pad_.SetDpad(naj::Direction::Up, button(RETRO_DEVICE_ID_JOYPAD_UP), now, codes_);
    pad_.SetDpad(naj::Direction::Down, button(RETRO_DEVICE_ID_JOYPAD_DOWN), now, codes_);
    pad_.SetDpad(naj::Direction::Left, button(RETRO_DEVICE_ID_JOYPAD_LEFT), now, codes_);
    pad_.SetDpad(naj::Direction::Right, button(RETRO_DEVICE_ID_JOYPAD_RIGHT), now, codes_);
    pad_.SetStick(naj::StickAxis::Horizontal,
                  frontend.input(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT,
                                 RETRO_DEVICE_ID_ANALOG_X),
                  now, codes_);
    pad_.SetStick(naj::StickAxis::Vertical,
                  frontend.input(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT,
                                 RETRO_DEVICE_ID_ANALOG_Y),
                  now, codes_);
    pad_.Repeat(now, codes_);
    const unsigned ids[] = {RETRO_DEVICE_ID_JOYPAD_A, RETRO_DEVICE_ID_JOYPAD_B,
                            RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_SELECT};
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const bool down = button(ids[i]);
        if (down && !buttons_[i]) {
            codes_.push_back(i == 3 ? std::string("\x1B") : std::string(" "));
        }
        buttons_[i] = down;
    }
    backend_->keys().ArriveAll(codes_);
}

void Core::RunFrame() {
    if (!backend_) StartSession(std::nullopt);
    if (frontend.poll) frontend.poll();
    ReadPad(FrameEnd(frame_));
    ++frame_;
    backend_->RunUntil(FrameEnd(frame_));

    backend_->frameSpeaker().Render(FrameEnd(frame_), samples_);
    if (frontend.audio && !samples_.empty()) frontend.audio(samples_.data(), samples_.size() / 2);
    if (frontend.video) {
        if (backend_->TakeChanged() || !frontend.canDupe || frame_ == 1) {
            naj::UpdateArgb(backend_->shown(), *pictured_, picture_.data());
            frontend.video(picture_.data(), naj::kScreenWidth, naj::kScreenHeight,
                           naj::kScreenWidth * sizeof(uint32_t));
        } else {
            frontend.video(nullptr, naj::kScreenWidth, naj::kScreenHeight,
                           naj::kScreenWidth * sizeof(uint32_t));
        }
    }
    if (backend_->ended() && !shutdown_) {
        shutdown_ = true;
        if (frontend.environment) frontend.environment(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
    }
}

std::string Core::State() const {
    if (!recorder_) return {};
    return std::string(kStateHeader) + "\nframe " + std::to_string(frame_) + "\n" +
           naj::FormatDemo(recorder_->demo());
}

bool Core::LoadState(const std::string& text) {
    const std::string header = std::string(kStateHeader) + "\nframe ";
    if (text.rfind(header, 0) != 0) return false;
    const size_t lineEnd = text.find('\n', header.size());
    if (lineEnd == std::string::npos) return false;
    Resume from;
    try {
        from.frame = std::stoll(text.substr(header.size(), lineEnd - header.size()));
        from.session = naj::ParseDemo(std::string_view(text).substr(lineEnd + 1), "saved state");
    } catch (const std::exception& e) {
        Log(RETRO_LOG_ERROR, std::string("the state cannot be loaded: ") + e.what());
        return false;
    }
    if (from.frame < 0 || from.frame > naj::kLastDemoTick * 4) return false;
    StopSession();
    StartSession(from);
    return true;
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
    std::memset(info, 0, sizeof *info);
    info->geometry = {naj::kScreenWidth, naj::kScreenHeight, naj::kScreenWidth, naj::kScreenHeight,
                      4.0f / 3.0f};
    info->timing = {static_cast<double>(naj::libretro::kFramesPerSecond),
                    static_cast<double>(naj::kSampleRate)};
}

void retro_set_controller_port_device(unsigned, unsigned) {}

void retro_reset(void) {
    if (core) core->Reset();
}

void retro_run(void) {
    if (core) core->RunFrame();
}

size_t retro_serialize_size(void) {
    return core ? core->State().size() + 1 : 0;
}

bool retro_serialize(void* data, size_t size) {
    if (!core) return false;
    const std::string state = core->State();
    if (state.empty() || state.size() + 1 > size) return false;
    std::memset(data, 0, size);
    std::memcpy(data, state.data(), state.size());
    return true;
}

bool retro_unserialize(const void* data, size_t size) {
    if (!core) return false;
    const char* text = static_cast<const char*>(data);
    return core->LoadState(std::string(text, strnlen(text, size)));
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
    uint64_t quirks = RETRO_SERIALIZATION_QUIRK_CORE_VARIABLE_SIZE;
    frontend.environment(RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS, &quirks);
    static const retro_input_descriptor kDescriptors[] = {
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Slide left"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Slide right"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Up arrow"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Down arrow"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "Start a game, leave the rings"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Start a game, leave the rings"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "Start a game, leave the rings"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_SELECT, "Esc: leave the program"},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X,
         "Slide left or right"},
        {0, 0, 0, 0, nullptr},
    };
    frontend.environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS,
                         const_cast<retro_input_descriptor*>(kDescriptors));
    retro_keyboard_callback keyboard{OnKeyboard};
    frontend.environment(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);
    return core->Load(game);
}

bool retro_load_game_special(unsigned, const retro_game_info*, size_t) {
    return false;
}

void retro_unload_game(void) {
    if (core) core->Unload();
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
extern "C" NAJCAS_RETRO_API void najcas_core_moment(int64_t* ticks, int* atEdge) {
    const auto* backend = core ? core->backend() : nullptr;
    *ticks = backend ? backend->tick() : 0;
    *atEdge = backend && backend->waitingForEdge() ? 1 : 0;
}
