// The best-time file under everything a player or a machine does to it, through the real
// program: files of every length and value, files that cannot be written, a directory in its
// place, a missing folder, a full disk and a file size limit. The best time is never lost, and
// every failure ends the program with one line naming the file, the operation and the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "scenarios/scenario_support.h"
#include "support/child_process.h"

namespace naj::testing {
namespace {

namespace fs = std::filesystem;

const std::string kZero(4, '\0');
const std::string kTwoSeconds("\0\0\x14\0", 4);  // 0 minutes, 20 tenths: the first game below

// A start whose first ball falls at column 332, where a player who presses nothing is hit after
// 2.0 seconds.
int64_t Start() {
    static const int64_t start = FindStart(700000, [](RandomFall& f) { return f.Next() >= 0.5; });
    return start;
}

// Ends on the first title screen: what start-up made of the file.
std::string TitleOnlyDemo() {
    return DemoText(std::to_string(Start()), "none", "end 30\n");
}

// One game of 0:02.0, then Esc at the game-over screen. The key comes after a beep on the first
// title screen would have ended, so it starts the game in every case.
std::string OneGameDemo() {
    return DemoText(std::to_string(Start()), "none", "key 30 space\nkey 130 esc\nend 300\n");
}

// Rows of the large font for the digits the shared table lacks, as the glyph data gives them.
GlyphRows MoreGlyph(char c) {
    switch (c) {
        case '-':
            return {0, 0, 0, 0, 0, 0, 0, 0xFE};
        case '3':
            return {0, 0, 0x7C, 0xC6, 0x06, 0x06, 0x3C, 0x06, 0x06, 0x06, 0xC6, 0x7C};
        case '6':
            return {0, 0, 0x38, 0x60, 0xC0, 0xC0, 0xFC, 0xC6, 0xC6, 0xC6, 0xC6, 0x7C};
        default:
            return LargeGlyph(c);
    }
}

// The panel's value text at (32,155): every lit pixel of each glyph is black (size 32 draws a
// glyph pixel as a block 2 wide and 3 high, 16 pixels a character).
::testing::AssertionResult PanelShows(const PngImage& img, const std::string& text) {
    int x = 32;
    for (const char c : text) {
        const GlyphRows rows = MoreGlyph(c);
        if (c != ' ' && rows == GlyphRows{}) {
            return ::testing::AssertionFailure() << "no glyph rows for '" << c << "'";
        }
        for (int r = 0; r < 16; ++r) {
            for (int j = 0; j < 8; ++j) {
                if (!(rows[static_cast<size_t>(r)] & (0x80 >> j))) continue;
                for (int dy = 0; dy < 3; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        const int px = x + 2 * j + dx, py = 155 + 3 * r + dy;
                        if (Pixel(img, px, py) != 0) {
                            return ::testing::AssertionFailure()
                                   << "'" << c << "' of \"" << text << "\": pixel (" << px << ","
                                   << py << ") is " << int(Pixel(img, px, py));
                        }
                    }
                }
            }
        }
        x += 16;
    }
    return ::testing::AssertionSuccess();
}

// The error report: one line that names the file, the operation and the system's reason.
::testing::AssertionResult Reports(const std::string& err, const std::string& file,
                                   const std::string& operation, int error) {
    const std::string reason = std::strerror(error);
    if (err.empty() || err.back() != '\n' || err.find('\n') != err.size() - 1) {
        return ::testing::AssertionFailure() << "not one line: \"" << err << "\"";
    }
    for (const std::string& part : {file, operation, reason}) {
        if (err.find(part) == std::string::npos) {
            return ::testing::AssertionFailure() << "\"" << err << "\" does not name " << part;
        }
    }
    return ::testing::AssertionSuccess();
}

std::string Hex(const std::optional<std::string>& bytes) {
    if (!bytes) return "(no file)";
    std::string text;
    char b[4];
    for (const char c : *bytes) {
        std::snprintf(b, sizeof b, "%02x ", static_cast<unsigned char>(c));
        text += b;
    }
    return text.empty() ? "(empty)" : text;
}

struct ContentCase {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
    std::string shown;                  // the panel's value text; empty: not looked at
    bool savedAtTitle;                  // the first title screen's 0:00.0 beats it
    std::string afterStart;             // the file once the first title screen is up
    std::string afterGame;              // the file after one game of 0:02.0
};

TEST(RecordContents, EveryLengthAndValueThroughAStartAndAGame) {
    const std::string tail("\xab\xcd\xef", 3);
    const std::string fiveSeconds("\0\0\x32\0", 4);
    const ContentCase cases[] = {
        {"missing", std::nullopt, " 0:00.0", false, kZero, kTwoSeconds},
        {"empty", std::string(), " 0:00.0", false, kZero, kTwoSeconds},
        {"one byte", std::string("\x07"), " 0:00.0", false, kZero, kTwoSeconds},
        {"two bytes", std::string("\x07\x08"), " 0:00.0", false, kZero, kTwoSeconds},
        {"three bytes", std::string("\x05\x06\x07"), " 0:00.0", false, kZero, kTwoSeconds},
        {"zero record", kZero, " 0:00.0", false, kZero, kTwoSeconds},
        {"record not beaten", fiveSeconds, " 0:05.0", false, fiveSeconds, fiveSeconds},
        {"longer, beaten", kZero + tail, " 0:00.0", false, kZero + tail, kTwoSeconds + tail},
        {"longer, not beaten", fiveSeconds + tail, " 0:05.0", false, fiveSeconds + tail,
         fiveSeconds + tail},
        // Values are taken as they stand.
        {"negative minutes", std::string("\xff\xff\x05\0", 4), "-1:00.5", true, kZero, kTwoSeconds},
        {"lowest minutes", std::string("\0\x80\0\0", 4), "", true, kZero, kTwoSeconds},
        {"negative tenths", std::string("\0\0\xfb\xff", 4), "", true, kZero, kTwoSeconds},
        {"highest minutes", std::string("\xff\x7f\0\0", 4), "%32767:00.0", false,
         std::string("\xff\x7f\0\0", 4), std::string("\xff\x7f\0\0", 4)},
        {"tenths past a minute", std::string("\0\0\xe7\x03", 4), " 0:99.9", false,
         std::string("\0\0\xe7\x03", 4), std::string("\0\0\xe7\x03", 4)},
        {"highest tenths", std::string("\0\0\xff\x7f", 4), " 0:%3276.7", false,
         std::string("\0\0\xff\x7f", 4), std::string("\0\0\xff\x7f", 4)},
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult start = RunDemo(TitleOnlyDemo(), {"--shot-at", "4"}, c.before);
        ASSERT_EQ(start.status, 0) << start.err;
        EXPECT_EQ(start.Record(), c.afterStart) << Hex(start.Record());
        if (!c.shown.empty()) {
            EXPECT_TRUE(PanelShows(start.Shot(4), c.shown));
        }
        EXPECT_EQ(start.events("saved").size(), c.savedAtTitle ? 1u : 0u);

        RunResult game = RunDemo(OneGameDemo(), {}, c.before);
        ASSERT_EQ(game.status, 0) << game.err;
        ASSERT_EQ(game.events("gameover").size(), 1u);
        EXPECT_EQ(game.Record(), c.afterGame) << Hex(game.Record());
        // A save at the game-over screen exactly when the game beat what the file held then.
        const bool beaten = c.afterGame.substr(0, 4) == kTwoSeconds;
        EXPECT_EQ(game.out.find("new best time") != std::string::npos, beaten) << game.out;
    }
}

// A record file set up in `dir`, and the demo, for a run by RunChild.
std::vector<std::string> ChildArgs(const std::string& dir, const std::string& demo,
                                   const std::string& record, bool trace) {
    WriteFile(dir + "/demo.txt", demo);
    std::vector<std::string> args = {"--play", "demo.txt", "--headless", "--record-file", record};
    if (trace) {
        args.push_back("--trace");
        args.push_back("trace.jsonl");
    }
    return args;
}

int64_t Count(const std::vector<TraceLine>& trace, const std::string& event) {
    int64_t n = 0;
    for (const auto& t : trace) n += t.has("event") && t.at("event") == event;
    return n;
}

// A file the player may read but not write: nothing happens until the game has to write it.
struct UnwritableCase {
    const char* name;
    std::string before;
    mode_t mode;
    int status;             // 0, or 1 with a report
    const char* operation;  // the failed operation, when one fails
    int error;              // its reason
    int64_t gamesPlayed;
};

TEST(UnwritableRecord, AnotherUsersFilesAreReadAndNeverHarmed) {
    const UnwritableCase cases[] = {
        // The game plays; only saving the new best time fails, and the old bytes stay.
        {"read-only, beaten", kZero, 0444, 1, "write", EACCES, 1},
        {"read-only, not beaten", std::string("\0\0\x32\0", 4), 0444, 0, nullptr, 0, 1},
        // A short file must be given the zero record at start-up.
        {"read-only, too short", std::string("\x01\x02", 2), 0444, 1, "write", EACCES, 0},
        {"write-only", kZero, 0222, 1, "read", EACCES, 0},
        {"no access", kZero, 0, 1, "open", EACCES, 0},
    };
    for (const UnwritableCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string dir = scratch.path();
        const std::string record = dir + "/NAJ.CAS";
        const auto args = ChildArgs(dir, OneGameDemo(), record, true);
        WriteFile(record, c.before);
        ASSERT_EQ(::chmod(record.c_str(), c.mode), 0);
        ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);  // the trace is the other user's to write
        ChildOptions unprivileged;
        unprivileged.prepare = BecomeNobody;
        const ChildResult r = RunChild(args, dir, unprivileged);
        if (r.status == kPreparationFailed) GTEST_SKIP() << r.err;
        ASSERT_EQ(::chmod(record.c_str(), 0644), 0);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.operation) {
            EXPECT_TRUE(Reports(r.err, record, c.operation, c.error));
        } else {
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(FileBytes(record), c.before) << Hex(FileBytes(record));
        const auto trace = ReadTrace(dir + "/trace.jsonl");
        EXPECT_EQ(Count(trace, "gameover"), c.gamesPlayed);
        EXPECT_EQ(Count(trace, "saved"), 0);
        EXPECT_EQ(r.out.find("new best time"), std::string::npos) << r.out;
    }
}

