#include "runtime/record_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "base/error.h"
#include "support/files.h"

namespace naj {
namespace {

namespace fs = std::filesystem;

class RecordFileTest : public ::testing::Test {
  protected:
    void WriteFile(const std::string& bytes) { testing::WriteFile(path_, bytes); }
    std::string ReadFile() const { return testing::ReadFile(path_); }

    testing::ScratchDir scratch_{"najcas-record"};
    const std::string dir_ = scratch_.path();
    const std::string path_ = dir_ + "/NAJ.CAS";
};

// Runs `body` in a child process, so that limits and a change of user stay there. With
// `unprivileged`, the child is not root, so that permission bits refuse access even when the
// tests run as root. What the child writes to `out` comes back as the result.
std::string InChild(bool unprivileged, const std::function<void(FILE* out)>& body, bool& ran) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
             ::setresuid(65534, 65534, 65534) != 0)) {
            ::_exit(77);
        }
        FILE* out = ::fdopen(pipeFds[1], "w");
        body(out);
        std::fclose(out);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char chunk[256];
    ssize_t got;
    while ((got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) {
        result.append(chunk, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

struct LengthCase {
    std::string before;      // the file's bytes at opening
    int records;             // whole records of 4 bytes
    std::string readBack;    // record 1 in the buffer after ReadRecord(1)
    std::string afterWrite;  // the file after writing 1, 2, 3, 4 as record 1
};

TEST_F(RecordFileTest, FilesOfEveryLengthAroundOneRecord) {
    const LengthCase cases[] = {
        {"", 0, std::string(4, '\0'), "\x01\x02\x03\x04"},
        {"AB", 0, std::string("AB\0\0", 4), "\x01\x02\x03\x04"},
        {"ABC", 0, std::string("ABC\0", 4), "\x01\x02\x03\x04"},
        {"ABCD", 1, "ABCD", "\x01\x02\x03\x04"},
        {"ABCDEF", 1, "ABCD",
         "\x01\x02\x03\x04"
         "EF"},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.before.size());
        WriteFile(c.before);
        RecordFile file;
        file.OpenRecordFile(path_, 4);
        file.DefineFields({2, 2});
        EXPECT_EQ(file.FileLength(), static_cast<int32_t>(c.before.size()));
        EXPECT_EQ(file.FileLength() / 4, c.records);
        file.ReadRecord(1);
        EXPECT_EQ(file.Field(1) + file.Field(2), c.readBack);
        file.SetField(1, "\x01\x02");
        file.SetField(2, "\x03\x04");
        file.WriteRecord(1);
        file.CloseRecordFile();
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(ReadFile(), c.afterWrite);
    }
}

TEST_F(RecordFileTest, RecordsLieAtMultiplesOfTheLength) {
    WriteFile("ABCDEF");
    RecordFile file;
    file.OpenRecordFile(path_, 4);
    file.DefineFields({4});
    file.ReadRecord(2);
    EXPECT_EQ(file.Field(1), std::string("EF\0\0", 4));
    file.ReadRecord(9);
    EXPECT_EQ(file.Field(1), std::string(4, '\0'));
    file.SetField(1, "wxyz");
    file.WriteRecord(3);
    file.CloseRecordFile();
    EXPECT_EQ(ReadFile(), std::string("ABCDEF\0\0wxyz", 12));
}

TEST_F(RecordFileTest, MissingFileIsCreatedEmpty) {
    ASSERT_FALSE(fs::exists(path_));
    RecordFile file;
    file.OpenRecordFile(path_, 4);
    EXPECT_EQ(file.FileLength(), 0);
    file.CloseRecordFile();
    ASSERT_TRUE(fs::exists(path_));
    EXPECT_EQ(fs::file_size(path_), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask);
}

TEST_F(RecordFileTest, AWrittenRecordIsInTheFileBeforeClosing) {
    RecordFile file;
    file.OpenRecordFile(path_, 4);
    file.DefineFields({2, 2});
    file.SetField(1, EncodeInt16(2));
    file.SetField(2, EncodeInt16(410));
    file.WriteRecord(1);
    EXPECT_EQ(ReadFile(), std::string("\x02\x00\x9A\x01", 4));
}

TEST_F(RecordFileTest, FieldsArePaddedWithSpacesAndCut) {
    RecordFile file;
    file.OpenRecordFile(path_, 6);
    file.DefineFields({2, 3, 1});
    file.SetField(1, "A");
    file.SetField(2, "WXYZ");
    file.SetField(3, "");
    EXPECT_EQ(file.Field(1), "A ");
    EXPECT_EQ(file.Field(2), "WXY");
    EXPECT_EQ(file.Field(3), " ");
    file.WriteRecord(1);
    EXPECT_EQ(ReadFile(), "A WXY ");
}

TEST_F(RecordFileTest, MisusedFieldsAndRecordsAreIllegalCalls) {
    RecordFile file;
    const auto expectIllegal = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "the call was not refused";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.code(), kIllegalCall) << e.what();
        }
    };
    expectIllegal([&] { file.ReadRecord(1); });  // no file open
    file.OpenRecordFile(path_, 4);
    expectIllegal([&] { file.DefineFields({2, 3}); });  // wider than the record
    file.DefineFields({2, 2});
    expectIllegal([&] { file.SetField(0, "x"); });
    expectIllegal([&] { file.SetField(3, "x"); });
    expectIllegal([&] { (void)file.Field(3); });
    expectIllegal([&] { file.ReadRecord(0); });
    expectIllegal([&] { file.WriteRecord(0); });
    file.CloseRecordFile();
    expectIllegal([&] { file.WriteRecord(1); });
}

