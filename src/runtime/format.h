// Number pictures (the game uses "##:" and "##.#") and the text operations the game uses. Texts
// are byte strings.
#pragma once

#include <string>
#include <string_view>

namespace naj {

// The picture with its field replaced by x: rounded half away from zero on the exact decimal
// value of the double, right-aligned in the field; a number too long for its places is written
// whole, and "%" goes in front of the whole result (literals included).
std::string FormatNumber(std::string_view picture, double x);
// Each byte of target found in fromChars (first position k) becomes toChars[k]. Unequal lengths
// are refused (error 5).
std::string ReplaceAny(std::string_view target, std::string_view fromChars,
                       std::string_view toChars);
// From position start (1-based), at most length bytes.
std::string Mid(std::string_view text, int start, int length);
// Position (from 1) of searched at or after start, 0 when absent; empty searched gives start.
int Find(int start, std::string_view text, std::string_view searched);
int Length(std::string_view text);
// The one-byte text of code 0..255.
std::string Character(int code);

}  // namespace naj
