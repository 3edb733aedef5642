/*
 * Checks the text form of a demo in both directions: what a parser accepts and the exact reports
 * it gives when it refuses, and what a formatter writes. Most tests build a small text, parse it
 * and compare the fields of the resulting Demo, or catch DemoError and check that its message
 * starts with the source name and, for a bad line, the line number. The file tests send the same
 * texts through the disk with LoadDemo. The formatting tests close the circle: a Demo built by
 * hand is written by FormatDemo, parsed again and compared, so a change to the syntax has to be
 * made on both sides at once.
 */
#include "replay/demo_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/files.h"

namespace naj {
namespace {

// A key without a character of its own is two bytes, a NUL and then a scan code. The length is
// given because a plain C string would end at the NUL and leave the constant empty.
const std::string kRight("\0M", 2);
const std::string kLeft("\0K", 2);
constexpr int64_t kSecond = 1000000000;

// The input mixes blank lines, whole-line and trailing comments, a leading tab and doubled spaces,
// none of which may change a value.
TEST(ParseDemo, ReadsEveryItem) {
    const Demo demo = ParseDemo(
        "# recorded on a quiet afternoon\n"
        "\n"
        "najcas-demo 1   # the format\n"
        "start 10:00:00.25\n"
        "record 0100A5ff\n"
        "key 0 right\n"
        "\tkey 0   left  \n"
        "key 37 esc # leaves\n"
        "# missed tick 38\n"
        "key 40 scan:59\n"
        "key 41 byte:200\n"
        "key 41 a\n"
        "end 2000\n"
        "# nothing after the end but comments\n",
        "good.demo");
    EXPECT_EQ(demo.startNanosSinceMidnight, 36000 * kSecond + 250000000);
    // The optional must be known to hold a value before the next check dereferences it.
    ASSERT_TRUE(demo.record.has_value());
    EXPECT_EQ(*demo.record, std::string("\x01\x00\xA5\xFF", 4));
    ASSERT_EQ(demo.keys.size(), 6u);
    const DemoKey expected[] = {
        {0, kRight, 6},   {0, kLeft, 7},
        {37, "\x1B", 8},  {40, std::string("\0;", 2), 10},  // f1 is scan code 59
        {41, "\xC8", 11}, {41, "a", 12}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(demo.keys[i].tick, expected[i].tick);
        EXPECT_EQ(demo.keys[i].code, expected[i].code);
        EXPECT_EQ(demo.keys[i].line, expected[i].line);
    }
    EXPECT_EQ(demo.endTick, 2000);
}

// An item left out has to stay distinguishable from one that was given: no end is an empty
// optional, not tick 0, while a start left out is simply midnight.
TEST(ParseDemo, OnlyTheHeaderIsNeeded) {
    const Demo demo = ParseDemo("najcas-demo 1\n", "short.demo");
    EXPECT_EQ(demo.startNanosSinceMidnight, 0);
    EXPECT_FALSE(demo.record.has_value());
    EXPECT_TRUE(demo.keys.empty());
    EXPECT_FALSE(demo.endTick.has_value());
}

// A start is either a time of day or a bare tick count. Digits after the point are a decimal
// fraction, so .5 is 500000000 ns and .05 is 50000000 ns. Counts round up: tick 1 falls at
// 54925493.22 ns and gives 54925494. 1573039 is the largest count taken; 1573040 is refused,
// although the formula would put its edge about 2 ms before midnight, so the bound is on the count
// and not on the nanoseconds.
TEST(ParseDemo, StartTimes) {
    struct Case {
        const char* start;
        int64_t nanos;
    };
    // A tick count is the instant of that edge after midnight: k x 65536 / 1193180 s, to the
    // nanosecond at or after it.
    const Case cases[] = {
        {"00:00:00", 0},
        {"23:59:59", 86399 * kSecond},
        {"9:05:07", (9 * 3600 + 5 * 60 + 7) * kSecond},
        {"12:00:00.5", 43200 * kSecond + 500000000},
        {"12:00:00.05", 43200 * kSecond + 50000000},
        {"12:00:00.123456789", 43200 * kSecond + 123456789},
        {"0", 0},
        {"1", 54925494},
        {"18", 988658878},
        {"1573039", 86399942928980},
    };
    for (const Case& c : cases) {
        const Demo demo =
            ParseDemo(std::string("najcas-demo 1\nstart ") + c.start + "\n", "start.demo");
        EXPECT_EQ(demo.startNanosSinceMidnight, c.nanos) << c.start;
    }
}

// Three different states: "none" gives no record at all, "empty" a record of no bytes, and eight
// zeros a record of four NUL bytes. Comparing the optional with a string also fails when it holds
// nothing, so the second check can't be met by a missing record.
TEST(ParseDemo, RecordNoneEmptyOrBytes) {
    EXPECT_FALSE(ParseDemo("najcas-demo 1\nrecord none\n", "r").record.has_value());
    EXPECT_EQ(ParseDemo("najcas-demo 1\nrecord empty\n", "r").record, std::string());
    EXPECT_EQ(ParseDemo("najcas-demo 1\nrecord 00000000\n", "r").record, std::string(4, '\0'));
}

// The carriage return has to go before the words are read; left in place it would become part of
// the key name or of the end tick.
TEST(ParseDemo, WindowsLineEndsAreLines) {
    const Demo demo = ParseDemo("najcas-demo 1\r\nkey 3 esc\r\nend 5\r\n", "crlf.demo");
    ASSERT_EQ(demo.keys.size(), 1u);
    EXPECT_EQ(demo.keys[0].code, "\x1B");
    EXPECT_EQ(demo.endTick, 5);
}

// The line is the one the report must name, counted from 1; the problem is only a part of the
// message, so the rest of its wording may change.
struct BadCase {
    const char* text;
    int line;
    const char* problem;
};

TEST(ParseDemo, MalformedLinesNameTheLineAndTheProblem) {
    const BadCase cases[] = {
        {"", 1, "missing header"},
        {"# only a comment\n\n", 1, "missing header"},
        {"hello\n", 1, "bad header"},
        {"najcas-demo\n", 1, "bad header"},
        {"najcas-demo 1 2\n", 1, "bad header"},
        {"\nnajcas-demo 2\n", 2, "unsupported demo version \"2\""},
        {"start 0\n", 1, "bad header"},
        {"najcas-demo 1\nfoo 1\n", 2, "unknown item \"foo\""},
        {"najcas-demo 1\nKey 1 esc\n", 2, "unknown item \"Key\""},
        {"najcas-demo 1\nstart\n", 2, "start: missing argument"},
        {"najcas-demo 1\nstart 10:00:00 x\n", 2, "start: extra argument \"x\""},
        {"najcas-demo 1\nstart 24:00:00\n", 2, "hour 24"},
        {"najcas-demo 1\nstart 10:60:00\n", 2, "minute 60"},
        {"najcas-demo 1\nstart 10:00:60\n", 2, "second 60"},
        {"najcas-demo 1\nstart 10:00\n", 2, "bad time \"10:00\""},
        {"najcas-demo 1\nstart 10:0:00\n", 2, "bad time"},
        {"najcas-demo 1\nstart 10:00:00.\n", 2, "bad time"},
        {"najcas-demo 1\nstart 10:00:00.1234567891\n", 2, "bad time"},
        {"najcas-demo 1\nstart -5\n", 2, "bad time"},
        {"najcas-demo 1\nstart 1573040\n", 2, "not within a day"},
        {"najcas-demo 1\nstart 1:00:00\n\nstart 2:00:00\n", 4, "duplicate start (first on line 2)"},
        {"najcas-demo 1\nkey 1 esc\nstart 10:00:00\n", 3, "start after the first key"},
        {"najcas-demo 1\nrecord\n", 2, "record: missing argument"},
        {"najcas-demo 1\nrecord 123\n", 2, "odd number of hex digits"},
        {"najcas-demo 1\nrecord 0g\n", 2, "bad hex digit \"g\""},
        {"najcas-demo 1\nrecord none\nrecord 00\n", 3, "duplicate record (first on line 2)"},
        {"najcas-demo 1\nkey x esc\n", 2, "key: bad tick \"x\""},
        {"najcas-demo 1\nkey -1 esc\n", 2, "key: bad tick \"-1\""},
        {"najcas-demo 1\nkey 1.5 esc\n", 2, "key: bad tick \"1.5\""},
        {"najcas-demo 1\nkey 99999999999999999999 esc\n", 2, "key: bad tick"},
        {"najcas-demo 1\nkey 5 nokey\n", 2, "key: unknown key name \"nokey\""},
        {"najcas-demo 1\nkey 5 byte:256\n", 2, "key: unknown key name \"byte:256\""},
        {"najcas-demo 1\nkey 5\n", 2, "key: missing argument"},
        {"najcas-demo 1\nkey 5 #\n", 2, "key: missing argument"},
        {"najcas-demo 1\nkey 5 esc esc\n", 2, "key: extra argument \"esc\""},
        {"najcas-demo 1\nkey 5 esc\nkey 4 esc\n", 3, "tick 4 goes back before tick 5"},
        {"najcas-demo 1\nkey 5 esc\nend 4\n", 3, "end: tick 4 goes back before tick 5"},
        {"najcas-demo 1\nend\n", 2, "end: missing argument"},
        {"najcas-demo 1\nend x\n", 2, "end: bad tick \"x\""},
        {"najcas-demo 1\nend 5\nkey 6 esc\n", 3, "item after end (end on line 2)"},
        {"najcas-demo 1\nend 5\nend 5\n", 3, "item after end"},
        {"najcas-demo 1\nend 5\nrecord none\n", 3, "item after end"},
        {"najcas-demo 1\nlate 5\n", 2, "late: missing argument"},
        {"najcas-demo 1\nwait 5 9 1\n", 2, "wait: extra argument \"1\""},
        {"najcas-demo 1\nlate 5 0\n", 2, "late: bad clock reading \"0\""},
        {"najcas-demo 1\nlate 5 x\n", 2, "late: bad clock reading \"x\""},
        {"najcas-demo 1\nkey 6 esc\nlate 5 90\n", 3, "late: tick 5 goes back before tick 6"},
        {"najcas-demo 1\nlate 6 90\nkey 5 esc\n", 3, "key: tick 5 goes back before tick 6"},
        {"najcas-demo 1\nlate 5 90\nlate 6 80\n", 3, "clock reading 80 is not after reading 90"},
        {"najcas-demo 1\nlate 5 90\nlate 6 90\n", 3, "clock reading 90 is not after reading 90"},
        {"najcas-demo 1\nwait 5 90\nlate 6 90\n", 3, "clock reading 90 is not after reading 90"},
        // Past 366 days of play, for every line that names a tick, and past the last reading.
        {"najcas-demo 1\nkey 575732641 esc\n", 2,
         "key: tick 575732641 is past the last tick a demo may name (575732640, 366 days"},
        {"najcas-demo 1\nlate 575732641 9\n", 2, "late: tick 575732641 is past the last tick"},
        {"najcas-demo 1\nwait 9000000000000 9\n", 2, "wait: tick 9000000000000 is past"},
        {"najcas-demo 1\nbreak 575732641\n", 2, "break: tick 575732641 is past"},
        {"najcas-demo 1\nend 999999999999999999\n", 2, "end: tick 999999999999999999 is past"},
        {"najcas-demo 1\nlate 5 3162240000000001\n", 2,
         "late: clock reading 3162240000000001 is past the last reading a demo may name "
         "(3162240000000000"},
        {"najcas-demo 1\nwait 5 9223372036854775807\n", 2, "wait: clock reading 922337203685477"},
    };
    // An accepted text reaches ADD_FAILURE, and the loop goes on to the next case either way. An
    // exception of another type isn't caught here and fails the whole test.
    for (const BadCase& c : cases) {
        try {
            ParseDemo(c.text, "bad.demo");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const DemoError& e) {
            const std::string message = e.what();
            const std::string where = "bad.demo:" + std::to_string(c.line) + ": ";
            // rfind with position 0 can match only at the very start, so this is a test for a
            // prefix.
            EXPECT_EQ(message.rfind(where, 0), 0u) << message << "\nfor: " << c.text;
            EXPECT_NE(message.find(c.problem), std::string::npos) << message << "\nfor: " << c.text;
        }
    }
}

// Both limits are themselves allowed, and the clock line and the end may share the key's tick.
TEST(ParseDemo, TheLastTickAndReadingADemoMayNameAreTakenAndTheClockCountsThatFar) {
    const Demo demo = ParseDemo(
        "najcas-demo 1\nstart 1573039\nkey 575732640 esc\n"
        "late 575732640 3162240000000000\nend 575732640\n",
        "long.demo");
    EXPECT_EQ(demo.keys.at(0).tick, kLastDemoTick);
    EXPECT_EQ(demo.clock.at(0).call, kLastDemoReading);
    // The edge after the last one a demo may name, from the latest start of a day, still comes
    // 366 days after the start: nothing on the way overflows.
    const TickClock clock(demo.startNanosSinceMidnight);
    // The start is edge 1573039 of its day, so this is edge 577305680 counted from midnight.
    // Multiplying that by 65536 and by 1000000000 before dividing would give about 3.8e22, far
    // beyond the 9.2e18 an int64_t holds.
    const int64_t lastEdge = clock.EdgeTime(*demo.endTick + 1);
    // The tolerance is needed because 1573040 ticks are about 2 ms shorter than a day: over 366
    // days that adds up to 0.79 s, and the one extra tick gives back 0.05 s.
    EXPECT_NEAR(static_cast<double>(lastEdge), 366.0 * 86400 * kSecond, 2.0 * kSecond);
    EXPECT_GT(lastEdge, clock.EdgeTime(*demo.endTick));
}

// A word quoted in a report: whole up to 80 bytes, cut after them, its control bytes (NUL among
// them) written out so that the report is one line and nothing after a NUL is lost.
TEST(ParseDemo, AReportQuotesAtMostTheFirst80BytesOfAWordAndEveryByteOfThem) {
    const std::string eighty(80, 'k');
    struct Case {
        const char* name;
        std::string word;
        std::string quoted;
    };
    // The size in brackets is that of the whole word in bytes, not of the part shown. In the last
    // case the character takes bytes 80 and 81, so a cut after 80 would split it; 79 are quoted
    // instead. A backslash is doubled so that a written-out byte can't be confused with the same
    // characters typed in the word.
    const Case cases[] = {
        {"80 bytes, whole", eighty, "\"" + eighty + "\""},
        {"81 bytes, cut", eighty + "z", "\"" + eighty + "\"... (81 bytes)"},
        {"a megabyte, cut", std::string(1 << 20, 'k'), "\"" + eighty + "\"... (1048576 bytes)"},
        {"a NUL and what follows it", std::string("ab\0cd", 5), "\"ab\\x00cd\""},
        {"control bytes and a backslash", "\x01\x1b\x7f\\", "\"\\x01\\x1b\\x7f\\\\\""},
        // A two-byte character across the 80th byte is left out whole.
        {"a character at the cut", std::string(79, 'k') + "\xc3\xa9",
         "\"" + std::string(79, 'k') + "\"... (81 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseDemo("najcas-demo 1\nkey 5 " + c.word + "\n", "q.demo");
            ADD_FAILURE() << "accepted";
        } catch (const DemoError& e) {
            const std::string message = e.what();
            // The whole message is compared, so text added after the quoted word would fail too.
            EXPECT_EQ(message, "q.demo:2: key: unknown key name " + c.quoted);
        }
    }
}

class DemoFileTest : public ::testing::Test {
  protected:
    // Must stay declared before dir_, which is initialised from it; members are initialised in the
    // order of their declaration.
    testing::ScratchDir scratch_{"najcas-demo"};
    const std::string dir_ = scratch_.path();
};

TEST_F(DemoFileTest, LoadsAFileAndNamesItInErrors) {
    const std::string path = dir_ + "/play.demo";
    // The stream is a temporary that is destroyed at the end of this statement, so the text is
    // flushed and the file closed before LoadDemo opens it.
    std::ofstream(path) << "najcas-demo 1\nkey 3 right\nkey 2 left\n";
    try {
        LoadDemo(path);
        ADD_FAILURE() << "accepted";
    } catch (const DemoError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(path + ":3: ", 0), 0u) << e.what();
    }
    std::ofstream(path) << "najcas-demo 1\nkey 3 right\n";
    const Demo demo = LoadDemo(path);
    ASSERT_EQ(demo.keys.size(), 1u);
    EXPECT_EQ(demo.keys[0].code, kRight);
}

TEST_F(DemoFileTest, UnreadableFileSaysWhy) {
    struct Case {
        std::string path;
        std::string report;
    };
    // The system's own reason ends the first two reports. The endless device has no length to
    // give, so its report names only the limit, unlike that of a regular file that is too long.
    const Case cases[] = {
        {dir_ + "/missing.demo", dir_ + "/missing.demo: cannot read: No such file or directory"},
        {dir_, dir_ + ": cannot read: Is a directory"},
        // A stream without end is read no further than a demo may be long.
        {"/dev/zero", "/dev/zero: more than a demo may hold (16777216 bytes, 16 MiB)"},
    };
    for (const Case& c : cases) {
        try {
            LoadDemo(c.path);
            ADD_FAILURE() << "read " << c.path;
        } catch (const DemoError& e) {
            EXPECT_EQ(e.what(), c.report);
        }
    }
}

TEST_F(DemoFileTest, AFileLongerThanADemoMayBeIsRefusedWithItsSize) {
    const std::string path = dir_ + "/long.demo";
    // Exactly as long as a demo may be: one comment line after the header.
    std::string text = "najcas-demo 1\nend 5\n#";
    // Pads the last comment to exactly kMaxDemoBytes, with no line end after it. A comment is
    // allowed after the end item, so the length is the only thing under test.
    text.resize(kMaxDemoBytes, '#');
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(LoadDemo(path).endTick, 5);
    EXPECT_EQ(ParseDemo(text, "long.demo").endTick, 5);
    // A byte more; the file is refused by its size, the text by its length.
    std::ofstream(path, std::ios::binary | std::ios::app) << "#";
    // Keeps the text equal to the file, which has just grown by the same byte, so both must report
    // 16777217 bytes.
    text += '#';
    const std::string report =
        ": 16777217 bytes, more than a demo may hold (16777216 bytes, 16 MiB)";
    try {
        LoadDemo(path);
        ADD_FAILURE() << "read";
    } catch (const DemoError& e) {
        EXPECT_EQ(e.what(), path + report);
    }
    try {
        ParseDemo(text, "long.demo");
        ADD_FAILURE() << "parsed";
    } catch (const DemoError& e) {
        EXPECT_EQ(e.what(), "long.demo" + report);
    }
}

// Compares what a demo means. The line of each key is left out on purpose: demos built by hand
// carry 0 there, while parsed ones carry their place in the written text.
void ExpectSameDemo(const Demo& got, const Demo& want) {
    EXPECT_EQ(got.startNanosSinceMidnight, want.startNanosSinceMidnight);
    EXPECT_EQ(got.record, want.record);
    EXPECT_EQ(got.endTick, want.endTick);
    EXPECT_EQ(got.breakTick, want.breakTick);
    EXPECT_EQ(got.clock, want.clock);
    // Stops here if the counts differ, since the loop indexes both lists by the size of the first.
    ASSERT_EQ(got.keys.size(), want.keys.size());
    for (size_t i = 0; i < got.keys.size(); ++i) {
        EXPECT_EQ(got.keys[i].tick, want.keys[i].tick) << i;
        EXPECT_EQ(got.keys[i].code, want.keys[i].code) << i;
    }
}

TEST(FormatDemo, ReadsBackAsTheSameDemo) {
    Demo everyKey;
    // For each byte value, one key of that byte alone and one of NUL followed by it, 512 keys in
    // all. They cover control bytes, the space, '#' and the NUL itself, which must each be written
    // as a name the parser reads back, and a one-byte NUL must not turn into the two-byte form.
    for (int n = 0; n < 256; ++n) {
        everyKey.keys.push_back({n, std::string(1, static_cast<char>(n)), 0});
        everyKey.keys.push_back({n, std::string{'\0', static_cast<char>(n)}, 0});
    }
    everyKey.endTick = 300;
    std::string allBytes;
    for (int n = 0; n < 256; ++n) allBytes += static_cast<char>(n);

    // Each is given as start, record, keys, end tick, break tick and clock moments. In the last
    // one a late call and the wait after it both have reading 400: a wait may repeat the reading
    // of the late call before it, whereas a late line must always go beyond the reading before.
    const Demo demos[] = {
        Demo{},
        Demo{36000 * kSecond,
             std::string(4, '\0'),
             {{37, kRight, 0}, {52, "\x1B", 0}},
             2000,
             {},
             {}},
        Demo{988658878, std::nullopt, {}, 0, {}, {}},              // a tick edge
        Demo{988658877, std::string(), {}, std::nullopt, {}, {}},  // a nanosecond before it
        Demo{86399 * kSecond + 999999999, allBytes, {}, 7, {}, {}},
        Demo{43200 * kSecond + 50000000, std::nullopt, {{0, "#", 0}, {0, " ", 0}}, 0, {}, {}},
        everyKey,
        Demo{0, std::nullopt, {{3, "a", 0}, {9, "b", 0}}, 20, 5, {}},  // a break between keys
        Demo{0, std::nullopt, {{3, "a", 0}}, 20, 3, {}},               // at a key's tick, after it
        Demo{0, std::nullopt, {}, std::nullopt, 0, {}},                // alone
        // The clock's own moments among the keys, a call that was late and then waited, and a
        // moment after the last key.
        Demo{0,
             std::nullopt,
             {{3, "a", 0}, {9, "b", 0}},
             40,
             5,
             {{DemoClock::Kind::Late, 2, 17, 0},
              {DemoClock::Kind::Late, 9, 400, 0},
              {DemoClock::Kind::Wait, 11, 400, 0},
              {DemoClock::Kind::Wait, 30, 950, 0}}},
    };
    for (const Demo& demo : demos) {
        // The two comments are there to be ignored: whatever place they take among the items, the
        // demo that is read back must not change.
        const std::string text = FormatDemo(demo, {{0, "missed tick 0"}, {100, "missed tick 100"}});
        SCOPED_TRACE(text);
        ExpectSameDemo(ParseDemo(text, "written.demo"), demo);
    }
}

TEST(FormatDemo, CommentsStandBeforeTheFirstKeyAtOrAfterTheirTick) {
    // The comments are handed over in falling order of tick and must come out rising. Those for 4
    // and 5 both go before the key at tick 5; 200 comes after the last key, so it stands before
    // the end.
    const Demo demo{36000 * kSecond,
                    std::string(4, '\0'),
                    {{3, kRight, 0}, {5, kLeft, 0}, {7, "\x1B", 0}},
                    2000,
                    {},
                    {}};
    EXPECT_EQ(
        FormatDemo(demo, {{200, "missed tick 200"}, {5, "missed tick 5"}, {4, "missed tick 4"}}),
        "najcas-demo 1\n"
        "start 10:00:00\n"
        "record 00000000\n"
        "key 3 right\n"
        "# missed tick 4\n"
        "# missed tick 5\n"
        "key 5 left\n"
        "key 7 esc\n"
        "# missed tick 200\n"
        "end 2000\n");
}

}  // namespace
}  // namespace naj

namespace naj {
namespace {

TEST(ParseDemo, ABreakStandsOnceInTheOrderOfTicks) {
    const std::string head = "najcas-demo 1\nstart 0\n";
    EXPECT_EQ(ParseDemo(head + "key 3 a\nbreak 5\nkey 9 b\nend 9\n", "d").breakTick, 5);
    struct Bad {
        std::string items;
        std::string report;
    };
    for (const Bad& c : {Bad{"break 5\nbreak 6\n", "d:4:"}, Bad{"key 7 a\nbreak 5\n", "d:4: break"},
                         Bad{"break 5\nkey 4 a\n", "d:4: key"}, Bad{"break 5\nend 4\n", "d:4: end"},
                         Bad{"break\n", "d:3:"}, Bad{"break x\n", "d:3:"}}) {
        try {
            ParseDemo(head + c.items, "d");
            ADD_FAILURE() << c.items;
        } catch (const DemoError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.report, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace naj
