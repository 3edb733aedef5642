// Where the best time is kept: with --user-record (the desktop entry's choice) in the user's data
// folder, made when missing; with --record-file where it names. A record that cannot be used is
// reported on one line naming the folder and how to choose another.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "scenarios/scenario_support.h"
#include "support/child_process.h"

namespace naj::testing {
namespace {

namespace fs = std::filesystem;

const std::string kTwoSeconds("\0\0\x14\0", 4);  // 0:02.0, the game below

// One game of 0:02.0 (the first ball falls where a player who presses nothing is hit after 2.0
// seconds), then Esc.
std::string OneGameDemo() {
    static const int64_t start = FindStart(700000, [](RandomFall& f) { return f.Next() >= 0.5; });
    return DemoText(std::to_string(start), "none", "key 30 space\nkey 130 esc\nend 300\n");
}

// The child's HOME and XDG_DATA_HOME (nullopt: not set), and then perhaps another user.
ChildOptions Environment(std::optional<std::string> home, std::optional<std::string> data,
                         bool nobody = false) {
    ChildOptions c;
    c.prepare = [home, data, nobody](std::string& why) {
        for (const auto& [name, value] :
             {std::pair{"HOME", home}, std::pair{"XDG_DATA_HOME", data}}) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
        return !nobody || BecomeNobody(why);
    };
    return c;
}

TEST(UserRecord, IsKeptInTheDataFolderMadeWhenMissing) {
    struct Case {
        const char* name;
        bool home, data;        // HOME and XDG_DATA_HOME are set (in the scratch folder)
        const char* dataValue;  // XDG_DATA_HOME's value when not under the scratch folder
        const char* kept;       // where the record is, under the scratch folder
    };
    const Case cases[] = {
        {"under HOME", true, false, nullptr, "home/.local/share/najcas/NAJ.CAS"},
        {"in XDG_DATA_HOME", true, true, nullptr, "data/najcas/NAJ.CAS"},
        {"XDG_DATA_HOME without HOME", false, true, nullptr, "data/najcas/NAJ.CAS"},
        {"a relative XDG_DATA_HOME counts as none", true, false, "data",
         "home/.local/share/najcas/NAJ.CAS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string dir = scratch.path();
        std::ofstream(dir + "/demo.txt", std::ios::binary) << OneGameDemo();
        const auto home = c.home ? std::optional(dir + "/home") : std::nullopt;
        const auto data = c.data        ? std::optional(dir + "/data")
                          : c.dataValue ? std::optional<std::string>(c.dataValue)
                                        : std::nullopt;
        // A run from a terminal keeps ./NAJ.CAS as always; this one must leave it alone.
        std::ofstream(dir + "/NAJ.CAS", std::ios::binary) << std::string(4, '\0');
        const ChildResult r = RunChild({"--play", "demo.txt", "--headless", "--user-record"}, dir,
                                       Environment(home, data));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("game 1: 0:02.0 level 1 new best time\n"), std::string::npos) << r.out;
        EXPECT_EQ(FileBytes(dir + "/" + c.kept), kTwoSeconds);
        EXPECT_EQ(FileBytes(dir + "/NAJ.CAS"), std::string(4, '\0'));
        // The next run reads it there: the same game is no new best time.
        const ChildResult again = RunChild({"--play", "demo.txt", "--headless", "--user-record"},
                                           dir, Environment(home, data));
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.out.find("game 1: 0:02.0 level 1\n"), std::string::npos) << again.out;
    }
}

TEST(UserRecord, ARecordThatCannotBeUsedNamesItsFolderAndTheWayOut) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* data;      // XDG_DATA_HOME under the scratch folder
        bool nobody;           // run as another user, for whom the scratch folder is read-only
        std::string reported;  // the start of the report, after "najcas: " and the scratch folder
        std::string folder;    // the folder named, under the scratch folder
    };
    const Case cases[] = {
        // From a folder the player may not write, as from a desktop entry without the option.
        {"the current folder is read-only",
         {"--record-file", "NAJ.CAS"},
         "data",
         true,
         "NAJ.CAS: open failed: Permission denied",
         ""},
        {"the data folder is read-only",
         {"--user-record"},
         "data",
         true,
         "/data/najcas/NAJ.CAS: open failed: Permission denied",
         "/data/najcas"},
        {"the data folder cannot be made",
         {"--user-record"},
         "afile",
         false,
         "/afile/najcas: create folder failed: Not a directory",
         "/afile/najcas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string dir = scratch.path();
        std::ofstream(dir + "/demo.txt", std::ios::binary) << OneGameDemo();
        std::ofstream(dir + "/afile") << "a file where a folder would be\n";
        fs::create_directories(dir + "/data/najcas");
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        std::vector<std::string> args = {"--play", "demo.txt", "--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ChildResult r = RunChild(args, dir, Environment(dir, dir + "/" + c.data, c.nobody));
        if (r.status == kPreparationFailed) GTEST_SKIP() << r.err;
        EXPECT_EQ(r.status, 1) << r.err;
        // One line: the failure, the folder, the option that chooses another.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        const std::string start = c.reported[0] == '/' ? dir + c.reported : c.reported;
        EXPECT_EQ(r.err.rfind("najcas: " + start + "; ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(dir + c.folder), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--record-file PATH"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir + "/NAJ.CAS"));
        EXPECT_FALSE(fs::exists(dir + "/data/najcas/NAJ.CAS"));
    }
}

TEST(UserRecord, WithoutAnyHomeIsRefused) {
    ScratchDir scratch;
    const std::string dir = scratch.path();
    std::ofstream(dir + "/demo.txt", std::ios::binary) << OneGameDemo();
    const ChildResult r = RunChild({"--play", "demo.txt", "--headless", "--user-record"}, dir,
                                   Environment(std::nullopt, std::nullopt));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err,
              "najcas: --user-record: neither XDG_DATA_HOME nor HOME is set; choose the record "
              "with --record-file PATH\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace naj::testing
