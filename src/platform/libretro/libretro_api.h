// The part of the libretro interface the core uses, declared from the interface's documentation:
// a C ABI between a frontend (RetroArch, Kodi, GNOME Games) and a core loaded as a shared library.
// The frontend calls the retro_* functions the core exports; the core calls back through the
// function pointers the frontend hands it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

inline constexpr unsigned RETRO_API_VERSION = 1;

// Input devices and their controls.
inline constexpr unsigned RETRO_DEVICE_JOYPAD = 1;
// These numbers are part of the binary interface shared with the frontend, so they can't be
// renumbered to close the gaps.
inline constexpr unsigned RETRO_DEVICE_KEYBOARD = 3;
inline constexpr unsigned RETRO_DEVICE_ANALOG = 5;
// Joypad ids go in the `id` argument of retro_input_state_t with RETRO_DEVICE_JOYPAD; the answer
// is nonzero while the button is held.
inline constexpr unsigned RETRO_DEVICE_ID_JOYPAD_B = 0;
inline constexpr unsigned RETRO_DEVICE_ID_JOYPAD_SELECT = 2;
inline constexpr unsigned RETRO_DEVICE_ID_JOYPAD_START = 3;
inline constexpr unsigned RETRO_DEVICE_ID_JOYPAD_UP = 4;
inline constexpr unsigned RETRO_DEVICE_ID_JOYPAD_DOWN = 5;
inline constexpr unsigned RETRO_DEVICE_ID_JOYPAD_LEFT = 6;
inline constexpr unsigned RETRO_DEVICE_ID_JOYPAD_RIGHT = 7;
inline constexpr unsigned RETRO_DEVICE_ID_JOYPAD_A = 8;
// For the analog device, `index` picks the stick and `id` the axis. The answer is signed and
// centred on 0, with positive X to the right and positive Y downwards.
inline constexpr unsigned RETRO_DEVICE_INDEX_ANALOG_LEFT = 0;
inline constexpr unsigned RETRO_DEVICE_ID_ANALOG_X = 0;
inline constexpr unsigned RETRO_DEVICE_ID_ANALOG_Y = 1;

// Passed to retro_get_memory_data and retro_get_memory_size to say which memory is asked for.
inline constexpr unsigned RETRO_MEMORY_SAVE_RAM = 0;
inline constexpr unsigned RETRO_REGION_NTSC = 0;

// Environment calls.
inline constexpr unsigned RETRO_ENVIRONMENT_GET_CAN_DUPE = 3;
inline constexpr unsigned RETRO_ENVIRONMENT_SHUTDOWN = 7;
// `data` points to a retro_pixel_format. The call returns false when the frontend can't show that
// format, and the default 0RGB1555 then stays in force.
inline constexpr unsigned RETRO_ENVIRONMENT_SET_PIXEL_FORMAT = 10;
// `data` points to the first element of a retro_input_descriptor array, not to a single
// descriptor.
inline constexpr unsigned RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS = 11;
inline constexpr unsigned RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK = 12;
// `data` points to a bool. With true, the frontend may start the core without content, and
// retro_load_game then gets a null pointer.
inline constexpr unsigned RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME = 18;
// The frontend fills in the retro_log_callback that `data` points to; when the call returns false
// there is no log function to use.
inline constexpr unsigned RETRO_ENVIRONMENT_GET_LOG_INTERFACE = 27;
// `data` points to a uint64_t of quirk bits, so a narrower variable would be read past its end.
inline constexpr unsigned RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS = 44;

// The state's size changes as the session goes on.
inline constexpr uint64_t RETRO_SERIALIZATION_QUIRK_CORE_VARIABLE_SIZE = 1u << 2;

// 0RGB1555 takes two bytes a pixel and XRGB8888 four, in native byte order with the top byte
// ignored. The pitch given with a frame is in bytes, so it depends on this choice.
enum retro_pixel_format { RETRO_PIXEL_FORMAT_0RGB1555 = 0, RETRO_PIXEL_FORMAT_XRGB8888 = 1 };

