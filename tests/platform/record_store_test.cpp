// The record-file service over a store of its own: the rules of records live in the service, so
// a store that keeps its bytes elsewhere (a browser's storage) gets them all. And the POSIX
// store's own part: the lock that keeps other copies of the game out while a file is open.
#include "platform/record_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/record_file.h"
#include "support/run_program.h"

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

// The POSIX file is held against other copies of the game from Open to Close: a lock that
// everyone who takes it must wait for.
TEST(PosixRecordStore, HoldsTheFileFromOpenToClose) {
    testing::ScratchDir dir;
    const std::string path = dir.path() + "/NAJ.CAS";
    std::ofstream(path, std::ios::binary) << "abcd";
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    PosixRecordStore store;
    store.Open(path);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    store.Close();
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

// Whether a process waits for the flock on the file with inode `inode` (from /proc/locks).
bool SomeoneWaitsFor(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string mark = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("-> FLOCK") != std::string::npos && line.find(mark) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A copy that waited while another replaced the file (or took away one that found no room)
// works on the file that is there when its turn comes, not on the one it first opened.
TEST(PosixRecordStore, AFileReplacedWhileItWasWaitedForIsOpenedAgain) {
    if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no /proc/locks";
    testing::ScratchDir dir;
    const std::string path = dir.path() + "/NAJ.CAS";
    std::ofstream(path, std::ios::binary) << "old!";
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    struct stat info {};
    ASSERT_EQ(::fstat(holder, &info), 0);

    std::atomic<bool> opened{false};
    std::string read;
    std::thread waiter([&] {
        try {
            PosixRecordStore store;
            store.Open(path);
            opened = true;
            unsigned char bytes[4] = {};
            const size_t n = store.Read(0, bytes, sizeof bytes);
            read.assign(reinterpret_cast<const char*>(bytes), n);
            store.Close();
        } catch (const PlatformError& e) {
            opened = true;
            read = e.what();
        }
    });
    // Until the other copy waits for the lock; an Open that did not wait fails the test.
    while (!opened && !SomeoneWaitsFor(info.st_ino)) std::this_thread::yield();
    EXPECT_FALSE(opened) << "Open did not wait for the lock";
    std::ofstream(path + ".new", std::ios::binary) << "new!";
    ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
    ::close(holder);
    waiter.join();
    EXPECT_EQ(read, "new!");
}

}  // namespace
}  // namespace naj
