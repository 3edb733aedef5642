// A record file whose bytes are held whole in memory, as a file on a disk holds them: for a played
// demo's record, which must never touch the player's best time, and beneath the browser's stored
// record. A file that is not there is no bytes at all; every change is made whole in one step, so
// where the bytes are kept beyond the run (Store) they are the old ones or the new ones, never a
// part.
#pragma once

#include <optional>
#include <string>

#include "runtime/record_store.h"

namespace naj {

class MemoryRecordStore : public RecordStore {
  public:
    // The file's bytes before the run; nullopt: there is no file.
    explicit MemoryRecordStore(std::optional<std::string> bytes = std::nullopt)
        : bytes_(std::move(bytes)) {}
    void Open(const std::string& name) override;
    bool isOpen() const override { return open_; }
    int64_t Size() override { return static_cast<int64_t>(bytes_->size()); }
    size_t Read(int64_t offset, unsigned char* out, size_t n) override;
    size_t Write(int64_t offset, const unsigned char* data, size_t n) override;
    void Truncate(int64_t size) override;
    void Sync() override {}
    void Close() override { open_ = false; }
    std::optional<std::string> Contents(const std::string& name) override;

  protected:
    // Where the bytes are kept beyond the run: loaded at Open, stored after each change (a
    // failure ends the program with its report). Nothing for a file of the run only.
    virtual std::optional<std::string> Load(const std::string& /*name*/) { return bytes_; }
    virtual void Store(const std::string& /*name*/, const std::string& /*bytes*/,
                       const char* /*operation*/) {}
    const std::string& name() const { return name_; }

  private:
    std::optional<std::string> bytes_;
    std::string name_;
    bool open_ = false;
};

}  // namespace naj
