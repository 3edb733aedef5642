/*
 * Serves reads and writes at byte offsets from a whole file held in memory, and passes each change
 * on as a complete new copy. The base class does the offset work and calls the virtual Load and
 * Store; the storage variant turns these into hexadecimal text under a key. Open comes before
 * other access, since it makes sure there are bytes to work on.
 */
#include "platform/web/storage_record_store.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "platform/web/page.h"

namespace naj::web {

void MemoryRecordStore::Open(const std::string& name) {
    name_ = name;
    bytes_ = Load(name);
    if (!bytes_) {
        // Only a file that is not there at all is made, empty.
        bytes_.emplace();
        Store(name, *bytes_, "open");
    }
    open_ = true;
}

size_t MemoryRecordStore::Read(int64_t offset, unsigned char* out, size_t n) {
    const size_t size = bytes_->size();
    const size_t at = static_cast<size_t>(std::max<int64_t>(offset, 0));
    // An offset at or past the end reads nothing; otherwise the count is cut to what remains, so
    // callers must check it.
    if (at >= size) return 0;
    const size_t got = std::min(n, size - at);
    std::memcpy(out, bytes_->data() + at, got);
    return got;
}

size_t MemoryRecordStore::Write(int64_t offset, const unsigned char* data, size_t n) {
    const size_t at = static_cast<size_t>(std::max<int64_t>(offset, 0));
    // Works on a copy so that memory and storage change together or not at all. Writing 2 bytes at
    // offset 5 of a 3-byte file grows it to 7, with bytes 3 and 4 zero.
    std::string changed = *bytes_;
    if (changed.size() < at + n) changed.resize(at + n, '\0');  // a gap reads as zeros
    std::memcpy(changed.data() + at, data, n);
    Store(name_, changed, "write");  // the old bytes stay if this fails
    bytes_ = std::move(changed);
    return n;
}

void MemoryRecordStore::Truncate(int64_t size) {
    std::string changed = *bytes_;
    // A size beyond the present end lengthens the file with zeros, and a negative one empties it.
    changed.resize(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    Store(name_, changed, "truncate");
    bytes_ = std::move(changed);
}

std::optional<std::string> StorageRecordStore::Load(const std::string& name) {
    std::string error;
    const std::optional<std::string> text = StorageGet(KeyOf(name), error);
    // Must precede the test for a missing key: a failed read taken for an absent file would make
    // Open store an empty one over it.
    if (!error.empty()) FileFailure(kFileFailure, name, "open", error);
    if (!text) return std::nullopt;
    std::optional<std::string> bytes = FromHex(*text);
    if (!bytes) FileFailure(kFileFailure, name, "read", "the stored file is damaged");
    return bytes;
}

void StorageRecordStore::Store(const std::string& name, const std::string& bytes,
                               const char* operation) {
    std::string error;
    if (!StorageSet(KeyOf(name), ToHex(bytes), error)) {
        // The failure kind hangs on the words "no room" in the error text, so that wording must
        // stay in step with StorageSet.
        const bool full = error.find("no room") != std::string::npos;
        FileFailure(full ? kDiskFull : kFileFailure, name, operation, error);
    }
}

std::string ToHex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    // The unsigned type keeps bytes from 128 up from giving a negative index; 175 becomes "af".
    for (unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

std::optional<std::string> FromHex(const std::string& text) {
    // An even length also makes text[i + 1] below a valid read. Empty text gives an empty file,
    // not nullopt.
    if (text.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]);
        const int lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

}  // namespace naj::web
