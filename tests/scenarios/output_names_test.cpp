// The outputs own their names: whatever a name stands for (another output, a link, a device, a
// pipe's reader that goes away) and however the run ends (a write that fails, a signal, a kill),
// no file the run did not create is truncated or replaced, a target that is not a regular file is
// never made one, and an output is either the old file or the whole new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "scenarios/scenario_support.h"
#include "support/child_process.h"

namespace naj::testing {
namespace {

namespace fs = std::filesystem;

// A game (x starts it, the face is hit a little later) and the title again, until tick 400.
const std::string kDemo = "najcas-demo 1\nstart 10:00:00\nrecord none\nkey 20 x\nend 400\n";
// A run that would go on for weeks of play (a quarter of an hour headless), for a signal or a
// kill to end.
const std::string kEndless =
    "najcas-demo 1\nstart 10:00:00\nrecord none\nkey 20 x\nend 100000000\n";
const std::string kOld = "the old file\n";

bool IsWholeTrace(const std::string& text) {
    return !text.empty() && text.back() == '\n' &&
           text.rfind("{\"tick\":", text.rfind('\n', text.size() - 2) + 1) != std::string::npos &&
           text.find("\"event\":\"end\"") != std::string::npos;
}

bool IsWav(const std::string& path) {
    return ReadFile(path).rfind("RIFF", 0) == 0;
}

// The names in `dir` that the program may have left behind: its temporaries.
std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".najcas-") != std::string::npos) left.push_back(name);
    }
    return left;
}

bool IsCharacterDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

