// The player's record files in the browser: held whole as MemoryRecordStore holds them, and kept
// in the page's local storage under "najcas/NAME", as hexadecimal text, so that a best time
// survives reloads. A file that is not there is a key that is not there; every change is stored
// whole in one step, so the stored file is the old one or the new one, never a part.
#pragma once

#include <optional>
#include <string>

#include "runtime/memory_record_store.h"

namespace naj::web {

class StorageRecordStore : public naj::MemoryRecordStore {
  public:
    static std::string KeyOf(const std::string& name) { return "najcas/" + name; }

  protected:
    std::optional<std::string> Load(const std::string& name) override;
    void Store(const std::string& name, const std::string& bytes, const char* operation) override;
};

}  // namespace naj::web
