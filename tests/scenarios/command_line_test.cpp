// Bad command lines and bad demos given to the real program: each ends it at once with status 2
// and one clear line on stderr that names the problem (with the demo's line where there is
// one), before anything is written: no trace, no shots, no sound file, no record file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "replay/daily.h"
#include "scenarios/scenario_support.h"
#include "support/child_process.h"

namespace naj::testing {
namespace {

namespace fs = std::filesystem;

// Cases whose problem lies elsewhere use this demo, so that the program has no reason to refuse
// the demo itself.
const std::string kGoodDemo = "najcas-demo 1\nstart 10:00:00\nrecord none\nend 40\n";

// The outputs every case asks for; none of them may appear.
const std::vector<std::string> kOutputs = {"--trace", "trace.jsonl", "--record-file", "NAJ.CAS"};
// Kept apart from kOutputs because these options are themselves refused without --headless: added
// to a case for a window, they would bring up a different message from the one under test.
const std::vector<std::string> kHeadlessOutputs = {"--shots", ".",           "--shot-at",
                                                   "0",       "--audio-out", "speaker.wav"};

// One command line that must be refused. Each entry of `named` is looked for anywhere in stderr,
// so neither the order of the words nor the wording between them is fixed.
struct Case {
    const char* name;
    std::vector<std::string> args;   // after the outputs, so an option without value comes last
    std::vector<std::string> named;  // what the message must name
    std::optional<std::string> demo = std::nullopt;  // demo.txt; nullopt: a good demo
};

// Runs the case in a fresh directory that holds only demo.txt, a file "afile" and a folder
// "afolder", and checks the status, the message and that nothing was written.
void Check(const Case& c, bool headlessOutputs) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string dir = scratch.path();
    // The string goes out by its length and in binary mode, so a demo with NUL bytes arrives
    // whole. The stream is a temporary, closed at the end of the statement, so the file is
    // complete before the child starts.
    std::ofstream(dir + "/demo.txt", std::ios::binary) << c.demo.value_or(kGoodDemo);
    std::ofstream(dir + "/afile") << "not a folder\n";
    fs::create_directory(dir + "/afolder");
    // The case's own arguments follow the outputs. A case that gives --trace again therefore has
    // the option twice, and the message it expects is about the second.
    std::vector<std::string> args = kOutputs;
    if (headlessOutputs) args.insert(args.end(), kHeadlessOutputs.begin(), kHeadlessOutputs.end());
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ChildResult r = RunChild(args, dir);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    // One line, from the program, naming the problem.
    EXPECT_EQ(r.err.rfind("najcas: ", 0), 0u) << r.err;
    // The first newline must also be the last character, which allows just one line. The test for
    // empty text is needed: there find gives npos and size() - 1 wraps round to the same value, so
    // silence would pass.
    EXPECT_TRUE(!r.err.empty() && r.err.find('\n') == r.err.size() - 1) << r.err;
    for (const std::string& word : c.named) {
        EXPECT_NE(r.err.find(word), std::string::npos) << "\"" << word << "\" in " << r.err;
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == "demo.txt" || name == "afile" || name == "afolder") continue;
        // A trace file may have been opened, but nothing may be in it.
        if (name == "trace.jsonl" && fs::file_size(entry.path()) == 0) continue;
        ADD_FAILURE() << "written: " << name;
    }
    // Some cases name this folder as their output, so a file put inside it would escape the loop
    // above.
    EXPECT_TRUE(fs::is_empty(dir + "/afolder"));
}

TEST(CommandLine, UnknownOptionsAndStrayWords) {
    // The stray demo.txt is a file that exists, yet it must be refused because no option comes
    // before it. The last case puts the unknown option behind arguments that are good by
    // themselves, so the whole line has to be read before the run starts.
    const Case cases[] = {
        {"unknown option", {"--bogus"}, {"--bogus"}},
        {"single dash", {"-x"}, {"-x"}},
        {"stray word", {"demo.txt"}, {"demo.txt"}},
        {"unknown option after a good headless run",
         {"--play", "demo.txt", "--headless", "--fast"},
         {"--fast"}},
    };
    for (const Case& c : cases) Check(c, false);
}

