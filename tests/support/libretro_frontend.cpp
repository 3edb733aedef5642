/*
 * Plays the frontend's side of the libretro interface inside the test process. The constructor
 * loads the core, looks up its functions, hands it the callbacks and initialises it. From then on
 * the core calls back into the functions here, which answer from and record into the one Frontend
 * that `frontend` points to. Load and the state methods call the looked-up pointers unchecked, so
 * ok() must be true first.
 */
#include "support/libretro_frontend.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace naj::testing {

namespace {

// Set before the core is loaded and used unchecked by the callbacks.
Frontend* frontend = nullptr;

// The text is formatted at once, as the arguments are gone after the call; a line over 1023
// characters is cut.
void OnLog(retro_log_level, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    frontend->log.emplace_back(line);
}

// `cmd` decides what `data` points to, and the result tells the core whether the request was met.
// Requests not listed get false, which means unsupported.
bool OnEnvironment(unsigned cmd, void* data) {
    switch (cmd) {
        case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
            static_cast<retro_log_callback*>(data)->log = OnLog;
            return true;
        case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
            // Four-byte pixels alone are accepted, as OnVideo copies them straight into 32-bit
            // words.
            return *static_cast<retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
        case RETRO_ENVIRONMENT_GET_CAN_DUPE:
            *static_cast<bool*>(data) = true;
            return true;
        case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
            frontend->keyboard = static_cast<retro_keyboard_callback*>(data)->callback;
            return true;
        case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
            *static_cast<unsigned*>(data) = frontend->optionsVersion;
            return true;
        case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL: {
            if (frontend->optionsVersion < 2) return false;
            const auto* both = static_cast<const retro_core_options_v2_intl*>(data);
            frontend->optionKeys.clear();
            frontend->categories.clear();
            frontend->optionLabels.clear();
            // Labels are gathered from both languages, but keys and categories from `us` alone, so
            // a translation adds no second entry. `local` may be null.
            for (const retro_core_options_v2* language : {both->us, both->local}) {
                if (!language) continue;
                for (auto* c = language->categories; c && c->key; ++c) {
                    if (language == both->us) frontend->categories.push_back(c->key);
                    frontend->optionLabels.push_back(c->desc);
                }
                for (auto* d = language->definitions; d->key; ++d) {
                    if (language == both->us)
                        frontend->optionKeys.emplace_back(d->key,
                                                          d->category_key ? d->category_key : "");
                    frontend->optionLabels.push_back(d->desc);
                    for (auto* v = d->values; v->value; ++v)
                        frontend->optionLabels.push_back(v->label ? v->label : v->value);
                }
            }
            frontend->optionsLanguage = both->local ? "en+sl" : "en";
            return true;
        }
        case RETRO_ENVIRONMENT_SET_VARIABLES:
            frontend->optionKeys.clear();
            for (auto* v = static_cast<const retro_variable*>(data); v->key; ++v)
                frontend->optionKeys.emplace_back(v->key, "");
            frontend->optionsLanguage = "first";
            return true;
        case RETRO_ENVIRONMENT_GET_VARIABLE: {
            auto* variable = static_cast<retro_variable*>(data);
            // An option the test has not set gets false. The pointer handed out goes into the
            // map's own string and holds until that entry is changed or erased.
            const auto it = frontend->options.find(variable->key);
            if (it == frontend->options.end()) return false;
            variable->value = it->second.c_str();
            return true;
        }
        // Reading the flag clears it, so one change is reported once.
        case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
            *static_cast<bool*>(data) = std::exchange(frontend->optionsChanged, false);
            return true;
        case RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO:
            frontend->framesPerSecond = static_cast<const retro_system_av_info*>(data)->timing.fps;
            return true;
        case RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION:
            *static_cast<unsigned*>(data) = frontend->messageVersion;
            return true;
        case RETRO_ENVIRONMENT_SET_MESSAGE_EXT:
            if (frontend->messageVersion < 1) return false;
            frontend->messages.emplace_back(static_cast<const retro_message_ext*>(data)->msg);
            return true;
        case RETRO_ENVIRONMENT_SET_MESSAGE:
            frontend->messages.emplace_back(static_cast<const retro_message*>(data)->msg);
            return true;
        case RETRO_ENVIRONMENT_SHUTDOWN:
            frontend->shutdown = true;
            return true;
        case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
            frontend->labels.clear();
            for (auto* d = static_cast<const retro_input_descriptor*>(data); d->description; ++d)
                frontend->labels.push_back({d->device, d->index, d->id, d->description});
            return true;
        case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO: {
            const auto* port = static_cast<const retro_controller_info*>(data);
            frontend->devices.clear();
            for (unsigned i = 0; port->types && i < port->num_types; ++i)
                frontend->devices.emplace_back(port->types[i].desc, port->types[i].id);
            return true;
        }
        case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        case RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS:
            return true;
        default:
            return false;
    }
}
void OnVideo(const void* data, unsigned width, unsigned height, size_t pitch) {
    ++frontend->frames;
    // A null picture means the last one is shown again, as GET_CAN_DUPE allowed; it counts in both
    // `frames` and `duplicates`.
    if (!data) {
        ++frontend->duplicates;
        return;
    }
    // The pitch must be exactly four bytes times the width: with no padding between rows the
    // picture can be copied in one piece, and the copy stays within `frame`.
    if (width != static_cast<unsigned>(kScreenWidth) ||
        height != static_cast<unsigned>(kScreenHeight) || pitch != kScreenWidth * 4u) {
        frontend->error += "a frame of another size; ";
        return;
    }
    if (frontend->keepPicture) {
        std::memcpy(frontend->frame.data(), data, kFrameWords * sizeof(uint32_t));
    }
}
// Samples come interleaved, left then right. Two frames of 5, 5, 7, 8 add 5 and 7 to `left` and
// turn `channelsAlike` false, where it stays. Returning `frames` says all were taken, also when
// the sound is not kept.
size_t OnAudio(const int16_t* data, size_t frames) {
    if (!frontend->keepSound) return frames;
    for (size_t i = 0; i < frames; ++i) {
        frontend->left.push_back(data[2 * i]);
        frontend->channelsAlike = frontend->channelsAlike && data[2 * i] == data[2 * i + 1];
    }
    return frames;
}
void OnPoll() {}
// Port 0 alone has a pad. The check of `id` keeps the index within the 16 buttons; other requests
// read as 0.
int16_t OnInput(unsigned port, unsigned device, unsigned index, unsigned id) {
    if (port != 0) return 0;
    if (device == RETRO_DEVICE_JOYPAD && id < frontend->buttons.size())
        return frontend->buttons[id];
    if (device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT &&
        id == RETRO_DEVICE_ID_ANALOG_X)
        return frontend->stickX;
    return 0;
}

// F comes from the field, so the symbol is cast to the type declared there. Missing names add up
// in `error`, so one failed load lists them all.
template <typename F>
void Bind(Frontend& state, F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(state.library, name));
    if (!f) state.error += std::string("no ") + name + "; ";
}

}  // namespace