// Mounts made by these tests stay in the test process's own copy of the mount table, so that
// nothing outlives it; each is taken down again at the end of its test.
bool OwnMountTable(std::string& why) {
    static int result = -1;
    static std::string reason;
    if (result < 0) {
        result = ::unshare(CLONE_NEWNS) == 0 &&
                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (!result) reason = std::string("cannot make a mount namespace: ") + std::strerror(errno);
    }
    why = reason;
    return result == 1;
}

class Mount {
  public:
    // A tmpfs of `size` bytes at `path`, or `path` bound on itself read-only.
    static std::optional<Mount> Tmpfs(const std::string& path, long size, std::string& why) {
        if (!OwnMountTable(why)) return std::nullopt;
        const std::string options = "size=" + std::to_string(size);
        if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why = "cannot mount a tmpfs: " + std::string(std::strerror(errno));
            return std::nullopt;
        }
        return Mount(path);
    }
    static std::optional<Mount> ReadOnly(const std::string& path, std::string& why) {
        if (!OwnMountTable(why)) return std::nullopt;
        if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            why = "cannot bind a folder: " + std::string(std::strerror(errno));
            return std::nullopt;
        }
        Mount m(path);
        if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
            why = "cannot make a bind mount read-only: " + std::string(std::strerror(errno));
            return std::nullopt;
        }
        return m;
    }
    Mount(Mount&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    ~Mount() {
        if (!path_.empty()) ::umount2(path_.c_str(), MNT_DETACH);
    }

  private:
    explicit Mount(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

TEST(UnwritableRecord, AReadOnlyFileSystemLetsThePlayerPlayAndKeepsTheRecord) {
    struct Case {
        const char* name;
        std::string before;
        int status;
    };
    const Case cases[] = {{"beaten", kZero, 1}, {"not beaten", std::string("\0\0\x32\0", 4), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string disk = scratch.path() + "/disk";
        fs::create_directory(disk);
        WriteFile(disk + "/NAJ.CAS", c.before);
        std::string why;
        const auto mount = Mount::ReadOnly(disk, why);
        if (!mount) GTEST_SKIP() << why;
        const ChildResult r = RunChild(
            ChildArgs(scratch.path(), OneGameDemo(), "disk/NAJ.CAS", true), scratch.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_TRUE(Reports(r.err, "disk/NAJ.CAS", "write", EROFS));
        }
        EXPECT_EQ(FileBytes(disk + "/NAJ.CAS"), c.before);
        EXPECT_EQ(Count(ReadTrace(scratch.path() + "/trace.jsonl"), "gameover"), 1);
    }
}

TEST(UnplaceableRecord, ADirectoryOrAMissingFolderEndsTheStartWithAReport) {
    struct Case {
        const char* name;
        std::string record;  // the --record-file argument, in the scratch directory
        bool makeDirectory;  // a directory of that name is there
        std::string reported;
        int error;
    };
    const Case cases[] = {
        {"directory", "NAJ.CAS", true, "NAJ.CAS", EISDIR},
        {"missing folder", "missing/NAJ.CAS", false, "missing/NAJ.CAS", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string dir = scratch.path();
        if (c.makeDirectory) fs::create_directory(dir + "/" + c.record);
        const ChildResult r = RunChild(ChildArgs(dir, OneGameDemo(), c.record, true), dir);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(Reports(r.err, c.reported, "open", c.error));
        EXPECT_EQ(Count(ReadTrace(dir + "/trace.jsonl"), "title"), 0);
        // Nothing was made: no file in the directory, no missing folder, no stray record.
        if (c.makeDirectory) {
            EXPECT_TRUE(fs::is_empty(dir + "/" + c.record));
        } else {
            EXPECT_FALSE(fs::exists(dir + "/missing"));
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "demo.txt" || name == "trace.jsonl" || name == c.record) << name;
        }
    }
}

TEST(FullDisk, ADeviceThatIsAlwaysFullFailsTheFirstWriteOfTheZeroRecord) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ScratchDir scratch;
    // /dev/full reads as empty, so start-up writes the zero record, which finds no room.
    const ChildResult r =
        RunChild(ChildArgs(scratch.path(), OneGameDemo(), "/dev/full", true), scratch.path());
    EXPECT_EQ(r.status, 61) << r.err;
    EXPECT_TRUE(Reports(r.err, "/dev/full", "write", ENOSPC));
    EXPECT_NE(r.err.find("61"), std::string::npos) << r.err;
    EXPECT_EQ(Count(ReadTrace(scratch.path() + "/trace.jsonl"), "title"), 0);
}

// Fills the file system at `dir` until not one more byte fits.
void Fill(const std::string& dir) {
    const int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "x", 1) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
}

TEST(FullDisk, AnExistingRecordIsStillReplacedAndAMissingOneCannotBeMade) {
    struct Case {
        const char* name;
        std::optional<std::string> before;
        int status;
        std::optional<std::string> after;  // nullopt: no file at all
        int64_t games;
    };
    const Case cases[] = {
        // Four bytes already hold the old record: the new one takes their place and needs no
        // room the disk does not have.
        {"record there", kZero, 0, kTwoSeconds, 1},
        {"record not beaten", std::string("\0\0\x32\0", 4), 0, std::string("\0\0\x32\0", 4), 1},
        // A new file could be made but not given its zero record: disk full at start-up, and
        // the file is not left behind empty.
        {"no record", std::nullopt, 61, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string disk = scratch.path() + "/disk";
        fs::create_directory(disk);
        std::string why;
        const auto mount = Mount::Tmpfs(disk, 64 * 1024, why);
        if (!mount) GTEST_SKIP() << why;
        if (c.before) WriteFile(disk + "/NAJ.CAS", *c.before);
        Fill(disk);
        const ChildResult r = RunChild(
            ChildArgs(scratch.path(), OneGameDemo(), "disk/NAJ.CAS", true), scratch.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_TRUE(Reports(r.err, "disk/NAJ.CAS", "write", ENOSPC));
        } else {
            EXPECT_EQ(r.err, "");
        }
        const auto after = FileBytes(disk + "/NAJ.CAS");
        EXPECT_EQ(after, c.after) << Hex(after);
        EXPECT_EQ(Count(ReadTrace(scratch.path() + "/trace.jsonl"), "gameover"), c.games);
    }
}

TEST(FileSizeLimit, AWriteRefusedOrCutShortLeavesTheOldRecord) {
    struct Case {
        const char* name;
        long limit;
        std::optional<std::string> before;  // nullopt: no file
        int status;
        int error;
    };
    const Case cases[] = {
        // No byte may be written: the write is refused (EFBIG), which is no full disk.
        {"nothing fits", 0, kZero, 1, EFBIG},
        // A missing file is made, refuses its zero record, and is taken away again.
        {"nothing fits a new file", 0, std::nullopt, 1, EFBIG},
        {"half a new record fits", 2, std::nullopt, 61, ENOSPC},
        // Two bytes fit: the write stores half a record, a full disk. The record on the first
        // title screen (0:00.0 beats -1:00.5) must not become half old, half new.
        {"half fits", 2, std::string("\xff\xff\x05\0", 4), 61, ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string record = scratch.path() + "/NAJ.CAS";
        if (c.before) WriteFile(record, *c.before);
        ChildOptions limited;
        limited.prepare = LimitFileSize(c.limit);
        // No trace: the limit holds for every file the program writes.
        const ChildResult r = RunChild(ChildArgs(scratch.path(), OneGameDemo(), record, false),
                                       scratch.path(), limited);
        if (r.status == kPreparationFailed) GTEST_SKIP() << r.err;
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Reports(r.err, record, "write", c.error));
        EXPECT_EQ(FileBytes(record), c.before) << Hex(FileBytes(record));
    }
}

}  // namespace
}  // namespace naj::testing