TEST(CommandLine, EveryOptionThatTakesAValueRefusesToGoWithout) {
    for (const char* option : {"--scale", "--record", "--play", "--shots", "--shot-at",
                               "--shot-every", "--trace", "--audio-out", "--record-file"}) {
        // The option is the last word on the line, so there is nothing after it that could be
        // taken for its value. It serves as the case's name, its argument and the word the message
        // must hold.
        Check({option, {option}, {option}}, false);
    }
}

TEST(CommandLine, BadNumbers) {
    // The --shot-every 0 case gives no --shots either, but its message must hold the 0, so the bad
    // number has to be reported ahead of the missing folder. The large tick is beyond what 64 bits
    // hold and must be refused, not wrapped or cut to a smaller one.
    const Case cases[] = {
        {"scale 0", {"--scale", "0"}, {"--scale", "0"}},
        {"scale in words", {"--scale", "two"}, {"--scale", "two"}},
        {"shot every 0",
         {"--play", "demo.txt", "--headless", "--shot-every", "0"},
         {"--shot-every", "0"}},
        {"negative shot tick",
         {"--play", "demo.txt", "--headless", "--shot-at", "-5"},
         {"--shot-at", "-5"}},
        {"shot tick list with a gap",
         {"--play", "demo.txt", "--headless", "--shot-at", "5,,9"},
         {"--shot-at"}},
        {"shot tick list ending in a comma",
         {"--play", "demo.txt", "--headless", "--shot-at", "5,"},
         {"--shot-at"}},
        {"shot tick too large",
         {"--play", "demo.txt", "--headless", "--shot-at", "99999999999999999999999"},
         {"--shot-at"}},
    };
    for (const Case& c : cases) Check(c, false);
}

TEST(CommandLine, OptionsThatNeedAnother) {
    // Each message must name both the option given and the one it depends on. The last case is the
    // other way round: --record is refused because --headless is there.
    const Case cases[] = {
        {"headless without a demo", {"--headless"}, {"--headless", "--play"}},
        {"shots without headless",
         {"--play", "demo.txt", "--shots", "."},
         {"--shots", "--headless"}},
        {"shot ticks without headless",
         {"--play", "demo.txt", "--shot-at", "5"},
         {"--shot-at", "--headless"}},
        {"sound file without headless",
         {"--play", "demo.txt", "--audio-out", "speaker.wav"},
         {"--audio-out", "--headless"}},
        {"timedemo without headless",
         {"--play", "demo.txt", "--timedemo"},
         {"--timedemo", "--headless"}},
        {"shot ticks without a folder",
         {"--play", "demo.txt", "--headless", "--shot-every", "5"},
         {"--shot-every", "--shots"}},
        {"keeping a replay as a demo",
         {"--play", "demo.txt", "--headless", "--record", "again.txt"},
         {"--record", "--headless"}},
    };
    for (const Case& c : cases) Check(c, false);
}

TEST(CommandLine, OutputsThatCannotBeWritten) {
    // A path that goes through afile meets a plain file where a folder should be, nowhere does not
    // exist, and afolder cannot be opened for writing, so each case brings out a different system
    // error. "ot a directory" leaves off the first letter to match it as a capital or a small one.
    // Where the sound file is refused, the trace may already have been opened, which Check allows
    // as long as it is empty.
    const Case cases[] = {
        {"shot folder in a missing folder in a file",
         {"--play", "demo.txt", "--headless", "--shots", "afile/nowhere/shots"},
         {"--shots", "afile/nowhere/shots", "ot a directory"}},
        {"shot folder in a file",
         {"--play", "demo.txt", "--headless", "--shots", "afile/shots"},
         {"--shots", "afile/shots", "ot a directory"}},
        {"shot folder is a file",
         {"--play", "demo.txt", "--headless", "--shots", "afile"},
         {"--shots", "afile", "ot a directory"}},
        {"trace in a missing folder",
         {"--play", "demo.txt", "--headless", "--trace", "nowhere/trace.jsonl"},
         {"--trace", "nowhere/trace.jsonl", "No such file or directory"}},
        {"trace is a folder",
         {"--play", "demo.txt", "--headless", "--trace", "afolder"},
         {"--trace", "afolder", "Is a directory"}},
        {"sound file in a missing folder",
         {"--play", "demo.txt", "--headless", "--audio-out", "nowhere/speaker.wav"},
         {"--audio-out", "nowhere/speaker.wav", "No such file or directory"}},
        {"sound file is a folder",
         {"--play", "demo.txt", "--headless", "--audio-out", "afolder"},
         {"--audio-out", "afolder", "Is a directory"}},
    };
    for (const Case& c : cases) Check(c, false);
}

