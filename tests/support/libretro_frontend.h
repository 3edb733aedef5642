// A small libretro frontend of the project's own, for the tests and the benchmarks: it loads the
// core with dlopen, calls its C interface with scripted keys and pad, and keeps every frame and
// sample it gives.
#pragma once

#include <libretro.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/surface.h"

namespace naj::testing {

constexpr int kFrameWords = kScreenWidth * kScreenHeight;

// What the frontend holds: the core's functions and what the core gave and asked for. One at a
// time, as the interface's callbacks carry no pointer of their own.
struct Frontend {
    void* library = nullptr;
    void (*init)() = nullptr;
    void (*deinit)() = nullptr;
    void (*setEnvironment)(retro_environment_t) = nullptr;
    void (*setVideo)(retro_video_refresh_t) = nullptr;
    void (*setAudioBatch)(retro_audio_sample_batch_t) = nullptr;
    void (*setPoll)(retro_input_poll_t) = nullptr;
    void (*setInput)(retro_input_state_t) = nullptr;
    bool (*loadGame)(const retro_game_info*) = nullptr;
    void (*unloadGame)() = nullptr;
    void (*run)() = nullptr;
    void (*reset)() = nullptr;
    size_t (*serializeSize)() = nullptr;
    bool (*serialize)(void*, size_t) = nullptr;
    bool (*unserialize)(const void*, size_t) = nullptr;
    void* (*memoryData)(unsigned) = nullptr;
    size_t (*memorySize)(unsigned) = nullptr;
    void (*moment)(int64_t*, int*) = nullptr;
    void (*setPortDevice)(unsigned, unsigned) = nullptr;
    void (*avInfo)(retro_system_av_info*) = nullptr;

    std::vector<uint32_t> frame = std::vector<uint32_t>(kFrameWords);
    int frames = 0;
    int duplicates = 0;
    std::vector<int16_t> left;  // the sound, one channel
    bool keepSound = true;
    bool keepPicture = true;  // false: the frames are looked at, not kept (a benchmark's)
    bool channelsAlike = true;
    retro_keyboard_event_t keyboard = nullptr;
    bool shutdown = false;
    std::array<int16_t, 16> buttons{};
    int16_t stickX = 0;
    // What the core said of its controls: each input's label, by device and id; the devices of
    // its first port.
    struct Label {
        unsigned device, index, id;
        std::string text;
    };
    std::vector<Label> labels;
    std::vector<std::pair<std::string, unsigned>> devices;
    std::string error;             // why the core could not be loaded
    std::vector<std::string> log;  // what the core logged, a line an entry
    // What the core showed on the screen, and the version of the message interface the frontend
    // says it has (0: the first, SET_MESSAGE alone).
    std::vector<std::string> messages;
    unsigned messageVersion = 1;
    // The core's options: the version of the interface the frontend says it has (0: the first,
    // SET_VARIABLES), what the core declared (each option's key with its category, the
    // categories, whether a Slovenian menu came with the English one), and the values it is given
    // (set `optionsChanged` after changing one).
    unsigned optionsVersion = 2;
    std::vector<std::pair<std::string, std::string>> optionKeys;
    std::vector<std::string> categories;
    std::string optionsLanguage;            // "en", "en+sl", or "first" for SET_VARIABLES
    std::vector<std::string> optionLabels;  // every description and value label declared
    std::map<std::string, std::string> options;
    bool optionsChanged = false;
    double framesPerSecond = 0;  // as SET_SYSTEM_AV_INFO last said (0: never)
};

// The core at `path`, loaded and initialised; deinitialised and closed when it goes.
class Core {
  public:
    // `optionsVersion`: the version of the options interface the frontend says it has.
    explicit Core(const char* path, unsigned optionsVersion = 2);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    bool ok() const { return state_.library != nullptr && state_.error.empty(); }
    // Loads `demo` as content, said to come from `path`, or no content.
    bool Load(const std::string* demo, const char* path = "content.demo");
    Frontend& f() { return state_; }
    // A key pressed and let go on the frontend's keyboard.
    void Key(unsigned code);
    std::string State();
    std::string SaveRam();
    void Moment(int64_t& ticks, bool& atEdge);

  private:
    Frontend state_;
};

// A player at the frontend, as a script of frames: a key starts the game, the pad steers now and
// then (the D-pad and the stick), and A leaves the rings and starts the next game.
void PlayFrame(Core& core, int frame);

}  // namespace naj::testing
