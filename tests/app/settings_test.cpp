/*
 * Checks how the text of a settings file becomes options, where that file is looked for, and how
 * it combines with the command line. ApplySettings is tested on text held in memory; the last
 * tests go through ParseCommandLine, which finds najcas.conf by way of HOME and XDG_CONFIG_HOME.
 * Those tests hold a ScratchHome, set the variables and put the file in place, and only then
 * parse, since both are read during the call. Problems with a file are gathered as warnings in a
 * vector the caller passes in, and do not stop the program from starting.
 */
#include "app/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/user_folders.h"
#include "support/files.h"

namespace naj {
namespace {

namespace fs = std::filesystem;

// Ties the preference fields into a tuple of references, so that two Options compare in one step;
// the tuple must not outlive the Options it came from. A field left out here is not compared:
// playDemo and headless are not in it, and a new setting must be added to be covered by these
// tests.
auto Preferences(const Options& o) {
    return std::tie(o.fullscreen, o.scale, o.integerScaling, o.volume, o.mute, o.focusPause,
                    o.board, o.boardOrigin);
}

// Gives default options with some fields changed, so that an expected value states just what
// differs from the defaults. The parameter is a plain function pointer, so a lambda passed here
// cannot capture.
Options With(void (*set)(Options&)) {
    Options o;
    set(o);
    return o;
}

TEST(ApplySettings, ReadsEachLineAndWarnsOfThoseItCannotUse) {
    struct Case {
        const char* name;
        std::string text;
        Options expected;
        std::vector<std::string> warnings;
    };
    const Options all = With([](Options& o) {
        o.fullscreen = true;
        o.scale = 3;
        o.integerScaling = true;
        o.volume = 40;
        o.mute = true;
        o.focusPause = false;
    });
    // A refused value puts its setting back to the default even when an earlier line was good:
    // scale = 3 then scale = 40 ends at the default, not at 3, and an empty board drops the one
    // before it. Two strings are built with a length, 10 and 12, because a NUL inside them would
    // otherwise end them early. The first of these is also split after \x7f, as the E that follows
    // is a hex digit and would be read into the escape.
    const Case cases[] = {
        {"empty", "", {}, {}},
        {"only comments and blanks", "# najcas\n\n   \n\t# scale = 3\n", {}, {}},
        {"every setting",
         "fullscreen = yes\nscale = 3\ninteger-scaling = true\nvolume = 40\nmute = on\n"
         "focus-pause = no\n",
         all,
         {}},
        {"spacing, comments after a value, DOS line ends, any case of yes and no",
         "  fullscreen=YES   # big\r\n\tscale\t=\t3\r\ninteger-scaling = On\r\nvolume=40\r\n"
         "mute = 1\r\nfocus-pause = False",
         all,
         {}},
        {"the last of a setting given twice holds",
         "volume = 20\nvolume = 30\nmute = yes\nmute = off\n",
         With([](Options& o) { o.volume = 30; }),
         {}},
        {"a bad value leaves its setting at the default, the others are used",
         "scale = 3\nscale = 40\nvolume = 20\n",
         With([](Options& o) { o.volume = 20; }),
         {"f:2: scale: at most 16; scale stays at its default"}},
        {"bad values of every kind",
         "fullscreen = maybe\nvolume = 101\nvolume =\nscale = 3 4\nscale = 0\nmute = -1\n",
         {},
         {"f:1: fullscreen: not yes or no: 'maybe'; fullscreen stays at its default",
          "f:2: volume: at most 100; volume stays at its default",
          "f:3: volume: not a number of 0 or more: ''; volume stays at its default",
          "f:4: scale: not a number of 1 or more: '3 4'; scale stays at its default",
          "f:5: scale: not a number of 1 or more: '0'; scale stays at its default",
          "f:6: mute: not yes or no: '-1'; mute stays at its default"}},
        {"lines that are no setting",
         "volume 40\ncolour = red\nFullscreen = yes\n= 3\nscale = 2\n",
         With([](Options& o) { o.scale = 2; }),
         {"f:1: not a 'key = value' line: 'volume 40'; it is ignored",
          "f:2: unknown setting 'colour'; it is ignored",
          "f:3: unknown setting 'Fullscreen'; it is ignored",
          "f:4: unknown setting ''; it is ignored"}},
        // The board's address is kept as written, and read where it is used.
        {"a board",
         "board = http://board.example:8080/  # the club's\nvolume = 20\n",
         With([](Options& o) {
             o.board = "http://board.example:8080/";
             o.boardOrigin = "najcas.conf's board";
             o.volume = 20;
         }),
         {}},
        {"an empty board leaves none",
         "board = http://a/\nboard =\n",
         {},
         {"f:2: board: not a board's address: an empty one; board stays at its default"}},
        {"a file that is no text",
         std::string("\x7f"
                     "ELF\x02\x01\0\0=\n",
                     10),
         {},
         {"f:1: unknown setting '\\x7fELF\\x02\\x01\\x00\\x00'; it is ignored"}},
        // A report quotes at most the first 80 bytes of a line, and every byte of them.
        {"a long line",
         "volume = 20\n" + std::string(1000, 'w') + "\n",
         With([](Options& o) { o.volume = 20; }),
         {"f:2: not a 'key = value' line: '" + std::string(80, 'w') +
          "'... (1000 bytes); it is ignored"}},
        {"a long value, a NUL in a value",
         "scale = " + std::string(200, '9') + std::string("\nmute = y\0es\n", 12),
         {},
         {"f:1: scale: not a number of 1 or more: '" + std::string(80, '9') +
              "'... (200 bytes); scale stays at its default",
          "f:2: mute: not yes or no: 'y\\x00es'; mute stays at its default"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        const Options o = ApplySettings(c.text, "f", Options{}, warnings);
        EXPECT_TRUE(Preferences(o) == Preferences(c.expected));
        EXPECT_EQ(warnings, c.warnings);
    }
}

TEST(ApplySettings, AtMost20LinesAreReportedAndOneLineCountsTheRest) {
    struct Case {
        int badLines;
        std::string last;  // the last warning
    };
    // Around the limit: 20 bad lines give 20 warnings and no summary, 21 give 20 and a summary in
    // the singular, and 5000 give 20 and a summary of the other 4980.
    for (const Case& c : {Case{20, "f:20: unknown setting 'bad20'; it is ignored"},
                          Case{21, "f: 1 more line that cannot be used, not shown"},
                          Case{5000, "f: 4980 more lines that cannot be used, not shown"}}) {
        SCOPED_TRACE(c.badLines);
        std::string text;
        for (int i = 1; i <= c.badLines; ++i) text += "bad" + std::to_string(i) + " = 1\n";
        text += "scale = 4\n";
        std::vector<std::string> warnings;
        // The lines past the reported ones are still read, and a good line after them is used.
        EXPECT_EQ(ApplySettings(text, "f", Options{}, warnings).scale, 4);
        // At most 20 reports and one summary, so 21. This must be an ASSERT, as the next line
        // reads the twentieth element.
        ASSERT_EQ(warnings.size(), std::min<size_t>(c.badLines, 21));
        EXPECT_EQ(warnings[19], "f:20: unknown setting 'bad20'; it is ignored");
        EXPECT_EQ(warnings.back(), c.last);
    }
}

// A scratch home for one test: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME as the case sets them,
// put back afterwards.
class ScratchHome {
  public:
    // Only saves the variables and changes none of them; a test sets what it needs through Set. A
    // variable that was not set is kept as nullopt, apart from one that was set to nothing, and
    // the text is copied because a later setenv may invalidate getenv's pointer.
    ScratchHome() {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    // saved_ was filled in the order of kNames, so the same index finds the variable's old value.
    // This also runs when an ASSERT leaves the test early.
    ~ScratchHome() {
        for (size_t i = 0; i < std::size(kNames); ++i) Set(kNames[i], saved_[i]);
    }
    // Changes the environment of the whole process, so call it while a ScratchHome exists that
    // will put the old value back.
    static void Set(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    const std::string& path() const { return dir_.path(); }

  private:
    // A variable that is not listed here is not restored, so one that a new test changes must be
    // added.
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    testing::ScratchDir dir_{"najcas-home"};
    std::vector<std::optional<std::string>> saved_;
};

TEST(UserFolders, TheVariableWhenAbsoluteElseUnderHome) {
    struct Case {
        std::optional<std::string> home, config, data;
        std::optional<std::string> configFolder, dataFolder;
    };
    const Case cases[] = {
        {"/h", std::nullopt, std::nullopt, "/h/.config/najcas", "/h/.local/share/najcas"},
        {"/h", "/c", "/d", "/c/najcas", "/d/najcas"},
        // An empty or relative variable counts as not set.
        {"/h", "", "rel/d", "/h/.config/najcas", "/h/.local/share/najcas"},
        {std::nullopt, "/c", std::nullopt, "/c/najcas", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"", "c", "d", std::nullopt, std::nullopt},
        // A relative HOME is no home either.
        {"home/me", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {".", "/c", "rel/d", "/c/najcas", std::nullopt},
    };
    ScratchHome restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home.value_or("(no HOME)"));
        ScratchHome::Set("HOME", c.home);
        ScratchHome::Set("XDG_CONFIG_HOME", c.config);
        ScratchHome::Set("XDG_DATA_HOME", c.data);
        // The two folders are found independently: with no HOME and XDG_CONFIG_HOME at /c, the
        // config folder is /c/najcas while the data folder has no answer.
        EXPECT_EQ(UserConfigFolder(), c.configFolder);
        EXPECT_EQ(UserDataFolder(), c.dataFolder);
    }
}

TEST(ParseCommandLine, AWindowRunTakesTheSettingsUnderTheCommandLine) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // najcas.conf; nullopt: none
        std::vector<std::string> args;
        Options expected;
        std::vector<std::string> warnings;  // after the file's path
    };
    const std::string good = "fullscreen = yes\nscale = 3\nvolume = 20\nfocus-pause = no\n";
    // What the text in good amounts to. The live replay case can share it, since Preferences does
    // not look at playDemo.
    const Options fromFile = With([](Options& o) {
        o.fullscreen = true;
        o.scale = 3;
        o.volume = 20;
        o.focusPause = false;
    });
    // In the case where the command line wins, fullscreen, scale and focus-pause are given in both
    // places and the file's values lose, while volume is in the file alone and stays at 20.
    const Case cases[] = {
        {"no file", std::nullopt, {}, {}, {}},
        {"the file", good, {}, fromFile, {}},
        {"a live replay is a window run too", good, {"--play", "d.txt"}, fromFile, {}},
        {"the command line wins",
         good,
         {"--no-fullscreen", "--scale=2", "--focus-pause"},
         With([](Options& o) {
             o.scale = 2;
             o.volume = 20;
         }),
         {}},
        {"a malformed line is named and the rest used",
         "scale = big\nvolume = 20\n",
         {},
         With([](Options& o) { o.volume = 20; }),
         {":1: scale: not a number of 1 or more: 'big'; scale stays at its default"}},
        // Not read at all: nothing is said of a malformed file.
        {"a headless replay",
         "scale = big\nvolume = 20\n",
         {"--play", "d", "--headless"},
         With([](Options& o) {
             o.playDemo = "d";
             o.headless = true;
         }),
         {}},
        {"help", "scale = big\n", {"--help"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome home;
        ScratchHome::Set("HOME", home.path());
        ScratchHome::Set("XDG_CONFIG_HOME", home.path() + "/config");
        const std::string path = home.path() + "/config/najcas/najcas.conf";
        if (c.file) {
            fs::create_directories(home.path() + "/config/najcas");
            // The temporary stream is closed at the end of this statement, so the text is in the
            // file before it is parsed.
            std::ofstream(path, std::ios::binary) << *c.file;
        }
        std::vector<std::string> warnings;
        const ParsedOptions p = ParseCommandLine(c.args, warnings);
        EXPECT_EQ(p.status, 0) << p.message;
        EXPECT_TRUE(Preferences(p.options) == Preferences(c.expected));
        EXPECT_EQ(p.options.headless, c.expected.headless);
        std::vector<std::string> expected;
        for (const std::string& w : c.warnings) expected.push_back(path + w);
        EXPECT_EQ(warnings, expected);
    }
}

TEST(ParseCommandLine, ASettingsFileOfMoreThan1MiBIsNotRead) {
    ScratchHome home;
    ScratchHome::Set("HOME", home.path());
    ScratchHome::Set("XDG_CONFIG_HOME", std::nullopt);
    fs::create_directories(home.path() + "/.config/najcas");
    const std::string path = home.path() + "/.config/najcas/najcas.conf";
    std::string text = "scale = 3\n#";
    // Fills the text to exactly the limit with one long comment: a file of 1048576 bytes is still
    // read and its scale of 3 taken.
    text.resize(kMaxSettingsBytes, '#');
    std::ofstream(path, std::ios::binary) << text;
    std::vector<std::string> warnings;
    EXPECT_EQ(ParseCommandLine({}, warnings).options.scale, 3);
    EXPECT_TRUE(warnings.empty());
    // One byte more, 1048577, and the file is refused as a whole: scale is back at its default of
    // 0, although its line is unchanged.
    std::ofstream(path, std::ios::binary | std::ios::app) << "#";
    EXPECT_EQ(ParseCommandLine({}, warnings).options.scale, 0);
    EXPECT_EQ(warnings,
              std::vector<std::string>{path + ": cannot be read: 1048577 bytes, more than a "
                                              "settings file may hold (1048576 bytes, 1 MiB); "
                                              "the defaults are used"});
}

TEST(ParseCommandLine, ASettingsFileThatCannotBeReadIsNamedAndTheGameStarts) {
    ScratchHome home;
    ScratchHome::Set("HOME", home.path());
    ScratchHome::Set("XDG_CONFIG_HOME", std::nullopt);
    const std::string path = home.path() + "/.config/najcas/najcas.conf";
    fs::create_directories(path);  // a folder where the file would be
    std::vector<std::string> warnings;
    // The unreadable file costs the settings in it and nothing else: the run goes ahead and the
    // scale of 2 from the command line holds.
    const ParsedOptions p = ParseCommandLine({"--scale", "2"}, warnings);
    EXPECT_EQ(p.action, ParsedOptions::Action::kRun);
    EXPECT_EQ(p.options.scale, 2);
    EXPECT_EQ(warnings, std::vector<std::string>{path + ": cannot be read: Is a directory; the "
                                                        "defaults are used"});
    // A file in place of the folder, or no home at all: nothing to read, nothing to say.
    fs::remove_all(home.path() + "/.config");
    // Looking up a path below a regular file fails, which counts here as having no settings file.
    std::ofstream(home.path() + "/.config") << "not a folder\n";
    warnings.clear();
    EXPECT_EQ(ParseCommandLine({}, warnings).action, ParsedOptions::Action::kRun);
    ScratchHome::Set("HOME", std::nullopt);
    EXPECT_EQ(ParseCommandLine({}, warnings).action, ParsedOptions::Action::kRun);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

}  // namespace
}  // namespace naj
