// Bytes as hexadecimal text and back: a demo's record line and the browser's stored record.
#pragma once

#include <optional>
#include <string>

namespace naj {

// 0 to 15 for a hexadecimal digit of either case, -1 for any other character.
int HexDigitValue(char c);
// Lower-case digits, two a byte.
std::string ToHex(const std::string& bytes);
// The bytes of `text`; nullopt for text of odd length or with a character that is not a digit.
std::optional<std::string> FromHex(const std::string& text);

}  // namespace naj
