/*
 * Replaces the whole save RAM with the file's bytes, unless keeps_ is set and returns true.
 */
#include "runtime/save_ram_record_store.h"

#include <algorithm>

namespace naj {

void SaveRamRecordStore::Store(const std::string&, const std::string& bytes, const char*) {
    const std::string_view kept(reinterpret_cast<const char*>(ram_.data()), ram_.size());
    if (keeps_ && keeps_(kept, bytes)) return;
    const size_t n = std::min(bytes.size(), ram_.size());
    std::copy_n(bytes.begin(), n, ram_.begin());
    // Clears what a longer file left behind: 4 bytes copied into 16 leave the last 12 zero.
    std::fill(ram_.begin() + static_cast<std::ptrdiff_t>(n), ram_.end(), uint8_t{0});
}

}  // namespace naj
