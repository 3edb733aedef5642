// Hashes and secrets, from OpenSSL's libcrypto.
#pragma once

#include <string>
#include <string_view>

namespace naj::board {

std::string Sha256Hex(std::string_view data);
// `bytes` random bytes from the system's generator, in hex.
std::string RandomHex(size_t bytes);

// A player's key as the board keeps it: PBKDF2-HMAC-SHA256 of the key with the name's own
// random salt, kKeyRounds rounds, in hex. The key itself is never kept.
inline constexpr int kKeyRounds = 10000;
std::string KeyHash(std::string_view key, std::string_view saltHex);
// Compares two hashes in a time that does not depend on where they differ.
bool SameHash(std::string_view a, std::string_view b);

}  // namespace naj::board
