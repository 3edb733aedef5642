// The record-file service over a store of its own: the rules of records live in the service, so
// a store that keeps its bytes elsewhere (a browser's storage) gets them all. And the POSIX
// store's own part: the lock that keeps other copies of the game out while a file is open.
#include "runtime/record_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "runtime/record_file.h"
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

// A wait that counts its calls, gives up when told to, and can let the holder go after some.
struct CountingWait : RecordWait {
    int calls = 0;
    int64_t lastWaited = -1;
    int giveUpAfter = -1;  // calls; -1 never
    std::function<void()> atTenthCall;
    std::vector<bool> over;
    bool Waiting(int64_t waited) override {
        EXPECT_GE(waited, lastWaited);  // the time waited only grows
        lastWaited = waited;
        ++calls;
        if (calls == 10 && atTenthCall) atTenthCall();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return giveUpAfter < 0 || calls < giveUpAfter;
    }
    void WaitOver(bool taken) override { over.push_back(taken); }
};

// Another copy holds the file: the wait is asked over and over, so that the window can live
// meanwhile, and either the holder lets go (the file is this copy's) or the wait is given up
// (the file reads as it stands, and a write leaves it as the holder has it).
TEST(PosixRecordStore, AHeldFileIsWaitedForAsTheWaitSays) {
    struct Case {
        const char* what;
        int giveUpAfter;
        bool held;
    };
    const Case cases[] = {
        {"the holder lets go", -1, true},
        {"the wait is given up", 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchDir dir;
        const std::string path = dir.path() + "/NAJ.CAS";
        std::ofstream(path, std::ios::binary) << std::string("\x01\x00\x02\x00", 4);
        int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        CountingWait wait;
        wait.giveUpAfter = c.giveUpAfter;
        wait.atTenthCall = [&] {
            ::close(holder);
            holder = -1;
        };
        RecordFile file;
        file.SetWait(&wait);
        file.OpenRecordFile(path, 4);
        EXPECT_GE(wait.calls, c.held ? 10 : 5);
        EXPECT_EQ(wait.over, std::vector<bool>{c.held});
        file.DefineFields({2, 2});
        file.ReadRecord(1);
        EXPECT_EQ(DecodeInt16(file.Field(2)), 2);
        file.SetField(2, EncodeInt16(99));
        file.WriteRecord(1);
        EXPECT_EQ(file.writeKept(), c.held);
        file.CloseRecordFile();
        EXPECT_EQ(testing::ReadFile(path),
                  c.held ? std::string("\x01\x00\x63\x00", 4) : std::string("\x01\x00\x02\x00", 4));
        if (holder >= 0) ::close(holder);
    }
}

// A free file is not waited for, and the wait hears nothing of it.
TEST(PosixRecordStore, AFreeFileIsNotWaitedFor) {
    testing::ScratchDir dir;
    const std::string path = dir.path() + "/NAJ.CAS";
    std::ofstream(path, std::ios::binary) << "abcd";
    CountingWait wait;
    PosixRecordStore store;
    store.SetWait(&wait);
    store.Open(path);
    EXPECT_TRUE(store.held());
    store.Close();
    EXPECT_EQ(wait.calls, 0);
    EXPECT_TRUE(wait.over.empty());
}

// The names in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A missing file is made whole or not at all: until its first bytes are on the disk it has no
// name (a program killed then leaves no empty NAJ.CAS), and then it has them all.
TEST(PosixRecordStore, AMissingFileGetsItsNameOnlyWithItsFirstBytes) {
    testing::ScratchDir dir;
    const std::string path = dir.path() + "/NAJ.CAS";
    RecordFile file;
    file.OpenRecordFile(path, 4);
    EXPECT_EQ(file.FileLength(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    const std::vector<std::string> during = FilesIn(dir.path());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind(".NAJ.CAS.najcas-", 0), 0u) << during[0];
    file.DefineFields({2, 2});
    file.SetField(1, EncodeInt16(0));
    file.SetField(2, EncodeInt16(0));
    file.WriteRecord(1);
    EXPECT_TRUE(file.writeKept());
    EXPECT_EQ(testing::ReadFile(path), std::string(4, '\0'));  // before the close
    file.CloseRecordFile();
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"NAJ.CAS"});

    // Killed before the first write: no file of the name, and no empty one.
    testing::ScratchDir killed;
    const std::string lost = killed.path() + "/NAJ.CAS";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordFile f;
        f.OpenRecordFile(lost, 4);
        ::_exit(f.FileLength() == 0 ? 0 : 1);  // the program ends here, as a kill ends it
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(std::filesystem::exists(lost));
}

// Two copies that both find the file missing: the first to write names it, and the other's
// write is left undone, never over the first one's file.
TEST(PosixRecordStore, TwoCopiesMakingTheMissingFileLeaveTheFirstOnesWhole) {
    testing::ScratchDir dir;
    const std::string path = dir.path() + "/NAJ.CAS";
    RecordFile first;
    RecordFile second;
    first.OpenRecordFile(path, 4);
    second.OpenRecordFile(path, 4);
    for (RecordFile* f : {&first, &second}) {
        f->DefineFields({4});
        f->SetField(1, f == &first ? "AAAA" : "BBBB");
    }
    first.WriteRecord(1);
    second.WriteRecord(1);
    EXPECT_TRUE(first.writeKept());
    EXPECT_FALSE(second.writeKept());
    second.ReadRecord(1);  // the copy's own view stays what it wrote
    EXPECT_EQ(second.Field(1), "BBBB");
    first.CloseRecordFile();
    second.CloseRecordFile();
    EXPECT_EQ(testing::ReadFile(path), "AAAA");
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"NAJ.CAS"});
}

// A link to a file not there yet makes its target and stays a link.
TEST(PosixRecordStore, ALinkToAMissingFileMakesItsTarget) {
    testing::ScratchDir dir;
    const std::string path = dir.path() + "/NAJ.CAS";
    ASSERT_EQ(::symlink("target.cas", path.c_str()), 0);
    RecordFile file;
    file.OpenRecordFile(path, 4);
    file.DefineFields({4});
    file.SetField(1, "ABCD");
    file.WriteRecord(1);
    file.CloseRecordFile();
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(testing::ReadFile(dir.path() + "/target.cas"), "ABCD");
}

}  // namespace
}  // namespace naj