enum retro_log_level { RETRO_LOG_DEBUG = 0, RETRO_LOG_INFO, RETRO_LOG_WARN, RETRO_LOG_ERROR };
// Arguments follow printf rules and must match `fmt`; a std::string has to be passed as its
// c_str().
typedef void (*retro_log_printf_t)(enum retro_log_level level, const char* fmt, ...);
struct retro_log_callback {
    retro_log_printf_t log;
};

// The keyboard: key codes of the frontend's own table and its modifier bits.
typedef void (*retro_keyboard_event_t)(bool down, unsigned keycode, uint32_t character,
                                       uint16_t key_modifiers);
struct retro_keyboard_callback {
    retro_keyboard_event_t callback;
};
// Modifier bits are combined, so test them with a mask: Ctrl and Alt together arrive as 0x06. The
// two lock bits give the lock's state, not whether its key is down.
inline constexpr uint16_t RETROKMOD_SHIFT = 0x01;
inline constexpr uint16_t RETROKMOD_CTRL = 0x02;
inline constexpr uint16_t RETROKMOD_ALT = 0x04;
inline constexpr uint16_t RETROKMOD_META = 0x08;
inline constexpr uint16_t RETROKMOD_NUMLOCK = 0x10;
inline constexpr uint16_t RETROKMOD_CAPSLOCK = 0x20;

// Keys that print a character use its ASCII code and so need no entry here: the A key arrives as
// 97, 'a'. They lie between RETROK_SPACE and RETROK_DELETE.
enum retro_key : unsigned {
    RETROK_UNKNOWN = 0,
    RETROK_BACKSPACE = 8,
    RETROK_TAB = 9,
    RETROK_RETURN = 13,
    RETROK_PAUSE = 19,
    RETROK_ESCAPE = 27,
    RETROK_SPACE = 32,
    RETROK_DELETE = 127,
    // Keypad digits run without a gap, so a digit is an offset from this value: 263 - 256 = 7.
    RETROK_KP0 = 256,  // to RETROK_KP9 = 265
    RETROK_KP_PERIOD = 266,
    RETROK_KP_DIVIDE = 267,
    RETROK_KP_MULTIPLY = 268,
    RETROK_KP_MINUS = 269,
    RETROK_KP_PLUS = 270,
    RETROK_KP_ENTER = 271,
    RETROK_UP = 273,
    RETROK_DOWN = 274,
    RETROK_RIGHT = 275,
    RETROK_LEFT = 276,
    RETROK_INSERT = 277,
    RETROK_HOME = 278,
    RETROK_END = 279,
    RETROK_PAGEUP = 280,
    RETROK_PAGEDOWN = 281,
    RETROK_F1 = 282,  // to RETROK_F12 = 293
    RETROK_NUMLOCK = 300,
    RETROK_CAPSLOCK = 301,
    RETROK_SCROLLOCK = 302,
    RETROK_RSHIFT = 303,
    RETROK_LSHIFT = 304,
    RETROK_RCTRL = 305,
    RETROK_LCTRL = 306,
    RETROK_RALT = 307,
    RETROK_LALT = 308,
    RETROK_PRINT = 316,
    // Break has a code of its own, apart from RETROK_PAUSE, so a receiver has to handle both.
    RETROK_BREAK = 318,
    RETROK_OEM_102 = 323,
};

struct retro_input_descriptor {
    unsigned port;
    unsigned device;
    unsigned index;
    unsigned id;
    const char* description;  // null ends the list
};

// The strings are handed over as bare pointers, so they must outlive the call that fills this in;
// string literals do.
struct retro_system_info {
    const char* library_name;
    const char* library_version;
    const char* valid_extensions;  // "demo": what may be loaded as content, '|' between
    // When true, the frontend passes a path and needn't load the file; when false, it supplies the
    // content in retro_game_info's `data` and `size`.
    bool need_fullpath;
    bool block_extract;
};

