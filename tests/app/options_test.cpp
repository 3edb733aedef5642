/*
 * Checks what ParseOptions makes of a command line, and which best time file BestTimeFileInUse
 * picks from parsed options. The parser tests each run a table of argument words through one loop.
 * Rows that should run build a whole expected Options, usually from the defaults through With, and
 * compare it through Fields, so a value set by mistake fails as surely as one left out. Refusals
 * are compared by their exact message, which also fixes which rule speaks first when a command
 * line breaks several. Words labels the failing row in each parser test.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace naj {
namespace {

using Action = ParsedOptions::Action;

// Ties the members into a tuple of references, so two Options compare member by member with ==. A
// member added to Options goes unchecked by these tests until it is listed here too. The
// references point into `o`, so a result must not outlive the Options it was made from; the
// callers compare within one expression.
auto Fields(const Options& o) {
    return std::tie(o.fullscreen, o.scale, o.mute, o.recordDemo, o.playDemo, o.headless, o.shotsDir,
                    o.shotAt, o.shotEvery, o.trace, o.audioOut, o.timedemo, o.recordFile, o.tickLog,
                    o.integerScaling, o.focusPause, o.volume, o.userRecord, o.daily, o.dailyDay,
                    o.board, o.boardOrigin, o.submitDemo, o.name, o.watchId);
}

// Builds an expected Options from the defaults plus the changes `set` makes. The parameter is a
// plain function pointer, so only lambdas without captures convert to it; the rows that start from
// a local Options use a lambda called on the spot instead.
Options With(void (*set)(Options&)) {
    Options o;
    set(o);
    return o;
}

// Joins the words into a label for failure messages, each in single quotes so that empty words and
// spaces inside a word stay visible: {"--scale", ""} becomes '--scale' ''.
std::string Words(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) {
        // The quotes make `text` non-empty after the first word even when that word is empty, so
        // this test puts a space before each later word and none in front.
        if (!text.empty()) text.push_back(' ');
        text.push_back('\'');
        text.append(a);
        text.push_back('\'');
    }
    return text;
}

// These command lines must be accepted. The first row, with no words at all, must give the plain
// defaults, which is also the base With starts from; that is why the other rows need to name only
// what their words change.
TEST(ParseOptions, ReadsEveryOption) {
    struct Case {
        std::vector<std::string> args;
        Options expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{"--fullscreen", "--scale", "3", "--mute"}, With([](Options& o) {
             o.fullscreen = true;
             // A scale is accepted from 1 to 16 with both ends included: the next two rows pass
             // the ends, and the refusal table holds 0 and 17 just outside them.
             o.scale = 3;
             o.mute = true;
         })},
        {{"--scale", "1"}, With([](Options& o) { o.scale = 1; })},
        {{"--scale", "16"}, With([](Options& o) { o.scale = 16; })},
        {{"--record", "session.txt", "--record-file", "best.cas", "--tick-log", "edges.txt"},
         With([](Options& o) {
             o.recordDemo = "session.txt";
             o.recordFile = "best.cas";
             o.tickLog = "edges.txt";
         })},
        {{"--play", "demo.txt", "--trace", "trace.jsonl"}, With([](Options& o) {
             o.playDemo = "demo.txt";
             o.trace = "trace.jsonl";
         })},
        {{"--play", "demo.txt", "--headless", "--shots", "shots", "--shot-at", "0,5,9",
          "--shot-every", "3", "--audio-out", "speaker.wav", "--timedemo"},
         With([](Options& o) {
             o.playDemo = "demo.txt";
             o.headless = true;
             o.shotsDir = "shots";
             // The value is split at its commas into separate ticks, so "0,5,9" gives three
             // entries. Tick 0 is a valid entry here, while --shot-every starts at 1, since an
             // interval of 0 is refused.
             o.shotAt = {0, 5, 9};
             o.shotEvery = 3;
             o.audioOut = "speaker.wav";
             o.timedemo = true;
         })},
        // The options come in any order, and the window ones pass with --headless.
        {{"--headless", "--shot-at", "7", "--shots", "here", "--play", "demo.txt", "--mute"},
         With([](Options& o) {
             o.mute = true;
             o.playDemo = "demo.txt";
             o.headless = true;
             o.shotsDir = "here";
             o.shotAt = {7};
         })},
        // The last of an option given twice holds; ticks listed twice are kept as given.
        {{"--trace", "one.jsonl", "--trace", "two.jsonl", "--scale", "2", "--scale", "4"},
         With([](Options& o) {
             o.scale = 4;
             // Only the final value may remain: "two.jsonl" replaces "one.jsonl", and 4 replaces
             // 2. The next row shows that --shot-at behaves differently.
             o.trace = "two.jsonl";
         })},
        {{"--play", "demo.txt", "--headless", "--shots", "shots", "--shot-at", "9,3", "--shot-at",
          "3"},
         With([](Options& o) {
             o.playDemo = "demo.txt";
             o.headless = true;
             o.shotsDir = "shots";
             // A repeated --shot-at adds to the list instead of replacing it: "9,3" and then "3"
             // give 9, 3, 3. The parser neither sorts nor removes duplicates, so code that reads
             // shotAt can't count on rising or distinct ticks.
             o.shotAt = {9, 3, 3};
         })},
        // A value is the next word as it stands, even one that looks like an option.
        {{"--trace", "--mute"}, With([](Options& o) { o.trace = "--mute"; })},
        // The window's further preferences; the last of a switch and its opposite holds.
        {{"--integer-scaling", "--no-focus-pause", "--volume", "55"}, With([](Options& o) {
             o.integerScaling = true;
             o.focusPause = false;
             // The volume runs from 0 to 100 with both ends included, as the next two rows show;
             // -1 and 101 are refused. Unlike a scale, 0 is a proper value here.
             o.volume = 55;
         })},
        {{"--volume", "0"}, With([](Options& o) { o.volume = 0; })},
        {{"--volume", "100"}, With([](Options& o) { o.volume = 100; })},
        {{"--no-focus-pause", "--focus-pause", "--mute", "--no-mute"}, {}},
        {{"--fullscreen", "--no-fullscreen", "--integer-scaling", "--no-integer-scaling"}, {}},
        {{"--user-record"}, With([](Options& o) { o.userRecord = true; })},
        // Today's run is a live session like any: recorded, traced, timed, with the window's
        // preferences and the player's record. Its day is the run's to take, not the reader's.
        {{"--daily"}, With([](Options& o) { o.daily = true; })},
        {{"--daily", "--record", "today.txt", "--trace", "t.jsonl", "--tick-log", "e.txt",
          "--user-record", "--fullscreen"},
         With([](Options& o) {
             // dailyDay is compared as well and stays at its default in this expectation, so a
             // parser that filled in the day by itself would fail this row.
             o.daily = true;
             o.recordDemo = "today.txt";
             o.trace = "t.jsonl";
             o.tickLog = "e.txt";
             o.userRecord = true;
             o.fullscreen = true;
         })},
        // --option=VALUE for every option with a value; the value runs to the end of the word.
        {{"--scale=3", "--volume=7"}, With([](Options& o) {
             o.scale = 3;
             o.volume = 7;
         })},
        {{"--record=s.txt", "--record-file=b.cas", "--tick-log=e.txt", "--trace=a=b"},
         With([](Options& o) {
             o.recordDemo = "s.txt";
             o.recordFile = "b.cas";
             o.tickLog = "e.txt";
             // The word is split at its first '=' only: "--trace=a=b" is the option --trace with
             // the value "a=b". Splitting at the last one would look for an option called
             // "--trace=a".
             o.trace = "a=b";
         })},
        {{"--play=d.txt", "--headless", "--shots=s", "--shot-at=0,5", "--shot-every=3",
          "--audio-out=w.wav"},
         With([](Options& o) {
             o.playDemo = "d.txt";
             o.headless = true;
             o.shotsDir = "s";
             o.shotAt = {0, 5};
             o.shotEvery = 3;
             o.audioOut = "w.wav";
         })},
        // The next word as a value stands as it is, '=' and all.
        {{"--trace", "--scale=3"}, With([](Options& o) { o.trace = "--scale=3"; })},
        // The world board: its address is read where it is used, so any word passes here.
        {{"--record", "s.txt", "--board", "http://board.example/"}, With([](Options& o) {
             o.recordDemo = "s.txt";
             // boardOrigin is left at its default here and Fields compares it, so that default has
             // to equal what the parser leaves there after --board.
             o.board = "http://board.example/";
         })},
        {{"--submit", "s.txt", "--name", "Ana Kos", "--board=http://b:8080"}, With([](Options& o) {
             o.submitDemo = "s.txt";
             o.name = "Ana Kos";
             o.board = "http://b:8080";
         })},
        {{"--submit=s.txt", "--name=--mute"}, With([](Options& o) {
             o.submitDemo = "s.txt";
             // With the '=' form too, a value that looks like an option remains a value: the
             // player's name becomes "--mute" and the sound setting is untouched.
             o.name = "--mute";
         })},
        // A board's run plays as a demo does: in the window, or headless with its outputs.
        {{"--watch", "17"}, With([](Options& o) { o.watchId = "17"; })},
        {{"--watch=0042", "--headless", "--trace", "t.jsonl", "--shots", "s", "--shot-every", "5"},
         With([](Options& o) {
             // The run's number is kept as text, so its leading zeros survive: "0042" must not
             // become "42". The parser still checks the form, and the refusal table turns down
             // signs, letters and an empty word.
             o.watchId = "0042";
             // --watch satisfies the rule that --headless needs something to play, although the
             // refusal's wording mentions only --play. --timedemo is stricter and is refused with
             // --watch.
             o.headless = true;
             o.trace = "t.jsonl";
             o.shotsDir = "s";
             o.shotEvery = 5;
         })},
        {{"--watch", "3", "--record-file", "b.cas"}, With([](Options& o) {
             o.watchId = "3";
             o.recordFile = "b.cas";
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Words(c.args));
        const ParsedOptions p = ParseOptions(c.args);
        // ASSERT rather than EXPECT, because the options of a refused command line are not worth
        // comparing. It leaves the whole test, so the rows after the first refusal are not tried;
        // the streamed message tells why the parser refused.
        ASSERT_EQ(p.action, Action::kRun) << p.message;
        EXPECT_EQ(p.status, 0);
        // Compared as one bool, so a failure does not say which member differs; the words in the
        // trace above identify the row.
        EXPECT_TRUE(Fields(p.options) == Fields(c.expected));
    }
}

// Words are read from left to right, and the first --help or --version ends the reading. A bad
// word therefore counts only when it comes earlier: "--version --scale 0" answers with the
// version, "--scale 0 --version" is refused.
TEST(ParseOptions, HelpAndVersionAnswerAtOnce) {
    struct Case {
        std::vector<std::string> args;
        Action action;
    };
    const Case cases[] = {
        {{"--help"}, Action::kHelp},
        {{"-h"}, Action::kHelp},
        {{"--version"}, Action::kVersion},
        // Whatever follows is not read, and the rules between options are not checked.
        {{"--help", "--bogus"}, Action::kHelp},
        {{"--version", "--scale", "0"}, Action::kVersion},
        {{"--headless", "--help"}, Action::kHelp},
        {{"--shots", "s", "--version"}, Action::kVersion},
        // What comes before is.
        {{"--bogus", "--help"}, Action::kRefuse},
        {{"--scale", "0", "--version"}, Action::kRefuse},
        // A value named --help is a value.
        {{"--trace", "--help"}, Action::kRun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Words(c.args));
        const ParsedOptions p = ParseOptions(c.args);
        EXPECT_EQ(p.action, c.action) << p.message;
        // Status 2 belongs to refusals alone; help, version and a normal run all give 0.
        EXPECT_EQ(p.status, c.action == Action::kRefuse ? 2 : 0);
    }
}

// Three kinds of bad value have messages of their own: a value missing at the end of the line, an
// empty file name, and a malformed or too large number. A switch that takes no value is unknown
// when written with '=', and the message quotes the whole word, as in '--mute=yes'. Where several
// rules between options are broken, the row fixes which one is reported: --daily with --headless
// and --record names the missing --play, not --record.
TEST(ParseOptions, RefusalsSayWhyWithStatus2) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string h = "--headless";
    // A vector rather than an array, because the loop below appends the --submit rows. Among the
    // numbers, 4294967298 is 2^32 + 2 and must be reported as over 16, so the limit has to be
    // checked before any narrowing. 99999999999999999999 does not fit in 64 bits and is reported
    // as not a number. The 19-digit --watch number would fit in 64 bits and is refused all the
    // same.
    std::vector<Case> cases = {
        // Unknown words.
        {{"--bogus"}, "unknown option '--bogus' (see --help)"},
        {{"-x"}, "unknown option '-x' (see --help)"},
        {{"demo.txt"}, "unknown option 'demo.txt' (see --help)"},
        {{"--play", "d", h, "--fast"}, "unknown option '--fast' (see --help)"},
        {{"--bogus=t"}, "unknown option '--bogus=t' (see --help)"},
        {{"--mute=yes"}, "unknown option '--mute=yes' (see --help)"},
        {{"--headless=1"}, "unknown option '--headless=1' (see --help)"},
        {{"--daily=2026-12-31"}, "unknown option '--daily=2026-12-31' (see --help)"},
        {{"-scale=3"}, "unknown option '-scale=3' (see --help)"},
        {{"--=3"}, "unknown option '--=3' (see --help)"},
        // A value missing at the end.
        {{"--scale"}, "--scale needs a value"},
        {{"--record"}, "--record needs a value"},
        {{"--play"}, "--play needs a value"},
        {{"--shots"}, "--shots needs a value"},
        {{"--shot-at"}, "--shot-at needs a value"},
        {{"--shot-every"}, "--shot-every needs a value"},
        {{"--trace"}, "--trace needs a value"},
        {{"--audio-out"}, "--audio-out needs a value"},
        {{"--record-file"}, "--record-file needs a value"},
        {{"--tick-log"}, "--tick-log needs a value"},
        {{"--volume"}, "--volume needs a value"},
        // A file named by nothing.
        {{"--record-file", ""}, "--record-file needs a file name, not an empty one"},
        {{"--trace="}, "--trace needs a file name, not an empty one"},
        {{"--audio-out", ""}, "--audio-out needs a file name, not an empty one"},
        {{"--tick-log="}, "--tick-log needs a file name, not an empty one"},
        {{"--shots="}, "--shots needs a file name, not an empty one"},
        {{"--play", ""}, "--play needs a file name, not an empty one"},
        {{"--record="}, "--record needs a file name, not an empty one"},
        // Bad numbers.
        {{"--scale", "0"}, "--scale: not a number of 1 or more: '0'"},
        {{"--scale", "-2"}, "--scale: not a number of 1 or more: '-2'"},
        {{"--scale", "two"}, "--scale: not a number of 1 or more: 'two'"},
        {{"--scale", "3x"}, "--scale: not a number of 1 or more: '3x'"},
        {{"--scale", ""}, "--scale: not a number of 1 or more: ''"},
        {{"--scale", "17"}, "--scale: at most 16"},
        {{"--scale", "4294967298"}, "--scale: at most 16"},  // 2 once cut to 32 bits
        {{"--scale="}, "--scale: not a number of 1 or more: ''"},
        {{"--scale=17"}, "--scale: at most 16"},
        {{"--scale= 3"}, "--scale: not a number of 1 or more: ' 3'"},
        {{"--volume", "101"}, "--volume: at most 100"},
        {{"--volume=-1"}, "--volume: not a number of 0 or more: '-1'"},
        {{"--volume", "loud"}, "--volume: not a number of 0 or more: 'loud'"},
        {{"--play", "d", h, "--shots", "s", "--shot-every", "0"},
         "--shot-every: not a number of 1 or more: '0'"},
        {{"--play", "d", h, "--shots", "s", "--shot-at", "-5"},
         "--shot-at: not a number of 0 or more: '-5'"},
        {{"--play", "d", h, "--shots", "s", "--shot-at", "5,,9"},
         "--shot-at: not a number of 0 or more: ''"},
        {{"--play", "d", h, "--shots", "s", "--shot-at", "5,"},
         "--shot-at: not a number of 0 or more: ''"},
        {{"--play", "d", h, "--shots", "s", "--shot-at", ",5"},
         "--shot-at: not a number of 0 or more: ''"},
        {{"--play", "d", h, "--shots", "s", "--shot-at", "5 "},
         "--shot-at: not a number of 0 or more: '5 '"},
        {{"--play", "d", h, "--shots", "s", "--shot-at", "99999999999999999999"},
         "--shot-at: not a number of 0 or more: '99999999999999999999'"},
        // Options that need another.
        {{h}, "--headless needs --play FILE"},
        {{h, "--shots", "s"}, "--headless needs --play FILE"},
        {{"--play", "d", "--shots", "s"}, "--shots, --shot-at and --shot-every need --headless"},
        {{"--shot-at", "5"}, "--shots, --shot-at and --shot-every need --headless"},
        {{"--shot-every", "5"}, "--shots, --shot-at and --shot-every need --headless"},
        {{"--play", "d", "--audio-out", "a.wav"}, "--audio-out needs --headless"},
        {{"--play", "d", "--timedemo"}, "--timedemo needs --headless --play FILE"},
        {{"--play", "d", h, "--shot-at", "5"}, "--shot-at and --shot-every need --shots DIR"},
        {{"--play", "d", h, "--shot-every", "5"}, "--shot-at and --shot-every need --shots DIR"},
        {{"--play", "d", h, "--record", "r.txt"},
         "--record records a live session; it cannot be used with --headless"},
        {{"--play", "d", h, "--tick-log", "t.txt"},
         "--tick-log logs the window's real clock; it cannot be used with --headless"},
        // Today's run is played live from the day's start; a demo brings a start of its own.
        // Without --play, --headless refuses it as it refuses every live session.
        {{"--daily", "--play", "d"},
         "--daily plays today's run live; a demo brings its own start: give --daily or --play"},
        {{"--play=d", "--headless", "--daily"},
         "--daily plays today's run live; a demo brings its own start: give --daily or --play"},
        {{"--daily", h}, "--headless needs --play FILE"},
        {{"--daily", h, "--record", "r.txt"}, "--headless needs --play FILE"},
        {{"--user-record", "--record-file", "b.cas"},
         "--user-record and --record-file both choose the record; give one"},
        {{"--record-file=b.cas", "--user-record"},
         "--user-record and --record-file both choose the record; give one"},
        // The world board.
        {{"--board"}, "--board needs a value"},
        {{"--board="}, "--board needs a board's address, not an empty one"},
        {{"--submit"}, "--submit needs a value"},
        {{"--submit", ""}, "--submit needs a file name, not an empty one"},
        {{"--name"}, "--name needs a value"},
        {{"--submit", "s", "--name", ""}, "--name needs a name, not an empty one"},
        {{"--submit", "s"}, "--submit needs --name NAME: the name to put it under"},
        {{"--name", "Ana"}, "--name names the player of --submit FILE"},
        {{"--record", "r", "--name", "Ana"}, "--name names the player of --submit FILE"},
        {{"--watch"}, "--watch needs a value"},
        {{"--watch", ""}, "--watch: not the number of a board's run: ''"},
        {{"--watch", "-1"}, "--watch: not the number of a board's run: '-1'"},
        {{"--watch", "1e3"}, "--watch: not the number of a board's run: '1e3'"},
        {{"--watch", "../runs"}, "--watch: not the number of a board's run: '../runs'"},
        {{"--watch", "1234567890123456789"},
         "--watch: not the number of a board's run: '1234567890123456789'"},
        {{"--watch", "1", "--play", "d"},
         "--watch plays a board's run; give --watch, --play or --daily"},
        {{"--daily", "--watch", "1"},
         "--watch plays a board's run; give --watch, --play or --daily"},
        {{"--watch", "1", "--timedemo"}, "--timedemo needs --headless --play FILE"},
        {{"--watch", "1", h, "--record", "r.txt"},
         "--record records a live session; it cannot be used with --headless"},
        // A bad word is refused before the rules between options are checked.
        {{h, "--bogus"}, "unknown option '--bogus' (see --help)"},
    };
    // Sending a session plays nothing, so it takes nothing of a run.
    for (const std::vector<std::string>& with :
         std::vector<std::vector<std::string>>{{"--play", "d"},
                                               {"--record", "r"},
                                               {"--daily"},
                                               {"--watch", "1"},
                                               {h},
                                               {"--trace", "t"},
                                               {"--shots", "s"},
                                               {"--audio-out", "a.wav"},
                                               {"--timedemo"},
                                               {"--tick-log", "t"}}) {
        // --submit and --name together are a complete, valid command line, so the words appended
        // next are the sole cause of the refusal.
        std::vector<std::string> args = {"--submit", "s.txt", "--name", "Ana"};
        args.insert(args.end(), with.begin(), with.end());
        // Several of these additions break another rule as well: --headless alone lacks --play,
        // and --shots lacks --headless. Expecting the same message for all of them means the
        // --submit rule has to be checked before those.
        cases.push_back({args,
                         "--submit sends a recorded session and plays nothing; give it with "
                         "--name and --board only"});
    }
    // EXPECT throughout, since no check depends on the one before: a row with the wrong action
    // still shows its message, and the remaining rows still run.
    for (const Case& c : cases) {
        SCOPED_TRACE(Words(c.args));
        const ParsedOptions p = ParseOptions(c.args);
        EXPECT_EQ(p.action, Action::kRefuse);
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.message, c.message);
    }
}

// The second argument of ParseOptions is the base that the words are applied to. Whatever the
// command line leaves out must come through unchanged, and whatever it names must replace the
// setting.
TEST(ParseOptions, TheCommandLineWinsOverTheSettings) {
    // The switches are all set opposite to their defaults, so a row can tell a setting that was
    // kept from one that was lost, and an opposite such as --no-mute has something to undo.
    const Options settings = With([](Options& o) {
        o.fullscreen = true;
        o.scale = 3;
        o.mute = true;
        o.integerScaling = true;
        o.focusPause = false;
        o.volume = 40;
        o.board = "http://settings/";
        o.boardOrigin = "najcas.conf's board";
    });
    struct Case {
        std::vector<std::string> args;
        Options expected;
    };
    const Case cases[] = {
        {{}, settings},
        {{"--no-fullscreen", "--scale=2", "--no-mute", "--no-integer-scaling", "--focus-pause",
          "--volume", "70"},
         With([](Options& o) {
             // This expectation starts from the defaults, not from `settings`: the four --no- and
             // --focus-pause words bring their switches back to the default values, so only the
             // new numbers and the untouched board need naming.
             o.scale = 2;
             o.volume = 70;
             o.board = "http://settings/";
             o.boardOrigin = "najcas.conf's board";
         })},
        {{"--trace", "t"},
         [&] {
             // Starts from a copy of `settings` to show that an option unrelated to them changes
             // its own member and nothing else. With can't do this, as the lambda captures a
             // local.
             Options o = settings;
             o.trace = "t";
             return o;
         }()},
        // The command line's board is the one asked, and reports name it as --board.
        {{"--board", "http://here/"},
         [&] {
             Options o = settings;
             o.board = "http://here/";
             // Address and origin have to change together; keeping the old origin would make a
             // report blame the settings for an address given on the command line.
             o.boardOrigin = "--board";
             return o;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Words(c.args));
        const ParsedOptions p = ParseOptions(c.args, settings);
        ASSERT_EQ(p.action, Action::kRun) << p.message;
        EXPECT_TRUE(Fields(p.options) == Fields(c.expected));
    }
}

// A named record file is used in every case, replay or not. Without one, a live session uses
// NAJ.CAS and a replay gets no file at all, so playing a demo doesn't touch the player's own best
// time.
TEST(BestTimeFileInUse, TheNamedFileElseNajCasButNotForAReplay) {
    struct Case {
        Options options;
        std::optional<std::string> inUse;
    };
    const Case cases[] = {
        {{}, "NAJ.CAS"},
        {With([](Options& o) { o.recordFile = "best.cas"; }), "best.cas"},
        {With([](Options& o) { o.playDemo = "d"; }), std::nullopt},
        {With([](Options& o) {
             o.playDemo = "d";
             o.recordFile = "best.cas";
         }),
         "best.cas"},
        {With([](Options& o) {
             o.playDemo = "d";
             o.headless = true;
             o.recordFile = "NAJ.CAS";
         }),
         "NAJ.CAS"},
    };
    for (const Case& c : cases) {
        // These rows start from Options rather than words, so the expected file serves as the
        // label, with "(scratch)" standing for no file.
        EXPECT_EQ(BestTimeFileInUse(c.options), c.inUse) << c.inUse.value_or("(scratch)");
    }
}

}  // namespace
}  // namespace naj
