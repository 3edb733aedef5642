/*
 * Digests, random strings and salted key hashes all leave here as lowercase hex text, through one
 * shared helper. When libcrypto reports a failure the function throws, so no half-filled buffer is
 * ever returned as a hash.
 */
#include "board/verify/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace naj::board {

namespace {

std::string Hex(const unsigned char* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        // High four bits first: the byte 0xa7 becomes "a7".
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return out;
}

}  // namespace

std::string Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return Hex(digest, size);
}

std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("the system's random generator failed");
    return Hex(buf.data(), bytes);
}

std::string KeyHash(std::string_view key, std::string_view saltHex) {
    unsigned char out[32];
    // The salt goes in as its hex characters, not as the bytes they stand for, so decoding it
    // first would change every hash.
    if (PKCS5_PBKDF2_HMAC(key.data(), static_cast<int>(key.size()),
                          reinterpret_cast<const unsigned char*>(saltHex.data()),
                          static_cast<int>(saltHex.size()), kKeyRounds, EVP_sha256(), sizeof out,
                          out) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return Hex(out, sizeof out);
}

bool SameHash(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads the same length from both sides, so the sizes must be compared first.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace naj::board
