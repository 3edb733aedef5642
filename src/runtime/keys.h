// The key queue: PC key codes of one byte (a character) or two (0 and a scan code), first in,
// first out, bounded like the keyboard buffer it stands for.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace naj {

class KeyQueue {
  public:
    static constexpr size_t kCapacity = 16;

    // False (and the key dropped) when the queue is full or the code is not 1 or 2 bytes.
    bool Push(std::string_view code);
    bool KeyWaiting() const { return count_ > 0; }
    // The oldest key, or "" when none waits. Never waits.
    std::string ReadKey();
    void Clear() { count_ = 0; }
    size_t size() const { return count_; }

  private:
    struct Code {
        char bytes[2];
        unsigned char length;
    };
    std::array<Code, kCapacity> ring_{};
    size_t head_ = 0;
    size_t count_ = 0;
};

// Key names of the demo format: esc enter space tab backspace left right up down home end pgup
// pgdn insert delete f1..f12, a single printable character, byte:N, scan:N.
std::optional<std::string> KeyCodeFromName(std::string_view name);
// The demo name of a key code (the inverse of KeyCodeFromName).
std::string KeyNameFromCode(std::string_view code);

}  // namespace naj