// A folder's names with what each holds: a file's bytes, or "-> target" for a link.
std::map<std::string, std::string> Contents(const std::string& dir) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Links are asked about first because is_directory and reading a file both follow them.
        // Otherwise a link would be listed as its target, and out-link, which points to a file
        // that does not exist, could not be read.
        if (entry.is_symlink()) {
            contents[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            // Folders are not entered: a new one shows by its name, but a change inside one does
            // not.
            contents[name] = "(folder)";
        } else {
            contents[name] = ReadFile(entry.path().string());
        }
    }
    return contents;
}

TEST(CommandLine, AnOutputThatIsTheDemoTheRecordOrAnotherOutputIsRefused) {
    // Each case lets an output name a file that the run uses in another way too, by its own name,
    // through a symbolic link or through a hard link. Comparing paths as text would miss both
    // kinds of link, and opening such an output for writing would empty the demo or the record.
    struct Refusal {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> named;
    };
    const std::vector<std::string> replay = {"--play", "demo.txt", "--headless"};
    // The first list is taken by value, so `replay` stays as it is for the next case.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& more) {
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    const Refusal cases[] = {
        // The demo being played.
        {"trace over the demo",
         with(replay, {"--trace", "demo.txt"}),
         {"--trace", "demo.txt", "demo being played"}},
        {"trace over the demo through a link",
         with(replay, {"--trace", "demo-link"}),
         {"--trace", "demo-link", "demo being played", "demo.txt"}},
        {"sound over the demo's hard link",
         with(replay, {"--audio-out", "demo-hard"}),
         {"--audio-out", "demo-hard", "demo being played", "demo.txt"}},
        {"record file in the demo",
         with(replay, {"--record-file", "demo-hard"}),
         {"--record-file", "demo-hard", "demo being played"}},
        {"session over the demo it plays",
         {"--play", "demo.txt", "--record", "demo-link"},
         {"--record", "demo-link", "demo being played"}},
        {"trace over the demo of a window",
         {"--play", "demo.txt", "--trace", "demo-hard"},
         {"--trace", "demo-hard", "demo being played"}},
        {"shots into the demo",
         with(replay, {"--shots", "demo.txt"}),
         {"--shots", "demo.txt", "not a directory"}},
        // The record file named.
        {"trace over the record",
         with(replay, {"--record-file", "best.cas", "--trace", "best.cas"}),
         {"--trace", "best.cas", "best-time record"}},
        {"trace over the record through a link",
         with(replay, {"--record-file", "best.cas", "--trace", "best-link"}),
         {"--trace", "best-link", "best-time record", "best.cas"}},
        {"sound over the record's hard link",
         with(replay, {"--record-file", "best.cas", "--audio-out", "best-hard"}),
         {"--audio-out", "best-hard", "best-time record", "best.cas"}},
        {"session over the record",
         {"--record-file", "best.cas", "--record", "best-hard"},
         {"--record", "best-hard", "best-time record"}},
        // NAJ.CAS, the record of a window without --play and --record-file.
        {"session over NAJ.CAS", {"--record", "NAJ.CAS"}, {"--record", "NAJ.CAS", "best-time"}},
        {"trace over NAJ.CAS through a link",
         {"--trace", "naj-link"},
         {"--trace", "naj-link", "best-time record", "NAJ.CAS"}},
        {"tick log over NAJ.CAS's hard link",
         {"--tick-log", "naj-hard"},
         {"--tick-log", "naj-hard", "best-time record", "NAJ.CAS"}},
        // Two outputs in one file, also one not made yet.
        {"trace and sound in one file",
         with(replay, {"--trace", "out", "--audio-out", "out"}),
         {"--audio-out", "out", "--trace"}},
        {"trace and sound through a link to a file not made yet",
         with(replay, {"--trace", "out", "--audio-out", "out-link"}),
         {"--audio-out", "out-link", "--trace", "out"}},
        {"session and trace in one file",
         {"--record", "out-link", "--trace", "out"},
         {"--record", "out-link", "--trace"}},
    };
    // Every case gets a folder of its own, so a file changed by one cannot affect the next.
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string dir = scratch.path();
        std::ofstream(dir + "/demo.txt", std::ios::binary) << kGoodDemo;
        // The length is given because these bytes contain NULs; built from the literal alone, the
        // string would stop at the first.
        std::ofstream(dir + "/NAJ.CAS", std::ios::binary) << std::string("\0\0\x32\0", 4);
        std::ofstream(dir + "/best.cas", std::ios::binary) << std::string("\x01\0\x05\0", 4);
        for (const std::string name : {"demo", "naj", "best"}) {
            const std::string file = name == "demo"  ? "demo.txt"
                                     : name == "naj" ? "NAJ.CAS"
                                                     : "best.cas";
            // A symbolic link's target is looked up from the folder the link lies in, so the bare
            // name is right. The hard link is made at once from the test's own working directory
            // and needs the full path.
            fs::create_symlink(file, dir + "/" + name + "-link");
            fs::create_hard_link(dir + "/" + file, dir + "/" + name + "-hard");
        }
        // Nothing named out exists yet, so this link points nowhere. The program has to see that
        // out and out-link would become one file without having a file to compare.
        fs::create_symlink("out", dir + "/out-link");
        // Taken once all files and links are in place and before the child starts, so any
        // difference later is the program's doing.
        const auto before = Contents(dir);
        const ChildResult r = RunChild(c.args, dir);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.out, "");
        // With 0 as its position rfind can match only at the very start, so this tests for a
        // prefix.
        EXPECT_EQ(r.err.rfind("najcas: ", 0), 0u) << r.err;
        EXPECT_TRUE(!r.err.empty() && r.err.find('\n') == r.err.size() - 1) << r.err;
        for (const std::string& word : c.named) {
            EXPECT_NE(r.err.find(word), std::string::npos) << "\"" << word << "\" in " << r.err;
        }
        // This is stricter than Check: even an empty trace file would be a new name and count as a
        // change. Since the bytes are compared too, a demo or record that was emptied shows up.
        EXPECT_TRUE(Contents(dir) == before) << "the folder changed";
    }
}

