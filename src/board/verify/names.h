// The names on the board and the keys that hold them.
//
// A name is taken in Unicode normal form C and trimmed of white space at both ends; then it is 1
// to 20 characters (code points), each a letter, a combining mark after a letter, a decimal
// digit, a space or one of - _ . '. Two names that differ only in case are one name: the board
// knows a name by its case-folded form.
//
// A key is 16 to 128 characters of printable ASCII (! to ~), a secret the client makes at random
// and keeps.
#pragma once

#include <string>
#include <string_view>

namespace naj::board {

inline constexpr int kLongestName = 20;
inline constexpr size_t kShortestKey = 16;
inline constexpr size_t kLongestKey = 128;

struct Name {
    std::string shown;  // NFC, trimmed: as the board shows it
    std::string key;    // case-folded, NFC: what makes two names one
};

// Refused (board/verify/verify.h) with the reason.
Name CheckName(std::string_view utf8);
void CheckKey(std::string_view key);

}  // namespace naj::board
