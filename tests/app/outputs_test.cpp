/*
 * Checks how output paths are compared and refused, using real files, hard links and symbolic
 * links. The tests build scratch folders, hand paths in them to SameFile, CheckOutputs and
 * MakeShotsDir, and compare what comes back; from the last two, nullopt means no objection and a
 * string is the complaint. The names in most of the tables are those the Files class makes, so
 * changing one of its links changes what the rows that use it mean.
 */
#include "app/outputs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/mounts.h"
#include "support/run_program.h"

namespace naj {
namespace {

namespace fs = std::filesystem;

// A folder of files and the links a player makes to them.
class Files {
  public:
    // The order matters: a hard link needs its target to exist, while a symbolic link may lead to
    // a name that is not there. Each stream is a temporary, so its file is written and closed by
    // the end of its own statement.
    Files() {
        std::ofstream(at("a")) << "a";
        std::ofstream(at("b")) << "b";
        fs::create_directory(at("sub"));
        fs::create_hard_link(at("a"), at("hard"));
        // A relative target is resolved from the folder the link is in, whatever the working
        // directory is. The next link has an absolute target and makes a chain: chain, sym, a.
        fs::create_symlink("a", at("sym"));
        fs::create_symlink(at("sym"), at("chain"));
        fs::create_symlink("sub", at("subsym"));
        fs::create_symlink("new", at("dangling"));  // new is not made yet
        fs::create_symlink("dangling", at("dchain"));
        fs::create_symlink("sub/../new", at("roundabout"));
    }
    std::string at(const std::string& name) const { return scratch_.path() + "/" + name; }

