// Record files in the browser: the bytes of a file held whole, as a file on a disk holds them.
// MemoryRecordStore keeps them for the run only (a played demo's record, which must never touch
// the player's best time); StorageRecordStore keeps them in the page's local storage under
// "najcas/NAME", as hexadecimal text, so that a best time survives reloads. A file that is not
// there is a key that is not there; every change is stored whole in one step, so the stored file
// is the old one or the new one, never a part.
#pragma once

#include <optional>
#include <string>

#include "platform/record_store.h"

namespace naj::web {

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

class StorageRecordStore : public MemoryRecordStore {
  public:
    static std::string KeyOf(const std::string& name) { return "najcas/" + name; }

  protected:
    std::optional<std::string> Load(const std::string& name) override;
    void Store(const std::string& name, const std::string& bytes, const char* operation) override;
};

// The bytes as lower-case hexadecimal text and back; nullopt for text that is not.
std::string ToHex(const std::string& bytes);
std::optional<std::string> FromHex(const std::string& text);

}  // namespace naj::web
