// The libretro core's options, as a frontend shows them in its menu (in English, or in Slovenian
// where the player's locale is Slovenian: the interface has no language code of its own for it),
// grouped by what they are about, and what the core makes of their values.
//
//   najcas_volume   the speaker's level: 0% to 100% in tens (100% by default, the sound as the
//                   headless WAV has it)
//   najcas_pacing   60 (60 frames a second, by default) or 4-a-tick (four frames a tick of the
//                   game's clock, 72.83 Hz); it takes effect where a game starts again
//   najcas_daily    off (by default) or on: today's run, a game without content whose clock
//                   starts at the day's start time of day (the UTC day), the same balls for every
//                   player that day; it takes effect where a game starts again
#pragma once

#include <libretro.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "backends/libretro/libretro_backend.h"

namespace naj::libretro {

inline constexpr char kVolumeKey[] = "najcas_volume";
inline constexpr char kPacingKey[] = "najcas_pacing";
inline constexpr char kDailyKey[] = "najcas_daily";

struct CoreOptions {
    int volumePercent = 100;
    Pacing pacing = Pacing::Sixty;
    bool daily = false;
};

// Whether `locale` (a value of LC_ALL, LC_MESSAGES or LANG) is Slovenian: "sl", "sl_SI.UTF-8".
bool IsSlovenian(std::string_view locale);

// Tells the frontend the options: the second version of the interface with its categories and
// both languages where it has it, else the first list of values. `slovenian`: the menu in
// Slovenian.
void DeclareOptions(retro_environment_t environment, bool slovenian);

// The options as the frontend holds them now; a value it does not hold, or one not offered, is the
// default.
CoreOptions ReadOptions(retro_environment_t environment);

// `sample` at `volumePercent`, rounded to the nearest (100%: the sample itself).
inline int16_t AtVolume(int16_t sample, int volumePercent) {
    if (volumePercent >= 100) return sample;
    const int scaled = sample * volumePercent;
    return static_cast<int16_t>((scaled + (scaled >= 0 ? 50 : -50)) / 100);
}

}  // namespace naj::libretro