  private:
    testing::ScratchDir scratch_;
};

TEST(SameFile, ByInodeWhereTheFilesExistAndByTheirLinksWhereNot) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Where both files exist, the inode decides. Nothing here makes new, so rows about it depend
    // on where the links end: dchain leads to dangling, which leads to new, hence the same file as
    // new.
    const Case cases[] = {
        {"a", "a", true},
        {"a", "sub/../a", true},
        {"a", "./a", true},
        {"a", "b", false},
        {"a", "hard", true},
        {"a", "sym", true},
        {"a", "chain", true},
        {"hard", "chain", true},
        {"a", "new", false},
        {"dangling", "a", false},
        {"new", "new", true},
        {"new", "./new", true},
        {"new", "sub/../new", true},
        {"new", "subsym/../new", true},  // the link's folder, not the folder the name is in
        {"new", "dangling", true},
        {"new", "dchain", true},
        {"new", "roundabout", true},
        {"new", "sub/new", false},
        {"subsym/new", "sub/new", true},
        {"dangling", "sub/new", false},
    };
    Files files;
    for (const Case& c : cases) {
        // Asked in both orders, since the answer must not depend on which path comes first.
        EXPECT_EQ(SameFile(files.at(c.a), files.at(c.b)), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(SameFile(files.at(c.b), files.at(c.a)), c.same) << c.b << " and " << c.a;
    }
}

// A folder mounted under a second name: the two names of a file not made yet are one file.
TEST(SameFile, AFolderUnderTwoNamesByItsIdentity) {
    testing::ScratchDir scratch;
    const std::string dir = scratch.path();
    for (const char* folder : {"real", "bA", "bB", "other"})
        fs::create_directory(dir + "/" + folder);
    std::ofstream(dir + "/real/there") << "x";
    // Declared after scratch, so it is destroyed first, while the folders it mounted on are still
    // there.
    testing::Mounts mounts;
    // The second mount is tried only if the first worked. GTEST_SKIP returns from the test, so
    // nothing below runs without both mounts.
    if (!mounts.Bind(dir + "/real", dir + "/bA") || !mounts.Bind(dir + "/real", dir + "/bB"))
        GTEST_SKIP() << "no bind mounts here: " << mounts.why();
    fs::create_symlink(dir + "/bB/new", dir + "/other/link");
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // The link other/link leads to bB/new; bA and bB are both the folder real and the last names
    // are equal, so it is the same file as bA/new. In bB/other the name differs, in other/new the
    // folder does, and neither matches.
    const Case cases[] = {
        {"bA/new", "bB/new", true},     {"bA/new", "real/new", true},
        {"bA/there", "bB/there", true}, {"bA/new", "other/link", true},
        {"bA/new", "bB/other", false},  {"bA/new", "other/new", false},
        {"bA/new", "bB/there", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameFile(dir + "/" + c.a, dir + "/" + c.b), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(SameFile(dir + "/" + c.b, dir + "/" + c.a), c.same) << c.b << " and " << c.a;
    }
}

TEST(CheckOutputs, RefusesToWriteOverTheDemoTheRecordAnotherOutputOrAShot) {
    struct Case {
        const char* name;
        std::function<void(const Files&, Options&)> set;
        std::string refusal;  // the start of the message after the folder's path; empty: none
    };
    const Case cases[] = {
        {"nothing written", [](const Files&, Options&) {}, ""},
        {"all apart",
         [](const Files& f, Options& o) {
             o.playDemo = f.at("a");
             o.recordFile = f.at("b");
             o.trace = f.at("trace");
             o.audioOut = f.at("sub/speaker.wav");
             o.shotsDir = f.at("sub");
         },
         ""},
        {"a device written twice",
         [](const Files&, Options& o) {
             o.trace = "/dev/null";
             o.audioOut = "/dev/null";
         },
         ""},
        {"record file is the demo",
         [](const Files& f, Options& o) {
             o.playDemo = f.at("a");
             o.recordFile = f.at("hard");
         },
         "--record-file: hard: is the demo being played (--play "},
        {"demo session over the record",
         [](const Files& f, Options& o) {
             o.recordFile = f.at("a");
             o.recordDemo = f.at("chain");
         },
         "--record: chain: is the best-time record (--record-file "},
        {"two outputs through a link to a file not made yet",
         [](const Files& f, Options& o) {
             o.trace = f.at("new");
             o.tickLog = f.at("dangling");
         },
         "--tick-log: dangling: is also written by --trace ("},
        {"record file where a shot goes",
         [](const Files& f, Options& o) {
             o.recordFile = f.at("sub/final.png");
             o.shotsDir = f.at("sub");
         },
         "--shots: sub/final.png: is the best-time record (--record-file "},
        {"record file linked to a shot's name",
         [](const Files& f, Options& o) {
             // b gets a second name in the shots folder, so the clash has to be found by the
             // file's identity: recordFile itself names a place outside that folder.
             fs::create_hard_link(f.at("b"), f.at("sub/tick-000040.png"));
             o.recordFile = f.at("b");
             o.shotsDir = f.at("sub");
         },
         "--shots: sub/tick-000040.png: is the best-time record (--record-file "},
        {"trace where a shot goes, through the folder's link",
         [](const Files& f, Options& o) {
             // Seven digits make a shot's name here, as six do in the case above; the next case
             // has five, which no shot has, and is accepted.
             o.trace = f.at("subsym/tick-1234567.png");
             o.shotsDir = f.at("sub");
         },
         "--shots: sub/tick-1234567.png: is also written by --trace ("},
        {"trace in the shots folder under a name no shot has",
         [](const Files& f, Options& o) {
             o.trace = f.at("sub/tick-12345.png");
             o.shotsDir = f.at("sub");
         },
         ""},
        {"a link to a file not made yet, in a folder that is not there",
         [](const Files& f, Options& o) {
             fs::create_symlink("gone/new", f.at("lost"));
             o.trace = f.at("lost");
         },
         "--trace: lost: No such file or directory"},
        {"a loop of links",
         [](const Files& f, Options& o) {
             fs::create_symlink("loop", f.at("loop"));
             o.audioOut = f.at("loop");
         },
         "--audio-out: loop: Too many levels of symbolic links"},
        {"a link to a file not made yet, where a shot goes",
         [](const Files& f, Options& o) {
             fs::create_symlink("sub/final.png", f.at("toshot"));
             o.trace = f.at("toshot");
             o.shotsDir = f.at("sub");
         },
         "--shots: sub/final.png: is also written by --trace ("},
        {"demo where a shot goes in a folder still to be made",
         [](const Files& f, Options& o) {
             o.playDemo = f.at("shots/final.png");
             o.shotsDir = f.at("shots");
         },
         "--shots: shots/final.png: is the demo being played (--play "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, because some of them add links of their own to the folder.
        Files files;
        Options o;
        c.set(files, o);
        const std::optional<std::string> why = CheckOutputs(o);
        if (c.refusal.empty()) {
            // What follows << is evaluated only when the check fails, and then why holds a value,
            // so it may be dereferenced.
            EXPECT_EQ(why, std::nullopt) << *why;
            continue;
        }
        ASSERT_TRUE(why.has_value());
        const std::string folder = files.at("");
        std::string message = *why;
        // Cuts out the scratch folder wherever it occurs, so that its sub/final.png reads just
        // sub/final.png. The search starts again after each cut and ends because the message gets
        // shorter.
        for (size_t at; (at = message.find(folder)) != std::string::npos;) {
            message.erase(at, folder.size());
        }
        // Zero means that the message starts with the refusal; what follows, such as the other
        // path in brackets, is not compared.
        EXPECT_EQ(message.rfind(c.refusal, 0), 0u) << *why;
    }
}

TEST(MakeShotsDir, MakesTheMissingFoldersAndTakesAFolderThatIsThere) {
    Files files;
    EXPECT_EQ(MakeShotsDir(files.at("sub")), std::nullopt);
    EXPECT_EQ(MakeShotsDir(files.at("shots")), std::nullopt);
    EXPECT_TRUE(fs::is_directory(files.at("shots")));
    const auto file = MakeShotsDir(files.at("a"));
    ASSERT_TRUE(file.has_value());
    EXPECT_NE(file->find("--shots: " + files.at("a")), std::string::npos) << *file;
    EXPECT_NE(file->find("File exists"), std::string::npos) << *file;
    EXPECT_EQ(MakeShotsDir(files.at("missing/deeper/shots")), std::nullopt);
    EXPECT_TRUE(fs::is_directory(files.at("missing/deeper/shots")));
    const auto inFile = MakeShotsDir(files.at("a/shots"));
    ASSERT_TRUE(inFile.has_value());
    // Left without its first letter, so that both 'Not a directory' and 'not a directory' match.
    EXPECT_NE(inFile->find("ot a directory"), std::string::npos) << *inFile;
}

}  // namespace
}  // namespace naj
