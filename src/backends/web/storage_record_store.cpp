/*
 * Passes records to and from the page's local storage as hexadecimal text, reporting refusals and
 * undecodable text as file failures.
 */
#include "backends/web/storage_record_store.h"

#include "backends/web/page.h"
#include "base/error.h"
#include "base/hex.h"

namespace naj::web {

std::optional<std::string> StorageRecordStore::Load(const std::string& name) {
    std::string error;
    const std::optional<std::string> text = StorageGet(KeyOf(name), error);
    // Checked before `text`: a refused read is nullopt too, and would otherwise pass for an absent
    // record.
    if (!error.empty()) FileFailure(kFileFailure, name, "open", error);
    if (!text) return std::nullopt;
    std::optional<std::string> bytes = FromHex(*text);
    if (!bytes) {
        ReportDamagedRecord(KeyOf(name), *text);
        FileFailure(kFileFailure, name, "read", "the stored file is damaged");
    }
    return bytes;
}

void StorageRecordStore::Store(const std::string& name, const std::string& bytes,
                               const char* operation) {
    std::string error;
    if (!StorageSet(KeyOf(name), ToHex(bytes), error)) {
        // Matches the wording page_storage_set gives for QuotaExceededError; reworded there, a
        // full storage would report kFileFailure.
        const bool full = error.find("no room") != std::string::npos;
        FileFailure(full ? kDiskFull : kFileFailure, name, operation, error);
    }
}

}  // namespace naj::web