// A start whose first ball falls where a player who presses nothing is hit after 2.0 seconds.
int64_t TwoSecondGameStart() {
    // A start is accepted when the first number drawn from its fall is at least 0.5. The static
    // keeps the result, so the search runs once and later calls return it.
    static const int64_t start = FindStart(700000, [](RandomFall& f) { return f.Next() >= 0.5; });
    return start;
}

TEST(CommandLine, AnOutputThatFailsAsItIsWrittenEndsTheRunWithItsStatus) {
    // /dev/full opens like any other file, but each write to it fails for lack of space. The
    // option thus gets past the checks at the start and the error comes up only while the run
    // writes.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    struct Failing {
        const char* option;
        int status;
        const char* report;
    };
    // These failures come during a run, so the status is 61 and not the 2 of a command line
    // refused at the start. The report must name the option, the path and the system's reason.
    const Failing cases[] = {
        {"--trace", 61, "najcas: --trace: /dev/full: write failed: No space left on device"},
        {"--audio-out", 61,
         "najcas: --audio-out: /dev/full: write failed: No space left on device"},
    };
    // One game of 0:02.0 that beats the record, many frames of trace, then Esc.
    const std::string demo = DemoText(std::to_string(TwoSecondGameStart()), "none",
                                      "key 30 space\nkey 130 esc\nend 300\n");
    // The count and the length are spelled out because both records hold NUL bytes; newRecord even
    // begins with one and would otherwise be empty.
    const std::string oldRecord(4, '\0'), newRecord("\0\0\x14\0", 4);
    for (const Failing& c : cases) {
        SCOPED_TRACE(c.option);
        ScratchDir scratch;
        const std::string dir = scratch.path();
        std::ofstream(dir + "/demo.txt", std::ios::binary) << demo;
        std::ofstream(dir + "/NAJ.CAS", std::ios::binary) << oldRecord;
        // The record file is a good one and only the option under test goes to /dev/full, which
        // shows that one failing output does not take the other with it.
        const ChildResult r = RunChild(
            {"--play", "demo.txt", "--headless", "--record-file", "NAJ.CAS", c.option, "/dev/full"},
            dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.rfind(c.report, 0), 0u) << r.err;
        // The line above holds stderr to the report's beginning, this one to a single line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        // The game went on to its end and kept its new best time.
        EXPECT_NE(r.out.find("game 1: 0:02.0 level 1 new best time\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("ended at tick"), std::string::npos) << r.out;
        EXPECT_EQ(ReadFile(dir + "/NAJ.CAS"), newRecord);
    }
}

TEST(CommandLine, AShotThatCannotBeWrittenEndsTheRunNamingTheOption) {
    ScratchDir scratch;
    const std::string dir = scratch.path();
    std::ofstream(dir + "/demo.txt", std::ios::binary) << kGoodDemo;
    ChildOptions limited;
    // With the limit at 0 the folder can still be made and the picture's file opened, but its
    // first byte cannot be written. The failure therefore comes from writing the shot and not from
    // the checks on the path.
    limited.prepare = LimitFileSize(0);
    const ChildResult r = RunChild(
        {"--play", "demo.txt", "--headless", "--shots", "shots", "--shot-at", "0"}, dir, limited);
    // This status means the limit could not be set, so the result would say nothing about the
    // program and the test is skipped.
    if (r.status == kPreparationFailed) GTEST_SKIP() << r.err;
    // The run had already begun, so the status is 1 and not the 2 of a refused command line.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "najcas: --shots: shots/tick-000000.png: write screenshot failed: " +
                         std::string(std::strerror(EFBIG)) + "\n");
    // A run that goes well also leaves final.png. Its absence shows that the run stopped at the
    // shot of tick 0 and did not go on to its end.
    EXPECT_FALSE(fs::exists(dir + "/shots/final.png"));
}

