#include "base/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/error.h"
#include "support/run_program.h"

namespace naj {
namespace {

namespace fs = std::filesystem;

TEST(FollowLinks, FollowsTheLastNameToWhereItLeadsEvenWhereNothingIsYet) {
    testing::ScratchDir scratch;
    const std::string dir = scratch.path();
    std::ofstream(dir + "/file") << "x";
    fs::create_directory(dir + "/sub");
    fs::create_symlink("file", dir + "/link");
    fs::create_symlink(dir + "/link", dir + "/chain");
    fs::create_symlink("new", dir + "/dangling");
    fs::create_symlink("../dangling", dir + "/sub/up");  // from the link's own folder
    fs::create_symlink("sub", dir + "/folder");
    fs::create_symlink("loop", dir + "/loop");
    struct Case {
        const char* name;
        const char* leadsTo;
    };
    const Case
        cases[] =
            {
                {"file", "file"},     {"missing", "missing"}, {"link", "file"},
                {"chain", "file"},    {"dangling", "new"},    {"sub/up", "sub/../new"},
                {"folder", "folder"},  // not a file: written, or refused, by its own name
                {"loop", "loop"},      // opening it is refused
            };
    for (const Case& c : cases) {
        EXPECT_EQ(fs::path(FollowLinks(dir + "/" + c.name)).lexically_normal(),
                  fs::path(dir + "/" + c.leadsTo).lexically_normal())
            << c.name;
    }
}

// A write that failed gave the output up, reported once: what the run still hands it (the rest
// of the sound, the header at the end) is not written, and committing it does nothing.
TEST(OutputFile, AFailedOutputIsGivenUpOnceAndNeverWrittenAgain) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    OutputFile out("/dev/full", "--audio-out: /dev/full");
    const std::string block(1 << 16, 'x');  // more than the stream holds back
    try {
        out.Write(block);
        out.Commit();
        FAIL() << "no failure";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), kDiskFull);
    }
    EXPECT_TRUE(out.closed());
    EXPECT_NO_THROW(out.Write(block));
    EXPECT_NO_THROW(out.WriteAt(0, "RIFF"));
    EXPECT_NO_THROW(out.Commit());
}

TEST(CheckOutputTarget, ANameTheSystemCannotReachIsNoOutput) {
    testing::ScratchDir scratch;
    const std::string dir = scratch.path();
    std::ofstream(dir + "/file") << "x";
    fs::create_symlink("loop", dir + "/loop");
    OutputTarget target;
    EXPECT_EQ(CheckOutputTarget(dir + "/missing", &target), std::nullopt);
    EXPECT_EQ(CheckOutputTarget(dir + "/loop", &target), std::strerror(ELOOP));
    EXPECT_EQ(CheckOutputTarget(dir + "/file/inside", &target), std::strerror(ENOTDIR));
}

}  // namespace
}  // namespace naj
