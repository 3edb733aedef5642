// A record file kept in memory that a libretro frontend keeps beyond the run: the core's save RAM,
// which the frontend loads before the first frame and writes as its .srm. The file is held whole
// (see MemoryRecordStore); each change is copied into the save RAM, unless the save RAM's bytes
// are to stay: a state loaded from long ago plays on with the best time it had then, and the
// longer time kept in the save RAM since is not lost to it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/memory_record_store.h"

namespace naj {

class SaveRamRecordStore : public MemoryRecordStore {
  public:
    // Whether the save RAM's bytes `kept` stay rather than be replaced by the file's `bytes`.
    using Keeps = std::function<bool(std::string_view kept, std::string_view bytes)>;

    // `bytes`: the file before the run (nullopt: none); `ram`: the save RAM (not owned), whose
    // size the copies are cut or padded with zeros to.
    SaveRamRecordStore(std::optional<std::string> bytes, std::span<uint8_t> ram, Keeps keeps)
        : MemoryRecordStore(std::move(bytes)), ram_(ram), keeps_(std::move(keeps)) {}

  protected:
    void Store(const std::string& name, const std::string& bytes, const char* operation) override;

  private:
    std::span<uint8_t> ram_;
    Keeps keeps_;
};

}  // namespace naj
