// The settings file as the real program reads it: a window run reads it and names a line it
// cannot use, then goes on (here to "no display", as there is none); a headless replay never
// reads it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/child_process.h"
#include "support/run_program.h"

namespace naj::testing {
namespace {

namespace fs = std::filesystem;

TEST(SettingsFile, AWindowRunReadsItAndAHeadlessReplayDoesNot) {
    ScratchDir scratch;
    const std::string dir = scratch.path();
    fs::create_directories(dir + "/config/najcas");
    const std::string settings = dir + "/config/najcas/najcas.conf";
    std::ofstream(settings) << "fullscreen = no\nscale = 40\n";
    std::ofstream(dir + "/demo.txt") << "najcas-demo 1\nstart 10:00:00\nrecord none\nend 40\n";
    ChildOptions noDisplay;
    noDisplay.prepare = [dir](std::string&) {
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(v);
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        return true;
    };
    const std::string warning =
        "najcas: " + settings + ":2: scale: at most 16; scale stays at its default\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool read;
    };
    const Case cases[] = {
        {"the window", {}, true},
        {"a live replay in the window", {"--play", "demo.txt"}, true},
        {"a headless replay", {"--play", "demo.txt", "--headless"}, false},
        {"help", {"--help"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult r = RunChild(c.args, dir, noDisplay);
        if (c.read) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.err.rfind(warning, 0), 0u) << r.err;
            EXPECT_NE(r.err.find("no display", warning.size()), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
        }
    }
}

// A folder the player may not search: the report gives the system's reason for it, as for any
// file that cannot be read, and the game goes on with the defaults.
TEST(SettingsFile, AFolderThatCannotBeSearchedIsReportedWithItsReason) {
    ScratchDir scratch;
    const std::string dir = scratch.path();
    fs::create_directories(dir + "/config/najcas");
    const std::string settings = dir + "/config/najcas/najcas.conf";
    std::ofstream(settings) << "scale = 40\n";
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(::chmod((dir + "/config/najcas").c_str(), 0700), 0);  // root's own
    ChildOptions unprivileged;
    unprivileged.prepare = [dir](std::string& why) {
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(v);
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        return BecomeNobody(why);
    };
    const ChildResult r = RunChild({}, dir, unprivileged);
    if (r.status == kPreparationFailed) GTEST_SKIP() << r.err;
    EXPECT_EQ(r.err.rfind("najcas: " + settings +
                              ": cannot be read: Permission denied; the defaults are used\n",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace naj::testing