// The maximum sizes bound the frames sent later, since a frontend may size its buffers by them. An
// aspect ratio of 0 or less means base_width / base_height.
struct retro_game_geometry {
    unsigned base_width;
    unsigned base_height;
    unsigned max_width;
    unsigned max_height;
    float aspect_ratio;
};

// The two rates together set the sound due per frame: 48000 samples a second at 60 frames a second
// is 800 stereo frames for each retro_run.
struct retro_system_timing {
    double fps;
    double sample_rate;
};

struct retro_system_av_info {
    struct retro_game_geometry geometry;
    struct retro_system_timing timing;
};

// `path` or `data` may be null depending on how the content was loaded, so check before using
// either. `size` counts the bytes at `data`.
struct retro_game_info {
    const char* path;
    const void* data;
    size_t size;
    const char* meta;
};

// What the frontend hands the core.
typedef bool (*retro_environment_t)(unsigned cmd, void* data);
// A null `data` shows the last frame again.
typedef void (*retro_video_refresh_t)(const void* data, unsigned width, unsigned height,
                                      size_t pitch);
typedef void (*retro_audio_sample_t)(int16_t left, int16_t right);
// Interleaved stereo frames; returns the frames taken.
typedef size_t (*retro_audio_sample_batch_t)(const int16_t* data, size_t frames);
// Call this in retro_run before asking for input states, or they may still be those of an earlier
// frame.
typedef void (*retro_input_poll_t)(void);
typedef int16_t (*retro_input_state_t)(unsigned port, unsigned device, unsigned index, unsigned id);

// What the core exports.
#define NAJCAS_RETRO_API __attribute__((visibility("default")))
// A frontend calls this before retro_init, so it can't rely on anything that retro_init sets up.
NAJCAS_RETRO_API void retro_set_environment(retro_environment_t);
NAJCAS_RETRO_API void retro_set_video_refresh(retro_video_refresh_t);
NAJCAS_RETRO_API void retro_set_audio_sample(retro_audio_sample_t);
NAJCAS_RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t);
NAJCAS_RETRO_API void retro_set_input_poll(retro_input_poll_t);
NAJCAS_RETRO_API void retro_set_input_state(retro_input_state_t);
NAJCAS_RETRO_API void retro_init(void);
NAJCAS_RETRO_API void retro_deinit(void);
NAJCAS_RETRO_API unsigned retro_api_version(void);
NAJCAS_RETRO_API void retro_get_system_info(struct retro_system_info* info);
NAJCAS_RETRO_API void retro_get_system_av_info(struct retro_system_av_info* info);
NAJCAS_RETRO_API void retro_set_controller_port_device(unsigned port, unsigned device);
NAJCAS_RETRO_API void retro_reset(void);
NAJCAS_RETRO_API void retro_run(void);
// The frontend sizes its buffer by this answer before it calls retro_serialize, so the answer must
// cover the state about to be written.
NAJCAS_RETRO_API size_t retro_serialize_size(void);
NAJCAS_RETRO_API bool retro_serialize(void* data, size_t size);
NAJCAS_RETRO_API bool retro_unserialize(const void* data, size_t size);
NAJCAS_RETRO_API void retro_cheat_reset(void);
NAJCAS_RETRO_API void retro_cheat_set(unsigned index, bool enabled, const char* code);
// Returning false tells the frontend that loading failed, and it won't go on to retro_run.
NAJCAS_RETRO_API bool retro_load_game(const struct retro_game_info* game);
NAJCAS_RETRO_API bool retro_load_game_special(unsigned game_type,
                                              const struct retro_game_info* info, size_t num_info);
NAJCAS_RETRO_API void retro_unload_game(void);
NAJCAS_RETRO_API unsigned retro_get_region(void);
NAJCAS_RETRO_API void* retro_get_memory_data(unsigned id);
NAJCAS_RETRO_API size_t retro_get_memory_size(unsigned id);
}
