/*
 * Holds typed keys in a ring until they are read, and translates between key codes and their
 * written names. The queue keeps only the index of the oldest key and a count, so the place for
 * the next key is worked out from these two. Both translations search one table first, then fall
 * back to a printable character or a numbered form, so each name leads to one code, while a code
 * with several spellings gets one fixed name: "scan:75" comes back as "left".
 */
#include "runtime/keys.h"

#include <charconv>

namespace naj {

bool KeyQueue::Push(std::string_view code) {
    if (code.empty() || code.size() > 2 || count_ == kCapacity) return false;
    // With head_ 14 and count_ 3, the new key goes to (14 + 3) % 16 = 1. The full check above
    // keeps this from landing on the oldest key.
    Code& slot = ring_[(head_ + count_) % kCapacity];
    slot.bytes[0] = code[0];
    slot.bytes[1] = code.size() == 2 ? code[1] : '\0';
    slot.length = static_cast<unsigned char>(code.size());
    ++count_;
    return true;
}

std::string KeyQueue::ReadKey() {
    if (count_ == 0) return {};
    const Code& slot = ring_[head_];
    // Built from the stored length, because a two-byte code starts with a zero byte that would end
    // a C string.
    std::string code(slot.bytes, slot.length);
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return code;
}

namespace {

struct NamedKey {
    std::string_view name;
    bool extended;  // 0 followed by the scan code
    unsigned char code;
};

constexpr NamedKey kNamedKeys[] = {
    {"esc", false, 27},      {"enter", false, 13}, {"space", false, 32}, {"tab", false, 9},
    {"backspace", false, 8}, {"left", true, 75},   {"right", true, 77},  {"up", true, 72},
    {"down", true, 80},      {"home", true, 71},   {"end", true, 79},    {"pgup", true, 73},
    {"pgdn", true, 81},      {"insert", true, 82}, {"delete", true, 83}, {"f1", true, 59},
    {"f2", true, 60},        {"f3", true, 61},     {"f4", true, 62},     {"f5", true, 63},
    {"f6", true, 64},        {"f7", true, 65},     {"f8", true, 66},     {"f9", true, 67},
    {"f10", true, 68},       {"f11", true, 133},   {"f12", true, 134},
};

std::string MakeCode(bool extended, unsigned char code) {
    return extended ? std::string{'\0', static_cast<char>(code)}
                    : std::string(1, static_cast<char>(code));
}

// A number 0..255 written in decimal digits only.
std::optional<unsigned char> ParseByte(std::string_view digits) {
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    unsigned value = 0;
    // from_chars takes no sign or leading space for an unsigned value, and the end check refuses
    // trailing characters such as "12x". Three digits cannot overflow, so 256 to 999 are left to
    // the range check.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value > 255) {
        return std::nullopt;
    }
    return static_cast<unsigned char>(value);
}

}  // namespace

std::optional<std::string> KeyCodeFromName(std::string_view name) {
    for (const NamedKey& key : kNamedKeys) {
        if (key.name == name) return MakeCode(key.extended, key.code);
    }
    if (name.size() == 1) {
        const auto c = static_cast<unsigned char>(name[0]);
        // Space and control bytes fail here and need a table name or "byte:N".
        if (c >= 33 && c <= 126) return std::string(name);
        return std::nullopt;
    }
    for (const bool extended : {false, true}) {
        const std::string_view prefix = extended ? "scan:" : "byte:";
        if (name.substr(0, prefix.size()) == prefix) {
            const auto value = ParseByte(name.substr(prefix.size()));
            if (!value) return std::nullopt;
            return MakeCode(extended, *value);
        }
    }
    return std::nullopt;
}

std::string KeyNameFromCode(std::string_view code) {
    const bool extended = code.size() == 2 && code[0] == '\0';
    if (code.size() != 1 && !extended) return {};  // not a key code
    const auto value = static_cast<unsigned char>(code.back());
    for (const NamedKey& key : kNamedKeys) {
        if (key.extended == extended && key.code == value) return std::string(key.name);
    }
    if (extended) return "scan:" + std::to_string(value);
    // "#" would start a comment in a demo file, so it goes by its number.
    if (value >= 33 && value <= 126 && value != '#')
        return std::string(1, static_cast<char>(value));
    return "byte:" + std::to_string(value);
}

}  // namespace naj