TEST(OutputNames, NoNameAndNoFailureDestroysAFileTheRunDidNotCreate) {
    struct Case {
        const char* name;
        // Made in the fresh folder before the run; false: the case cannot be tried here.
        std::function<bool(const std::string& dir)> before;
        std::vector<std::string> args;  // after --play demo.txt --headless
        int status;
        std::string message;  // in stderr
        std::function<void(const std::string& dir)> after;
        std::function<bool(std::string&)> prepare = nullptr;
    };
    auto none = [](const std::string&) { return true; };
    auto oldTrace = [](const std::string& dir) {
        std::ofstream(dir + "/trace.jsonl") << kOld;
        return true;
    };
    const Case cases[] = {
        {"an output named as another's temporary once was",
         oldTrace,
         {"--trace", "trace.jsonl", "--audio-out", "trace.jsonl.tmp"},
         0,
         "",
         [](const std::string& dir) {
             EXPECT_TRUE(IsWholeTrace(ReadFile(dir + "/trace.jsonl")));
             EXPECT_TRUE(IsWav(dir + "/trace.jsonl.tmp"));
         }},
        {"an output that is the demo",
         none,
         {"--trace", "demo.txt"},
         2,
         "is the demo being played",
         [](const std::string& dir) { EXPECT_EQ(ReadFile(dir + "/demo.txt"), kDemo); }},
        {"a link to a file",
         [](const std::string& dir) {
             std::ofstream(dir + "/real.jsonl") << kOld;
             fs::create_symlink("real.jsonl", dir + "/link.jsonl");
             return true;
         },
         {"--trace", "link.jsonl"},
         0,
         "",
         [](const std::string& dir) {
             EXPECT_TRUE(fs::is_symlink(dir + "/link.jsonl"));
             EXPECT_TRUE(IsWholeTrace(ReadFile(dir + "/real.jsonl")));
         }},
        {"a device",
         [](const std::string& dir) {
             // A character device of no driver the system has: only root may make one.
             return ::mknod((dir + "/device").c_str(), S_IFCHR | 0666, makedev(240, 7)) == 0;
         },
         {"--trace", "device"},
         2,
         "--trace: device: is a device, not a regular file",
         [](const std::string& dir) { EXPECT_TRUE(IsCharacterDevice(dir + "/device")); }},
        {"a folder",
         [](const std::string& dir) { return fs::create_directory(dir + "/folder"); },
         {"--audio-out", "folder"},
         2,
         "--audio-out: folder: Is a directory",
         [](const std::string& dir) { EXPECT_TRUE(fs::is_directory(dir + "/folder")); }},
        {"a sink",
         none,
         {"--trace", "/dev/null", "--audio-out", "/dev/null"},
         0,
         "",
         [](const std::string&) { EXPECT_TRUE(IsCharacterDevice("/dev/null")); }},
        {"a full disk",
         none,
         {"--audio-out", "/dev/full"},
         61,
         "--audio-out: /dev/full: write failed: No space left on device",
         [](const std::string&) { EXPECT_TRUE(IsCharacterDevice("/dev/full")); }},
        {"a write that fails",
         oldTrace,
         {"--trace", "trace.jsonl"},
         1,
         "--trace: trace.jsonl: write failed: File too large",
         [](const std::string& dir) { EXPECT_EQ(ReadFile(dir + "/trace.jsonl"), kOld); },
         LimitFileSize(2000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string dir = scratch.path();
        std::ofstream(dir + "/demo.txt") << kDemo;
        if (!c.before(dir)) {
            std::printf("[ SKIPPED  ] %s: cannot be made here\n", c.name);
            continue;
        }
        std::vector<std::string> args = {"--play", "demo.txt", "--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ChildOptions options;
        options.prepare = c.prepare;
        const ChildResult r = RunChild(args, dir, options);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        c.after(dir);
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    }
}

// Killed while it writes, a run leaves the old output as it was.
TEST(OutputNames, AKillDuringTheWriteLeavesTheOldFile) {
    ScratchDir scratch;
    const std::string dir = scratch.path();
    std::ofstream(dir + "/demo.txt") << kEndless;
    std::ofstream(dir + "/trace.jsonl") << kOld;
    ChildOptions options;
    // The timer lives on in the program: SIGALRM ends it as a kill would, without a word.
    options.prepare = [](std::string&) {
        const itimerval in{{0, 0}, {0, 300000}};
        return ::setitimer(ITIMER_REAL, &in, nullptr) == 0;
    };
    const ChildResult r =
        RunChild({"--play", "demo.txt", "--headless", "--trace", "trace.jsonl"}, dir, options);
    EXPECT_EQ(r.status, 128 + SIGALRM) << r.err;
    EXPECT_EQ(ReadFile(dir + "/trace.jsonl"), kOld);
}

// SIGINT, SIGTERM and SIGHUP at a random moment end a headless run as the window's end does: the
// usual status, the outputs whole, nothing left behind.
TEST(OutputNames, ASignalEndsAHeadlessRunWithItsOutputsWhole) {
    std::mt19937 random(std::random_device{}());
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        ScratchDir scratch;
        const std::string dir = scratch.path();
        std::ofstream(dir + "/demo.txt") << kEndless;
        const int after = std::uniform_int_distribution<int>(20000, 400000)(random);
        ChildOptions options;
        // A process of its own sends the signal to the program a while after it starts.
        options.prepare = [signal, after](std::string&) {
            const pid_t program = ::getpid();
            if (::fork() == 0) {
                for (int fd = 0; fd < 256; ++fd) ::close(fd);
                ::usleep(static_cast<useconds_t>(after));
                ::kill(program, signal);
                ::_exit(0);
            }
            return true;
        };
        // Without the signal the run would go on for a quarter of an hour.
        const ChildResult r =
            RunChild({"--play", "demo.txt", "--headless", "--trace", "trace.jsonl"}, dir, options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("ended at tick"), std::string::npos) << r.out;
        EXPECT_TRUE(IsWholeTrace(ReadFile(dir + "/trace.jsonl")));
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    }
}

// A reader that goes away is a failed write of the output it read, under the option's name.
TEST(OutputNames, AClosedPipeIsAWriteErrorOfTheOption) {
    ScratchDir scratch;
    const std::string dir = scratch.path();
    // Eight games: a trace much longer than a pipe holds.
    const std::string demo = std::string(NAJCAS_SOURCE_DIR) + "/bench/long.demo";
    const std::string command = "cd '" + dir + "' && { '" + std::string(NAJCAS_BINARY) +
                                "' --play '" + demo +
                                "' --headless --trace /dev/stdout 2>err.txt; " +
                                "echo $? > status.txt; } | head -c 10 > /dev/null";
    std::ofstream(dir + "/run.sh") << command << "\n";
    ASSERT_EQ(std::system(("bash '" + dir + "/run.sh'").c_str()), 0);
    EXPECT_EQ(ReadFile(dir + "/status.txt"), "1\n");
    EXPECT_NE(ReadFile(dir + "/err.txt").find("--trace: /dev/stdout: write failed: Broken pipe"),
              std::string::npos)
        << ReadFile(dir + "/err.txt");
}

// The WAV goes to its file as the run goes: an hour of sound takes a few megabytes of memory,
// not the 330 MB of the file.
TEST(OutputNames, AnHourOfSoundTakesLittleMemory) {
    ScratchDir scratch;
    const std::string dir = scratch.path();
    std::ofstream(dir + "/demo.txt")
        << "najcas-demo 1\nstart 10:00:00\nrecord none\nkey 20 x\nend 65544\n";  // an hour
    const ChildResult r =
        RunChild({"--play", "demo.txt", "--headless", "--audio-out", "s.wav"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GE(fs::file_size(dir + "/s.wav"), 44u + 2u * 48000u * 3600u);  // an hour of samples
#if defined(__SANITIZE_ADDRESS__)
    std::printf("[ NOTE     ] peak memory %ld kB, not bounded under the sanitizers\n", r.peakKb);
#else
    EXPECT_LT(r.peakKb, 20 * 1024) << r.peakKb << " kB";
#endif
}

}  // namespace
}  // namespace naj::testing
