// The codes a key gives the game, as the keyboard tests write what they expect: a byte, or 0
// followed by a scan code, or nothing; and the modifier states they press the keys with.
#pragma once

#include <optional>
#include <string>

#include "backends/input/pc_keyboard.h"

namespace naj::testing {

inline std::optional<std::string> Byte(int b) {
    return std::string(1, static_cast<char>(b));
}
inline std::optional<std::string> Scan(int code) {
    return std::string{'\0', static_cast<char>(code)};
}
inline const std::optional<std::string> kNothing;

inline constexpr PcModifiers kNone{};
inline constexpr PcModifiers kShift{.shift = true};
inline constexpr PcModifiers kCtrl{.ctrl = true};
inline constexpr PcModifiers kAlt{.alt = true};

}  // namespace naj::testing