#ifdef NAJCAS_HAVE_SDL
// A window larger than the desktop: the program says on one line which scale it uses instead.
TEST(CommandLine, AScaleThatDoesNotFitTheDesktopIsReducedSayingSo) {
    ScratchDir scratch;
    const std::string dir = scratch.path();
    std::ofstream(dir + "/demo.txt", std::ios::binary)
        << "najcas-demo 1\nstart 10:00:00\nrecord none\nkey 1 esc\nend 40\n";
    ChildOptions window;
    // SDL's display that draws nowhere, 1024x768: a window needs no desktop there.
    window.prepare = [](std::string& why) {
        // `prepare` runs in the child before the program starts, so the variables reach the
        // program and leave the test's own environment alone. The 1 overwrites values already set,
        // such as those of a real desktop.
        if (::setenv("SDL_VIDEODRIVER", "dummy", 1) == 0 &&
            ::setenv("SDL_AUDIODRIVER", "dummy", 1) == 0) {
            return true;
        }
        why = std::strerror(errno);
        return false;
    };
    const ChildResult r = RunChild({"--play", "demo.txt", "--scale", "16"}, dir, window);
    // The smaller scale is a notice and not an error, so the run still ends with 0. The text
    // grid's 80 by 30 cells of 8 by 16 pixels make 640x480; twice that is 1280x960, more than
    // 1024x768, so scale 1 is left.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "najcas: --scale 16 does not fit the desktop (1024x768); using --scale 1\n");
}

