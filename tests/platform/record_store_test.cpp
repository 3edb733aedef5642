// The record-file service over a store of its own: the rules of records live in the service, so
// a store that keeps its bytes elsewhere (a browser's storage) gets them all.
#include "platform/record_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/error.h"
#include "platform/record_file.h"

namespace naj {
namespace {

// Bytes in memory, with room for at most `room` bytes.
class MemoryStore : public RecordStore {
  public:
    std::string bytes;
    bool exists = false;
    size_t room = 1 << 20;
    int syncs = 0;

    void Open(const std::string&) override {
        exists = true;
        open_ = true;
    }
    bool isOpen() const override { return open_; }
    int64_t Size() override { return static_cast<int64_t>(bytes.size()); }
    size_t Read(int64_t offset, unsigned char* out, size_t n) override {
        const size_t at = static_cast<size_t>(offset);
        const size_t got = at >= bytes.size() ? 0 : std::min(n, bytes.size() - at);
        std::copy_n(bytes.data() + at, got, out);
        return got;
    }
    size_t Write(int64_t offset, const unsigned char* data, size_t n) override {
        const size_t at = static_cast<size_t>(offset);
        const size_t fits = at >= room ? 0 : std::min(n, room - at);
        if (bytes.size() < at + fits) bytes.resize(at + fits, '\0');
        std::copy_n(data, fits, bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return fits;
    }
    void Truncate(int64_t size) override { bytes.resize(static_cast<size_t>(size)); }
    void Sync() override { ++syncs; }
    void Close() override { open_ = false; }
    std::optional<std::string> Contents(const std::string&) override {
        return exists ? std::optional<std::string>(bytes) : std::nullopt;
    }

  private:
    bool open_ = false;
};

TEST(RecordStore, TheRecordRulesHoldOverAnyStore) {
    MemoryStore store;
    store.bytes = "abc";  // a 3-byte file holds no whole record
    RecordFile f(&store);
    f.OpenRecordFile("NAJ.CAS", 4);
    f.DefineFields({2, 2});
    EXPECT_EQ(f.FileLength() / 4, 0);
    f.SetField(1, EncodeInt16(57));
    f.SetField(2, EncodeInt16(-2));
    f.WriteRecord(1);
    EXPECT_EQ(store.bytes, std::string("\x39\x00\xFE\xFF", 4));
    EXPECT_EQ(store.syncs, 1);  // on the disk before the write returns
    store.bytes.resize(2);      // a 2-byte file reads as its bytes and then zeros
    f.ReadRecord(1);
    EXPECT_EQ(f.Field(2), std::string(2, '\0'));
    f.CloseRecordFile();
    EXPECT_FALSE(store.isOpen());
}

TEST(RecordStore, AWriteCutShortIsTakenBackAndIsAFullDisk) {
    MemoryStore store;
    store.bytes = std::string("\x01\x00\x02\x00", 4);
    store.room = 6;  // the second record finds room for two of its bytes
    RecordFile f(&store);
    f.OpenRecordFile("NAJ.CAS", 4);
    f.DefineFields({4});
    f.SetField(1, "WXYZ");
    try {
        f.WriteRecord(2);
        ADD_FAILURE() << "a short write succeeded";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), kDiskFull);
    }
    EXPECT_EQ(store.bytes, std::string("\x01\x00\x02\x00", 4));  // as it was
}

}  // namespace
}  // namespace naj
