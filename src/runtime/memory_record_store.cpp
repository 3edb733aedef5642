#include "runtime/memory_record_store.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace naj {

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
    if (at >= size) return 0;
    const size_t got = std::min(n, size - at);
    std::memcpy(out, bytes_->data() + at, got);
    return got;
}

size_t MemoryRecordStore::Write(int64_t offset, const unsigned char* data, size_t n) {
    const size_t at = static_cast<size_t>(std::max<int64_t>(offset, 0));
    std::string changed = *bytes_;
    if (changed.size() < at + n) changed.resize(at + n, '\0');  // a gap reads as zeros
    std::memcpy(changed.data() + at, data, n);
    Store(name_, changed, "write");  // the old bytes stay if this fails
    bytes_ = std::move(changed);
    return n;
}

void MemoryRecordStore::Truncate(int64_t size) {
    std::string changed = *bytes_;
    changed.resize(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    Store(name_, changed, "truncate");
    bytes_ = std::move(changed);
}

std::optional<std::string> MemoryRecordStore::Contents(const std::string& name) {
    if (open_ && name == name_) return bytes_;
    try {
        return Load(name);
    } catch (const std::exception&) {
        return std::nullopt;  // the game's own reading says why
    }
}

}  // namespace naj