// A report of a failed file operation: which code, and the file, operation and reason it names.
void ExpectFileFailure(const std::function<void()>& call, int code, const std::string& report) {
    try {
        call();
        ADD_FAILURE() << "no failure; expected: " << report;
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), code) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind(report, 0), 0u) << e.what();
    }
}

TEST_F(RecordFileTest, FileInAMissingDirectoryCannotBeCreated) {
    const std::string path = dir_ + "/missing/NAJ.CAS";
    RecordFile file;
    ExpectFileFailure([&] { file.OpenRecordFile(path, 4); }, kFileFailure,
                      path + ": open failed: No such file or directory");
    EXPECT_FALSE(file.isOpen());
}

TEST_F(RecordFileTest, DirectoryIsNoRecordFile) {
    RecordFile file;
    ExpectFileFailure([&] { file.OpenRecordFile(dir_, 4); }, kFileFailure,
                      dir_ + ": open failed: Is a directory");
    EXPECT_FALSE(file.isOpen());
}

TEST_F(RecordFileTest, FullDeviceIsADiskFull) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    RecordFile file;
    file.OpenRecordFile("/dev/full", 4);
    file.DefineFields({2, 2});
    ExpectFileFailure([&] { file.WriteRecord(1); }, kDiskFull,
                      "/dev/full: write failed: No space left on device");
}

TEST_F(RecordFileTest, ShortWriteIsADiskFull) {
    WriteFile("ABCD");
    // A file size limit of 6 bytes stores only half of record 2, as a disk with two bytes
    // left would; the rest of the file stays as it was.
    bool ran = false;
    const std::string result = InChild(
        false,
        [&](FILE* out) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{6, 6};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            RecordFile file;
            try {
                file.OpenRecordFile(path_, 4);
                file.DefineFields({4});
                file.SetField(1, "wxyz");
                file.WriteRecord(2);
                std::fputs("written", out);
            } catch (const PlatformError& e) {
                std::fprintf(out, "%d %s", e.code(), e.what());
            }
        },
        ran);
    ASSERT_TRUE(ran) << result;
    EXPECT_EQ(result.rfind("61 " + path_ + ": write failed: No space left on device", 0), 0u)
        << result;
    EXPECT_EQ(ReadFile().substr(0, 4), "ABCD");
}

// A player who is not root meets a record file whose permission bits refuse reading, writing or
// both: the file opens for what it allows, and the operation it refuses fails with a report
// that says why, leaving the file as it was.
TEST_F(RecordFileTest, PermissionBitsRefuseWhatTheyForbid) {
    struct Case {
        const char* name;
        mode_t mode;
        const char* steps;   // after opening, in order: r reads record 1, w writes "wxyz" there
        std::string report;  // what the player is told after the steps done, before the path
        std::string reason;  // and after it
        std::string after;   // the file afterwards
    };
    const Case cases[] = {
        {"read only", 0444, "rw", "read ABCD; 1 ",
         ": write failed: Permission denied (the file was opened for reading only)", "ABCD"},
        {"write only", 0222, "wr", "written; 1 ",
         ": read failed: Permission denied (the file was opened for writing only)", "wxyz"},
        {"neither", 0, "rw", "1 ", ": open failed: Permission denied", "ABCD"},
    };
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path_);  // the case before left it with its own bits
        WriteFile("ABCD");
        ASSERT_EQ(::chmod(path_.c_str(), c.mode), 0);
        bool ran = false;
        const std::string result = InChild(
            true,
            [&](FILE* out) {
                RecordFile file;
                try {
                    file.OpenRecordFile(path_, 4);
                    file.DefineFields({4});
                    for (const char* step = c.steps; *step; ++step) {
                        if (*step == 'r') {
                            file.ReadRecord(1);
                            std::fprintf(out, "read %s; ", file.Field(1).c_str());
                        } else {
                            file.SetField(1, "wxyz");
                            file.WriteRecord(1);
                            std::fputs("written; ", out);
                        }
                    }
                    std::fputs("done", out);
                } catch (const PlatformError& e) {
                    std::fprintf(out, "%d %s", e.code(), e.what());
                }
            },
            ran);
        if (!ran) GTEST_SKIP() << "cannot run as an unprivileged user: " << result;
        EXPECT_EQ(result, c.report + path_ + c.reason);
        EXPECT_EQ(ReadFile(), c.after);
    }
}

TEST(Int16Encoding, LowByteFirstInTwosComplement) {
    EXPECT_EQ(EncodeInt16(57), std::string("\x39\x00", 2));
    EXPECT_EQ(EncodeInt16(-2), "\xFE\xFF");
    EXPECT_EQ(EncodeInt16(0), std::string(2, '\0'));
    EXPECT_EQ(EncodeInt16(-32768), std::string("\x00\x80", 2));
    EXPECT_EQ(EncodeInt16(32767), "\xFF\x7F");
    EXPECT_EQ(DecodeInt16(std::string("\x00\x80", 2)), -32768);
    EXPECT_EQ(DecodeInt16("\xFE\xFF"), -2);
    EXPECT_EQ(DecodeInt16(std::string("\x39\x00\xFF", 3)), 57);  // only the first two count
    for (int n = -32768; n <= 32767; ++n) ASSERT_EQ(DecodeInt16(EncodeInt16(n)), n);
}

TEST(Int16Encoding, ValueShorterThanTwoBytesIsRefused) {
    for (const std::string& bytes : {std::string(), std::string("\x01")}) {
        try {
            DecodeInt16(bytes);
            ADD_FAILURE() << bytes.size() << " bytes were decoded";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.code(), kIllegalCall);
        }
    }
}

}  // namespace
}  // namespace naj
