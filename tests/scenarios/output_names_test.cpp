// The outputs own their names: whatever a name stands for (another output, a link, a device, a
// pipe's reader that goes away) and however the run ends (a write that fails, a signal, a kill),
// no file the run did not create is truncated or replaced, a target that is not a regular file is
// never made one, and an output is either the old file or the whole new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "scenarios/scenario_support.h"
#include "support/child_process.h"
#include "support/mounts.h"

namespace naj::testing {
namespace {

namespace fs = std::filesystem;

// A game (x starts it, the face is hit a little later) and the title again, until tick 400.
const std::string kDemo = "najcas-demo 1\nstart 10:00:00\nrecord none\nkey 20 x\nend 400\n";
// A run that would go on for weeks of play (minutes headless), for a signal or a kill to end: a
// key every 900 ticks starts a game or leaves its game-over screen, so that every stretch of it
// is played edge by edge (a screen left waiting far longer for its key would pass at once).
const std::string kEndless = [] {
    std::string demo = "najcas-demo 1\nstart 10:00:00\nrecord none\n";
    for (int tick = 20; tick < 100000000; tick += 900)
        demo += "key " + std::to_string(tick) + " x\n";
    return demo + "end 100000000\n";
}();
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
        // The sound goes on after the failed write: the file given up takes none of it.
        {"a WAV that fails",
         [](const std::string& dir) {
             std::ofstream(dir + "/s.wav") << kOld;
             return true;
         },
         {"--audio-out", "s.wav"},
         1,
         "najcas: --audio-out: s.wav: write failed: File too large\n",
         [](const std::string& dir) { EXPECT_EQ(ReadFile(dir + "/s.wav"), kOld); },
         LimitFileSize(100000)},
        {"a link to a file not made yet",
         [](const std::string& dir) {
             fs::create_symlink("nothere.jsonl", dir + "/link.jsonl");
             return true;
         },
         {"--trace", "link.jsonl"},
         0,
         "",
         [](const std::string& dir) {
             EXPECT_TRUE(fs::is_symlink(dir + "/link.jsonl"));
             EXPECT_TRUE(IsWholeTrace(ReadFile(dir + "/nothere.jsonl")));
         }},
        {"a link to a file not made yet in a folder that is not there",
         [](const std::string& dir) {
             fs::create_symlink("gone/nothere.jsonl", dir + "/link.jsonl");
             return true;
         },
         {"--trace", "link.jsonl"},
         2,
         "najcas: --trace: link.jsonl: No such file or directory\n",
         [](const std::string& dir) {
             EXPECT_TRUE(fs::is_symlink(dir + "/link.jsonl"));
             EXPECT_FALSE(fs::exists(dir + "/gone"));
         }},
        // As /dev/stdout is: with the standard output closed, a link that leads nowhere.
        {"a link to a standard output that is closed",
         [](const std::string& dir) {
             fs::create_symlink("/proc/self/fd/1", dir + "/out");
             return true;
         },
         {"--trace", "out"},
         2,
         "najcas: --trace: out: write failed: Bad file descriptor\n",
         [](const std::string& dir) { EXPECT_TRUE(fs::is_symlink(dir + "/out")); },
         [](std::string&) { return ::close(1) == 0; }},
        {"a file of another owner, rewritten by root",
         [](const std::string& dir) {
             if (::geteuid() != 0) return false;
             const std::string trace = dir + "/trace.jsonl";
             std::ofstream(trace) << kOld;
             return ::chown(trace.c_str(), 65534, 65534) == 0 && ::chmod(trace.c_str(), 0640) == 0;
         },
         {"--trace", "trace.jsonl"},
         0,
         "",
         [](const std::string& dir) {
             struct stat st {};
             ASSERT_EQ(::stat((dir + "/trace.jsonl").c_str(), &st), 0);
             EXPECT_EQ(st.st_uid, 65534u);
             EXPECT_EQ(st.st_gid, 65534u);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             EXPECT_TRUE(IsWholeTrace(ReadFile(dir + "/trace.jsonl")));
         }},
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
        // A message of whole lines is all that was said.
        if (!c.message.empty() && c.message.back() == '\n') {
            EXPECT_EQ(r.err, c.message);
        } else {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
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
        const int after = std::uniform_int_distribution<int>(0, 380000)(random);
        ChildOptions options;
        // A process of its own sends the signal to the program a while after the program has
        // begun its trace (before that, a slow start-up would meet the signal's default action).
        options.prepare = [signal, after, dir](std::string&) {
            const pid_t program = ::getpid();
            if (::fork() == 0) {
                for (int fd = 0; fd < 256; ++fd) ::close(fd);
                for (int waited = 0; waited < 60000 && Temporaries(dir).empty(); ++waited) {
                    ::usleep(1000);
                }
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

// Every output on a disk that fills up (a small file system where the suite may mount one, else
// a limit on file sizes): the run ends with the failure, reported once, the old file as it was
// and no temporary left, however the output goes on being fed after its failure.
TEST(OutputNames, AFullDiskEndsTheRunWithOneReportAndTheOldFileKept) {
    ScratchDir scratch;
    const std::string dir = scratch.path();
    const std::string full = dir + "/full";
    fs::create_directory(full);
    Mounts mounts;
    ChildOptions options;
    std::string reason = std::string(std::strerror(ENOSPC)) + " (disk full, error 61)";
    int status = 61;
    if (!mounts.Small(full, 1 << 20)) {
        std::printf("[ NOTE     ] %s: a file-size limit instead of a full disk\n",
                    mounts.why().c_str());
        options.prepare = LimitFileSize(2000);
        reason = std::strerror(EFBIG);
        status = 1;
    }
    struct Case {
        std::vector<std::string> args;
        std::string report;  // after "najcas: "
        std::string old;     // the file there before, in full/; empty: none
    };
    // Eight games: more than the disk holds of a trace, a WAV or a shot a tick.
    const std::string demo = std::string(NAJCAS_SOURCE_DIR) + "/bench/long.demo";
    const Case cases[] = {
        {{"--trace", "full/t.jsonl"}, "--trace: full/t.jsonl: write failed: ", "t.jsonl"},
        {{"--audio-out", "full/s.wav"}, "--audio-out: full/s.wav: write failed: ", "s.wav"},
        {{"--shots", "full", "--shot-every", "1"}, "--shots: full/tick-", "final.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        for (const auto& e : fs::directory_iterator(full)) fs::remove_all(e.path());
        std::ofstream(full + "/" + c.old) << kOld;
        std::vector<std::string> args = {"--play", demo, "--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ChildResult r = RunChild(args, dir, options);
        EXPECT_EQ(r.status, status) << r.err;
        EXPECT_EQ(r.err.rfind("najcas: " + c.report, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.err.find(reason + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(full + "/" + c.old), kOld);
        EXPECT_EQ(Temporaries(full), std::vector<std::string>{});
    }
}

// Two names of one folder (a bind mount) are one place for a file not made yet: an output there
// meets the record or another output as it would under one name.
TEST(OutputNames, AFolderSeenUnderTwoNamesIsOnePlace) {
    ScratchDir scratch;
    const std::string dir = scratch.path();
    std::ofstream(dir + "/demo.txt") << kDemo;
    for (const char* folder : {"real", "bA", "bB"}) fs::create_directory(dir + "/" + folder);
    Mounts mounts;
    if (!mounts.Bind(dir + "/real", dir + "/bA") || !mounts.Bind(dir + "/real", dir + "/bB"))
        GTEST_SKIP() << "no bind mounts here: " << mounts.why();
    struct Case {
        std::vector<std::string> args;
        std::string refusal;
    };
    const Case cases[] = {
        {{"--record-file", "bA/NAJ.CAS", "--trace", "bB/NAJ.CAS"},
         "najcas: --trace: bB/NAJ.CAS: is the best-time record (--record-file bA/NAJ.CAS)\n"},
        {{"--trace", "bA/o", "--audio-out", "bB/o"},
         "najcas: --audio-out: bB/o: is also written by --trace (bA/o)\n"},
        {{"--shots", "bA", "--trace", "bB/final.png"},
         "najcas: --shots: bA/final.png: is also written by --trace (bB/final.png)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        std::vector<std::string> args = {"--play", "demo.txt", "--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ChildResult r = RunChild(args, dir);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err, c.refusal);
        EXPECT_TRUE(fs::is_empty(dir + "/real"));
    }
}

// What a run prints goes where no output is: with one on standard output, the summary goes to
// standard error, and with both taken, nowhere. Each output holds only its own bytes.
TEST(OutputNames, TheSummaryStaysOutOfAnOutputOnAStandardStream) {
    const std::string summary = "game 1: 0:02.0 level 1 new best time\nended at tick 400\n";
    auto onlyTrace = [](const std::string& text) {
        if (!IsWholeTrace(text)) return false;
        for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
            if (text[at] != '{') return false;
        }
        return true;
    };
    // A WAV file and nothing more: its header's size is its own.
    auto onlyWav = [](const std::string& text) {
        if (text.size() < 44 || text.rfind("RIFF", 0) != 0) return false;
        const auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(text[i])); };
        const uint32_t riff = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
        return riff + 8 == text.size();
    };
    struct Case {
        std::vector<std::string> args;
        bool outToFile;  // standard output redirected to out.bin, as `> out.bin` does
        std::function<bool(const std::string&)> out, err;
    };
    auto is = [](const std::string& want) {
        return [want](const std::string& got) { return got == want; };
    };
    const Case cases[] = {
        {{"--trace", "/dev/stdout"}, false, onlyTrace, is(summary)},
        {{"--audio-out", "/dev/stdout"}, true, onlyWav, is(summary)},
        {{"--trace", "/dev/stderr"}, false, is(summary), onlyTrace},
        {{"--trace", "/dev/stdout", "--audio-out", "/dev/stderr"}, false, onlyTrace, onlyWav},
        {{"--trace", "/dev/null"}, false, is(summary), is("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        ScratchDir scratch;
        const std::string dir = scratch.path();
        std::ofstream(dir + "/demo.txt") << kDemo;
        std::vector<std::string> args = {"--play", "demo.txt", "--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ChildOptions options;
        if (c.outToFile) {
            options.prepare = [](std::string& why) {
                const int fd = ::open("out.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || ::dup2(fd, 1) != 1) why = "cannot redirect to out.bin";
                return why.empty();
            };
        }
        const ChildResult r = RunChild(args, dir, options);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string out = c.outToFile ? ReadFile(dir + "/out.bin") : r.out;
        EXPECT_TRUE(c.out(out)) << out.size() << " bytes: " << out.substr(0, 200);
        EXPECT_TRUE(c.err(r.err)) << r.err.size() << " bytes: " << r.err.substr(0, 200);
    }
}

// A standard output that fails is reported with its status, as any output's failure is, by a
// run and by what prints only there (--version, --help); the outputs that did not fail are whole.
TEST(OutputNames, AFailingStandardOutputIsReportedWithItsStatus) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const auto full = [](std::string& why) {
        const int fd = ::open("/dev/full", O_WRONLY);
        if (fd < 0 || ::dup2(fd, 1) != 1) why = "cannot write to /dev/full";
        return why.empty();
    };
    const auto closed = [](std::string&) { return ::close(1) == 0; };
    const std::string diskFull =
        "najcas: standard output: write failed: " + std::string(std::strerror(ENOSPC)) +
        " (disk full, error 61)\n";
    const std::string badDescriptor =
        "najcas: standard output: write failed: " + std::string(std::strerror(EBADF)) + "\n";
    struct Case {
        std::vector<std::string> args;
        std::function<bool(std::string&)> output;  // makes the standard output what it is
        int status;
        std::string err;
    };
    const std::vector<std::string> run = {"--play", "demo.txt", "--headless", "--trace", "t.jsonl"};
    std::vector<std::string> timedemo = run;
    timedemo.push_back("--timedemo");
    const Case cases[] = {
        {run, full, 61, diskFull},           {timedemo, full, 61, diskFull},
        {{"--version"}, full, 61, diskFull}, {{"--help"}, full, 61, diskFull},
        {run, closed, 1, badDescriptor},     {{"--version"}, closed, 1, badDescriptor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back() + (c.status == 61 ? " > /dev/full" : " >&-"));
        ScratchDir scratch;
        const std::string dir = scratch.path();
        std::ofstream(dir + "/demo.txt") << kDemo;
        ChildOptions options;
        options.prepare = c.output;
        const ChildResult r = RunChild(c.args, dir, options);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        if (c.args.size() > 1) {
            EXPECT_TRUE(IsWholeTrace(ReadFile(dir + "/t.jsonl")));
        }
    }
}

// Temporaries left by runs that were killed go when a later run writes in their folder: only
// names of a temporary's form, only those whose process is gone and whose lock nobody holds, only
// in a folder the run writes in.
TEST(OutputNames, ALaterRunRemovesTheTemporariesOfKilledRuns) {
    // A process that has ended: its number names nobody (until the system gives it again, which
    // it does only after going round all the others).
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string gone = std::to_string(child), alive = std::to_string(::getpid());
    ScratchDir scratch;
    const std::string dir = scratch.path();
    std::ofstream(dir + "/demo.txt") << kDemo;
    fs::create_directory(dir + "/elsewhere");
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {".trace.jsonl.najcas-" + gone + "-a1B2c3", true},
        {".other.wav.najcas-" + gone + "-Zz9Yy8", true},
        {".trace.jsonl.najcas-" + alive + "-a1B2c3", false},           // its process is there
        {".locked.jsonl.najcas-" + gone + "-a1B2c3", false},           // its lock is held
        {".trace.jsonl.najcas-a1B2c3", false},                         // no process named
        {"trace.jsonl.najcas-" + gone + "-a1B2c3", false},             // not hidden
        {".trace.jsonl.najcas-" + gone + "-a1B2c3.bak", false},        // more after it
        {".trace.jsonl.najcas-" + gone + "-a1B2", false},              // too short
        {"elsewhere/.trace.jsonl.najcas-" + gone + "-a1B2c3", false},  // not written there
    };
    for (const Case& c : cases) std::ofstream(dir + "/" + c.name) << kOld;
    const int locked =
        ::open((dir + "/.locked.jsonl.najcas-" + gone + "-a1B2c3").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);
    const ChildResult r =
        RunChild({"--play", "demo.txt", "--headless", "--trace", "trace.jsonl"}, dir);
    ::close(locked);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const Case& c : cases) EXPECT_EQ(!fs::exists(dir + "/" + c.name), c.removed) << c.name;
}

// A FIFO waits for its other end as long as it takes, as any program waits on one; a signal
// during the wait, in its open or in a read of a demo whose writer says nothing, ends the program
// as it ends any, with its status (128 + the signal) and no word of its own, and no temporary of
// the other outputs left.
TEST(OutputNames, ASignalEndsTheWaitForAFifo) {
    struct Case {
        std::vector<std::string> args;  // after the demo's --play and --headless
        bool playFifo;                  // the demo is the FIFO, which nobody writes
        bool writerHolds;               // a writer holds the FIFO open: the wait is in a read
        int signal;
    };
    const Case cases[] = {
        {{"--audio-out", "s.wav", "--trace", "pipe"}, false, false, SIGTERM},
        {{"--trace", "t.jsonl", "--audio-out", "pipe"}, false, false, SIGINT},
        {{"--trace", "t.jsonl"}, true, false, SIGHUP},
        {{"--trace", "t.jsonl"}, true, true, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        ScratchDir scratch;
        const std::string dir = scratch.path();
        std::ofstream(dir + "/demo.txt") << kDemo;
        ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0644), 0);
        std::vector<std::string> args = {"--play", c.playFifo ? "pipe" : "demo.txt", "--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ChildOptions options;
        // A process of its own sends the signal once the program waits in the FIFO's open, or in
        // its read while another holds the FIFO open for writing until the program is gone.
        options.prepare = [signal = c.signal, holds = c.writerHolds](std::string&) {
            const pid_t program = ::getpid();
            if (holds && ::fork() == 0) {
                for (int fd = 0; fd < 256; ++fd) ::close(fd);
                const int writer = ::open("pipe", O_WRONLY);
                while (::kill(program, 0) == 0) ::usleep(1000);
                if (writer >= 0) ::close(writer);
                ::_exit(0);
            }
            if (::fork() == 0) {
                for (int fd = 0; fd < 256; ++fd) ::close(fd);
                const std::string wchan = "/proc/" + std::to_string(program) + "/wchan";
                // The kernel calls a read's wait on a pipe pipe_read (anon_pipe_read of late).
                auto waiting = [&] {
                    const std::string in = ReadFile(wchan);
                    return holds ? in.ends_with("pipe_read") : in == "wait_for_partner";
                };
                while (::kill(program, 0) == 0 && !waiting()) ::usleep(1000);
                ::kill(program, signal);
                ::_exit(0);
            }
            return true;
        };
        const ChildResult r = RunChild(args, dir, options);
        EXPECT_EQ(r.status, 128 + c.signal) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(dir + "/s.wav") || fs::exists(dir + "/t.jsonl"));
    }
}

}  // namespace
}  // namespace naj::testing