// Today's run, played live in the window (on the display that draws nowhere) and ended as a
// player's desktop ends it, by SIGTERM: its recording starts at the day's start, the UTC day's
// as the run began, and plays back headless as any recorded session.
TEST(CommandLine, TodaysRunIsRecordedFromTheDaysStart) {
    ScratchDir scratch;
    const std::string dir = scratch.path();
    // The exe link in /proc gives a path with all links resolved, so the binary's path must be
    // resolved as well for the two to compare equal.
    const std::string binary = fs::canonical(NAJCAS_BINARY).string();
    ChildOptions window;
    window.prepare = [binary](std::string& why) {
        if (::setenv("SDL_VIDEODRIVER", "dummy", 1) != 0 ||
            ::setenv("SDL_AUDIODRIVER", "dummy", 1) != 0) {
            why = std::strerror(errno);
            return false;
        }
        // A process of its own ends the run once the program takes SIGTERM as a quit (before
        // that it would simply die of it).
        const pid_t program = ::getpid();
        // The process number is read before the fork, as in the new process getpid would give that
        // one's own. It stays right afterwards, since a process keeps its number when it starts
        // another program in its place.
        if (::fork() == 0) {
            // The new process inherits every open descriptor. If it kept the writing end of a
            // pipe, whoever reads the program's output would not see its end until this process
            // was gone too.
            for (int fd = 0; fd < 256; ++fd) ::close(fd);
            const std::string proc = "/proc/" + std::to_string(program);
            for (;;) {
                std::error_code ec;
                // Until the program has been started in its place, the link still names the test's
                // own binary and `running` is false.
                const bool running = fs::read_symlink(proc + "/exe", ec).string() == binary;
                // The link can no longer be read once the process has ended. Leaving here keeps
                // this loop from going on for ever when the program stops early.
                if (ec) ::_exit(0);
                std::ifstream status(proc + "/status");
                std::string line;
                unsigned long long caught = 0;
                while (std::getline(status, line)) {
                    // The 7 characters of "SigCgt:" are cut off and stoull skips the blank space
                    // after them. The rest is a hexadecimal mask of the signals for which the
                    // process has a handler.
                    if (line.rfind("SigCgt:", 0) == 0)
                        caught = std::stoull(line.substr(7), nullptr, 16);
                }
                // Signal n has bit n - 1: SIGTERM is 15 on Linux, so the bit is 14 and the mask
                // 0x4000. `running` is needed as well, because a handler in the test's own
                // process, before the program replaces it, would set the same bit.
                if (running && (caught & (1ull << (SIGTERM - 1))) != 0) break;
                ::usleep(1000);
            }
            ::kill(program, SIGTERM);
            ::_exit(0);
        }
        // Only the first process gets here, as the forked one leaves through _exit; it goes on to
        // become the program.
        return true;
    };
    const auto utcDay = [] {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return UtcDayOf(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    };
    // The day is read on both sides of the run because midnight UTC may pass while it lasts. The
    // recording must then start at one of these two days.
    const int64_t dayBefore = utcDay();
    const ChildResult r =
        RunChild({"--daily", "--record", "today.txt", "--record-file", "NAJ.CAS"}, dir, window);
    const int64_t dayAfter = utcDay();
    // Status 0 shows that the signal was taken as a quit, since a process killed by it would not
    // end normally. The test stops here on failure because the recording could not be relied on
    // below.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string demo = ReadFile(dir + "/today.txt");
    // A run begun just before midnight UTC is the day before's.
    bool startsAtTheDaysStart = false;
    for (const int64_t day : {dayBefore, dayAfter}) {
        // The newlines on both sides make this match a whole line, so a longer number that begins
        // with the same digits does not count.
        if (demo.find("\nstart " + DailyStartText(day) + "\n") != std::string::npos)
            startsAtTheDaysStart = true;
    }
    EXPECT_TRUE(startsAtTheDaysStart) << demo;
    // A headless replay refuses a demo without an end line, so a good end here also shows that the
    // recording was finished properly when the signal came.
    const ChildResult replay = RunChild({"--play", "today.txt", "--headless"}, dir);
    EXPECT_EQ(replay.status, 0) << replay.err;
    EXPECT_NE(replay.out.find("ended at tick"), std::string::npos) << replay.out;
}
#endif

// A missing shot folder is made, with the folders it lies in as mkdir -p makes them.
TEST(CommandLine, AMissingShotFolderIsMade) {
    ScratchDir scratch;
    const std::string dir = scratch.path();
    std::ofstream(dir + "/demo.txt", std::ios::binary) << kGoodDemo;
    // The three names try a plain folder, one with a slash at its end, and one with two missing
    // folders above it. For "more/" the paths checked below hold two slashes in a row, which name
    // the same file as one.
    for (const std::string folder : {"shots", "more/", "new/er/shots"}) {
        SCOPED_TRACE(folder);
        const ChildResult r = RunChild(
            {"--play", "demo.txt", "--headless", "--shots", folder, "--shot-at", "0,20"}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Ticks 0 and 20 both lie before the demo's end at 40. final.png is expected although
        // --shot-at does not ask for it.
        for (const char* shot : {"tick-000000.png", "tick-000020.png", "final.png"}) {
            EXPECT_TRUE(fs::is_regular_file(dir + "/" + folder + "/" + shot)) << shot;
        }
    }
}

TEST(CommandLine, DemosThatCannotBeRead) {
    const Case cases[] = {
        {"missing",
         {"--play", "nodemo.txt", "--headless"},
         {"nodemo.txt", "No such file or directory"}},
        {"a folder", {"--play", "afolder", "--headless"}, {"afolder", "Is a directory"}},
        // A stream without end is refused once it has given more than a demo may hold.
        {"endless", {"--play", "/dev/zero", "--headless"}, {"/dev/zero", "16777216 bytes"}},
    };
    // All outputs are asked for, with --headless given so that they are allowed. The demo is then
    // the one thing to refuse, and none of the outputs may hold anything afterwards.
    for (const Case& c : cases) Check(c, true);
}

TEST(CommandLine, ADemoTheUserMayNotReadIsRefused) {
    ScratchDir scratch;
    const std::string dir = scratch.path();
    std::ofstream(dir + "/demo.txt") << kGoodDemo;
    // Taking away all permissions does not stop root from reading the file, so the program also
    // has to run as another user, which BecomeNobody sees to.
    ASSERT_EQ(::chmod((dir + "/demo.txt").c_str(), 0), 0);
    // The other user must be able to enter the folder and make files in it. Without this, NAJ.CAS
    // would be missing merely because it could not be made, and the check below would prove
    // nothing.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    ChildOptions unprivileged;
    unprivileged.prepare = BecomeNobody;
    const ChildResult r = RunChild(
        {"--play", "demo.txt", "--headless", "--trace", "trace.jsonl", "--record-file", "NAJ.CAS"},
        dir, unprivileged);
    // Where the user cannot be changed, the test is skipped.
    if (r.status == kPreparationFailed) GTEST_SKIP() << r.err;
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("demo.txt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/NAJ.CAS"));
    // As in Check, the trace may have been opened but must be empty.
    EXPECT_TRUE(!fs::exists(dir + "/trace.jsonl") || fs::file_size(dir + "/trace.jsonl") == 0);
}

// A demo whose text is `body` after the header lines; the message names demo.txt and the line.
Case Malformed(const char* name, const std::string& text, int line, const std::string& word) {
    return {name,
            {"--play", "demo.txt", "--headless"},
            {"demo.txt:" + std::to_string(line) + ":", word},
            text};
}

TEST(CommandLine, MalformedDemosNameTheirLine) {
    const std::string head = "najcas-demo 1\nstart 10:00:00\nrecord none\n";
    // Where a limit is tried, the text goes one past it and the message must name the limit:
    // 575732641 is refused with 575732640. Texts with NUL bytes give their length, 10 and 20, so
    // that nothing after the first NUL is lost. The literal in the binary case is split after \x7f
    // because the E of ELF is a hexadecimal digit and would be read as part of the escape. Of the
    // 5000 letters in the long name the message repeats 80 and gives the full count.
    const Case cases[] = {
        Malformed("tick goes back", head + "key 50 space\nkey 40 x\nend 100\n", 5, "40"),
        Malformed("end before the last key", head + "key 50 space\nend 40\n", 5, "40"),
        Malformed("unknown key", head + "key 5 banana\nend 100\n", 4, "banana"),
        Malformed("key without a name", head + "key 5\nend 100\n", 4, "key"),
        Malformed("negative tick", head + "key -5 x\nend 100\n", 4, "-5"),
        Malformed("tick too large", head + "key 99999999999999999999 x\nend 100\n", 4,
                  "99999999999999999999"),
        Malformed("bad header", "hello\nstart 10:00:00\nend 100\n", 1, "najcas-demo 1"),
        Malformed("other version", "najcas-demo 2\nend 100\n", 1, "2"),
        Malformed("empty file", "", 1, "najcas-demo 1"),
        Malformed("only comments", "# nothing here\n\n", 1, "najcas-demo 1"),
        Malformed("binary junk",
                  std::string("\x7f"
                              "ELF\x02\x01\x01\0\0\0",
                              10),
                  1, "najcas-demo 1"),
        Malformed("unknown item", head + "wibble 3\nend 100\n", 4, "wibble"),
        Malformed("hour 25", "najcas-demo 1\nstart 25:00:00\nend 100\n", 2, "25"),
        Malformed("start as a word", "najcas-demo 1\nstart noon\nend 100\n", 2, "noon"),
        Malformed("tick count past a day", "najcas-demo 1\nstart 9999999\nend 100\n", 2, "9999999"),
        Malformed("bad record hex", "najcas-demo 1\nrecord 0g\nend 100\n", 2, "g"),
        Malformed("odd record hex", "najcas-demo 1\nrecord 000\nend 100\n", 2, "record"),
        Malformed("two starts", "najcas-demo 1\nstart 1\nstart 2\nend 100\n", 3, "start"),
        Malformed("start after a key", "najcas-demo 1\nkey 5 x\nstart 2\nend 100\n", 3, "start"),
        Malformed("item after the end", head + "end 100\nkey 101 x\n", 5, "end"),
        Malformed("extra word", head + "key 5 x y\nend 100\n", 4, "y"),
        Malformed("tick past a year", head + "key 5 x\nend 575732641\n", 5, "575732640"),
        Malformed("clock reading past a year", head + "late 5 3162240000000001\nend 100\n", 4,
                  "3162240000000000"),
        // The report is one line with every byte up to the cut, a NUL and control bytes too.
        Malformed("a NUL in a key name", head + std::string("key 5 a\0b\x01z\nend 100\n", 20), 4,
                  "\"a\\x00b\\x01z\""),
        Malformed("a long key name", head + "key 5 " + std::string(5000, 'k') + "\nend 100\n", 4,
                  std::string(80, 'k') + "\"... (5000 bytes)"),
    };
    // Every output is asked for with each bad demo, so a demo that is read only after the outputs
    // have been started would leave something behind and fail.
    for (const Case& c : cases) Check(c, true);
    // Without --headless the demo is read before any window would open.
    Check(Malformed("bad demo for a window", head + "key 5 banana\nend 100\n", 4, "banana"), false);
}

TEST(CommandLine, AHeadlessDemoNeedsAnEnd) {
    // What is wrong here is a line that is not there, so the test asks for the file and the
    // missing item but for no line number.
    Check({"no end line",
           {"--play", "demo.txt", "--headless"},
           {"demo.txt", "end"},
           "najcas-demo 1\nstart 10:00:00\nrecord none\nkey 5 space\n"},
          true);
}

TEST(CommandLine, HelpAndVersionEndAtOnceWithStatus0) {
    struct Expected {
        const char* option;
        const char* begins;
    };
    for (const Expected e :
         {Expected{"--help", "usage: najcas"}, Expected{"--version", "najcas "}}) {
        SCOPED_TRACE(e.option);
        ScratchDir scratch;
        const ChildResult r = RunChild({e.option}, scratch.path());
        EXPECT_EQ(r.status, 0) << r.err;
        // Only the beginning is compared, so the rest of the usage text and the version number can
        // change without touching this test.
        EXPECT_EQ(r.out.rfind(e.begins, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
        // The folder was empty at the start, so neither option may leave any file in it.
        EXPECT_TRUE(fs::is_empty(scratch.path()));
    }
}

}  // namespace
}  // namespace naj::testing