Core::Core(const char* path, unsigned optionsVersion) {
    frontend = &state_;
    state_.optionsVersion = optionsVersion;
    // RTLD_NOW resolves the core's function references at loading, so an unresolved one fails here
    // and not in the middle of a run.
    state_.library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!state_.library) {
        state_.error = dlerror();
        return;
    }
    Bind(state_, state_.init, "retro_init");
    Bind(state_, state_.deinit, "retro_deinit");
    Bind(state_, state_.setEnvironment, "retro_set_environment");
    Bind(state_, state_.setVideo, "retro_set_video_refresh");
    Bind(state_, state_.setAudioBatch, "retro_set_audio_sample_batch");
    Bind(state_, state_.setPoll, "retro_set_input_poll");
    Bind(state_, state_.setInput, "retro_set_input_state");
    Bind(state_, state_.loadGame, "retro_load_game");
    Bind(state_, state_.unloadGame, "retro_unload_game");
    Bind(state_, state_.run, "retro_run");
    Bind(state_, state_.reset, "retro_reset");
    Bind(state_, state_.serializeSize, "retro_serialize_size");
    Bind(state_, state_.serialize, "retro_serialize");
    Bind(state_, state_.unserialize, "retro_unserialize");
    Bind(state_, state_.memoryData, "retro_get_memory_data");
    Bind(state_, state_.memorySize, "retro_get_memory_size");
    Bind(state_, state_.moment, "najcas_core_moment");
    Bind(state_, state_.setPortDevice, "retro_set_controller_port_device");
    Bind(state_, state_.avInfo, "retro_get_system_av_info");
    if (!state_.error.empty()) return;
    // The environment callback goes in before retro_init, as a core may already ask for things
    // through it there.
    state_.setEnvironment(OnEnvironment);
    state_.setVideo(OnVideo);
    state_.setAudioBatch(OnAudio);
    state_.setPoll(OnPoll);
    state_.setInput(OnInput);
    state_.init();
}

Core::~Core() {
    if (!state_.library) return;
    // The core may still call back while it shuts down, so its code is unloaded after that and
    // `frontend` is cleared last.
    if (state_.error.empty()) state_.deinit();
    dlclose(state_.library);
    frontend = nullptr;
}

bool Core::Load(const std::string* demo, const char* path) {
    if (!demo) return state_.loadGame(nullptr);
    const retro_game_info info{path, demo->data(), demo->size(), nullptr};
    return state_.loadGame(&info);
}

// Gives a press and a release at once, with no character or modifiers; does nothing if the core
// registered no keyboard callback.
void Core::Key(unsigned code) {
    if (!state_.keyboard) return;
    state_.keyboard(true, code, 0, 0);
    state_.keyboard(false, code, 0, 0);
}

// The core names the size first; an empty string means it would not save.
std::string Core::State() {
    std::string s(state_.serializeSize(), '\0');
    if (!state_.serialize(s.data(), s.size())) return {};
    return s;
}

std::string Core::SaveRam() {
    const auto* ram = static_cast<const char*>(state_.memoryData(RETRO_MEMORY_SAVE_RAM));
    return std::string(ram, state_.memorySize(RETRO_MEMORY_SAVE_RAM));
}

void Core::Moment(int64_t& ticks, bool& atEdge) {
    int edge = 0;
    state_.moment(&ticks, &edge);
    atEdge = edge != 0;
}

// Sets the input that OnInput hands out when the core next asks. Steering repeats every 400
// frames, so frame 500 has phase 100 and presses left again. A is down for single frames, 340,
// 690, 1040 and so on; as its period is 350, it meets the steering at phases 340, 290, 240.
void PlayFrame(Core& core, int frame) {
    Frontend& f = core.f();
    if (frame == 20) core.Key('x');
    // Cleared first, so no button outlasts its frames.
    f.buttons.fill(0);
    const int phase = frame % 400;
    f.buttons[RETRO_DEVICE_ID_JOYPAD_LEFT] = phase >= 100 && phase < 160;
    f.buttons[RETRO_DEVICE_ID_JOYPAD_RIGHT] = phase >= 250 && phase < 270;
    f.stickX = phase >= 320 && phase < 340 ? -30000 : 0;
    f.buttons[RETRO_DEVICE_ID_JOYPAD_A] = frame % 350 == 340;
}

}  // namespace naj::testing
