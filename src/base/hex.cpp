/*
 * Converts between bytes and hexadecimal text, with HexDigitValue as the one judge of which
 * characters FromHex accepts.
 */
#include "base/hex.h"

namespace naj {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string ToHex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    // Taken as unsigned: a negative char shifted right would index before the table.
    for (unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

std::optional<std::string> FromHex(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigitValue(text[i]);
        const int lo = HexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "4f" gives 4 * 16 + 15 = 79; empty text gives an empty string, not nullopt.
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

}  // namespace naj
