/*
 * Tests the rules a board applies to what it is sent: names, keys, run times, sessions, request
 * bodies and start-up options, with a rate limit and a work queue beside them. Many tests walk a
 * table of cases. Where input must be turned down, the call has to throw Refused, and the refusal
 * tables also look for a fragment of the reason in its message. Times of day are passed in as
 * plain numbers, so the rules on days, live play and rates are tested without waiting. The queue
 * test alone holds a second thread back, using promises rather than sleeps.
 */
#include "board/verify/rules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "board/http/board_options.h"
#include "board/http/json_body.h"
#include "board/verify/crypto.h"
#include "board/verify/names.h"
#include "board/verify/rate_limit.h"
#include "board/verify/verify.h"
#include "board/verify/work_queue.h"
#include "replay/daily.h"

namespace naj::board {
namespace {

// A name has two forms: `shown` keeps the player's own capitals, while `key` is case folded for
// comparing. Two spellings can therefore share a key: STRASSE and Straße are shown differently,
// but both have the key strasse. The last case is 20 characters long, the most that is taken; 21
// are refused in the next test.
TEST(BoardNames, AreTakenInNfcTrimmedAndKnownWithoutCase) {
    struct Case {
        const char* sent;
        const char* shown;
        const char* key;
    };
    const Case cases[] = {
        {"Bob", "Bob", "bob"},
        {"  Bob  ", "Bob", "bob"},
        {"\t\u3000Ana Marija\u00a0", "Ana Marija", "ana marija"},
        // e and a combining acute become the one letter é.
        {"Rene\u0301e", "Ren\u00e9e", "ren\u00e9e"},
        {"\u010cA\u0160", "\u010cA\u0160", "\u010da\u0161"},
        {"O'Brien-Smith_Jr.", "O'Brien-Smith_Jr.", "o'brien-smith_jr."},
        {"STRASSE", "STRASSE", "strasse"},
        {"Stra\u00dfe", "Stra\u00dfe", "strasse"},  // full case folding: ß is ss
        {"\u0928\u092e\u0938\u094d\u0924\u0947", "\u0928\u092e\u0938\u094d\u0924\u0947",
         "\u0928\u092e\u0938\u094d\u0924\u0947"},  // marks after letters
        {"12345678901234567890", "12345678901234567890", "12345678901234567890"},
    };
    for (const Case& c : cases) {
        const Name n = CheckName(c.sent);
        EXPECT_EQ(n.shown, c.shown) << c.sent;
        EXPECT_EQ(n.key, c.key) << c.sent;
    }
}

TEST(BoardNames, RefuseWhatIsNotANameWithAReason) {
    struct Case {
        // A std::string, not a char pointer, because one case holds a zero byte in its middle and
        // must reach CheckName at its full 8 bytes.
        std::string sent;
        const char* says;
    };
    const Case cases[] = {
        {"", "empty"},
        {" \t\n ", "empty"},
        {"123456789012345678901", "longer than 20"},
        {std::string(5000, 'a'), "longer than 20"},
        {"x'); DROP TABLE r;--", "only letters"},
        {"<b>x</b>", "only letters"},
        {"a\"b", "only letters"},
        {"tab\there", "only letters"},
        {"\u0301abc", "only letters"},  // a mark with no letter before it
        {"smile\U0001F600", "only letters"},
        {"zero\u200bwidth", "only letters"},
        {"bad\xff utf8", "not UTF-8"},
        {"cut \xc4", "not UTF-8"},
        {"over\xc0\xaflong", "not UTF-8"},
        {std::string("nul\0byte", 8), "only letters"},
    };
    for (const Case& c : cases) {
        try {
            CheckName(c.sent);
            // Reached only if CheckName returns, so a bad name that is accepted fails the test
            // instead of passing silently.
            ADD_FAILURE() << "taken: " << c.sent;
        } catch (const Refused& e) {
            // Just a fragment is looked for, so the wording of a reason may change as long as the
            // fragment stays in it.
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.sent << ": " << e.what();
        }
    }
}

TEST(BoardKeys, AreSixteenToOneHundredTwentyEightPrintableCharacters) {
    // Both ends of each range are tried: lengths 16 and 128, and the characters ! and ~, the first
    // and last printable ones of ASCII after the space.
    EXPECT_NO_THROW(CheckKey(std::string(16, 'k')));
    EXPECT_NO_THROW(CheckKey(std::string(128, '~')));
    EXPECT_NO_THROW(CheckKey("!\"#$%&'()*+,-./0123456789"));
    // The last three keys are 21 or 22 bytes long, well inside the length limits, so it must be
    // the space, the non-ASCII letter or the zero byte that refuses them.
    for (const std::string& bad :
         {std::string(15, 'k'), std::string(129, 'k'), std::string(20, 'k') + " ",
          std::string(20, 'k') + "\xc3\xa9", std::string(20, 'k') + '\0'})
        EXPECT_THROW(CheckKey(bad), Refused) << bad;
}

TEST(BoardKeys, AreKeptAsSaltedHashes) {
    const std::string salt = RandomHex(16);
    // The argument counts bytes and each byte gives two hex digits, so 16 becomes 32.
    EXPECT_EQ(salt.size(), 32u);
    EXPECT_NE(salt, RandomHex(16));
    const std::string hash = KeyHash("a key of twenty chars", salt);
    EXPECT_EQ(hash.size(), 64u);
    EXPECT_EQ(hash.find("a key"), std::string::npos);
    // A key is checked by hashing it again with the salt of the stored hash, so that salt has to
    // be kept. The next two lines change the key alone, then the salt alone, and either change
    // must break the match.
    EXPECT_TRUE(SameHash(hash, KeyHash("a key of twenty chars", salt)));
    EXPECT_FALSE(SameHash(hash, KeyHash("a key of twenty charz", salt)));
    EXPECT_FALSE(SameHash(hash, KeyHash("a key of twenty chars", RandomHex(16))));
    // The published test vector of SHA-256.
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(BoardRules, ARunBelongsToTheDayWhoseStartItHasWhenItArrivesThatDayOrAnHourAfter) {
    const int64_t day = 20526;  // 2026-03-14
    const int64_t midnight = day * 86400000;
    const int64_t start = DailyStartNanos(day);
    // If both days had the same start, the cases below could not tell one day from the other, so
    // the test stops here.
    ASSERT_NE(start, DailyStartNanos(day + 1));
    struct Case {
        int64_t startNanos;
        int64_t arrivalMs;
        std::optional<std::string> daily;
    };
    // The start picks the day and the arrival only has to fall in its window, which runs from
    // midnight up to, but not including, 25 hours later. In the hour where two windows overlap, a
    // run with the old start still counts for 2026-03-14 while one with the new start counts for
    // 2026-03-15.
    const Case cases[] = {
        {start, midnight, "2026-03-14"},
        {start, midnight + 86399999, "2026-03-14"},
        {start, midnight + 86400000, "2026-03-14"},  // the next day's first hour
        {start, midnight + 86400000 + 3599999, "2026-03-14"},
        {start, midnight + 86400000 + 3600000, std::nullopt},  // too late
        {start, midnight - 1, std::nullopt},                   // before the day
        {start + 1000000000, midnight + 1000, std::nullopt},   // a second off the start
        {DailyStartNanos(day + 1), midnight + 86400000 + 10, "2026-03-15"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DailyOf(c.startNanos, c.arrivalMs), c.daily) << c.arrivalMs - midnight;
}

TEST(BoardRules, ATicketShowsLivePlayWhenItsTimeFitsTheSession) {
    const int64_t minute = int64_t{60} * 1000000000;
    struct Case {
        int64_t sessionNanos;
        int64_t elapsedMs;
        bool live;
    };
    // The allowed span runs from the session's length less 2 s to its length plus 30 s, widened at
    // both ends by 1 % of the length. For one minute that is 57400 to 90600 ms, so 57000 and 90601
    // fail. Elapsed time may be slightly negative, since -1 ms passes for an empty session.
    const Case cases[] = {
        {minute, 60000, true},
        {minute, 58000, true},                        // the clocks' slack
        {minute, 57000, false},                       // faster than the game: made before
        {minute, 90000, true},                        // sent within the slack
        {minute, 90601, false},                       // slowed down, or held back
        {60 * minute, 3600000 - 2000 - 36000, true},  // 1 % of an hour's drift
        {60 * minute, 3600000 + 30000 + 36000 + 1, false},
        {0, -1, true},
        {0, -2001, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayedLive(c.sessionNanos, c.elapsedMs), c.live)
            << c.sessionNanos / 1000000 << " ms in " << c.elapsedMs << " ms";
}

TEST(BoardRules, TimesReadAsTheGameShowsThem) {
    EXPECT_EQ(TimeText(0), "0:00.0");
    EXPECT_EQ(TimeText(57), "0:05.7");
    EXPECT_EQ(TimeText(599), "0:59.9");
    EXPECT_EQ(TimeText(600), "1:00.0");
    // The argument is in tenths of a second, and minutes run on past 59 without becoming hours:
    // 75412 tenths are 7541.2 s, or 125 minutes and 41.2 s.
    EXPECT_EQ(TimeText(600 * 125 + 412), "125:41.2");
    EXPECT_EQ(IsoTime(int64_t{20526} * 86400000 + 45296789), "2026-03-14T12:34:56.789Z");
    EXPECT_EQ(IsoTime(0), "1970-01-01T00:00:00.000Z");
}

TEST(BoardRules, ReadingASessionBoundsItAndMakesItCanonical) {
    const std::string demo = "najcas-demo 1\nstart 10:00:00\nkey 20 a\nend 600\n";
    const ReadSession a = ReadSentSession(demo);
    const ReadSession b = ReadSentSession(
        "# sent again, with words\n\nnajcas-demo 1   \nstart   10:00:00.0\nkey 20 a # go\nend "
        "600\n");
    // Comments, blank lines, extra spaces and the .0 of the start all vanish from the canonical
    // text. The hash is taken over that text, so the same play sent in another layout has the same
    // hash, while moving one key by one tick changes it.
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_EQ(a.hash, Sha256Hex(a.text));
    EXPECT_NE(a.hash, ReadSentSession("najcas-demo 1\nstart 10:00:00\nkey 21 a\nend 600\n").hash);

    struct Case {
        std::string demo;
        const char* says;
    };
    // Reasons such as demo:3 name the line at fault. The tick of twenty nines does not fit in 64
    // bits and must be refused there, not wrapped into a small number.
    const Case cases[] = {
        {"", "demo"},
        {"najcas-demo 1\nstart 10:00:00\nkey 20 a\n", "no 'end' line"},
        {"najcas-demo 1\nstart 10:0", "demo:2"},
        {"najcas-demo 1\nstart 10:00:00\nkey 99999999999999999999 a\nend 5\n", "demo:3"},
        {"najcas-demo 1\nstart 10:00:00\nend " + std::to_string(kTicksPerDay + 1) + "\n",
         "past the longest"},
        {"<html><body>najcas</body></html>", "demo:1"},
    };
    for (const Case& c : cases) {
        try {
            ReadSentSession(c.demo);
            ADD_FAILURE() << "read: " << c.demo;
        } catch (const Refused& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.demo << ": " << e.what();
        }
    }
    // A session of exactly kTicksPerDay is still taken; the table above refuses one tick more.
    EXPECT_NO_THROW(
        ReadSentSession("najcas-demo 1\nstart 0\nend " + std::to_string(kTicksPerDay) + "\n"));
}

TEST(BoardRules, AnAddressAsksAtItsRateAfterItsBurst) {
    RateLimit limit(60, 3);  // one a second, three at once
    for (int i = 0; i < 3; ++i) EXPECT_EQ(limit.Take("a", 1000), 0);
    EXPECT_EQ(limit.Take("a", 1000), 1);
    EXPECT_EQ(limit.Take("b", 1000), 0);  // each address its own
    // One millisecond is still missing from the second that earns a new turn. Refused asks cost
    // nothing: after two of them the turn still comes at 2000, where it is spent at once.
    EXPECT_EQ(limit.Take("a", 1999), 1);
    EXPECT_EQ(limit.Take("a", 2000), 0);
    EXPECT_EQ(limit.Take("a", 2000), 1);
    // A rate of zero means no limit, even for a thousand asks at the same instant.
    RateLimit none(0, 0);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(none.Take("a", 0), 0);
    // Forgetting addresses never refuses one that would be let through.
    RateLimit few(60, 1, 4);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(few.Take("x" + std::to_string(i), 5000), 0);
}

TEST(BoardRules, AFullQueueRefusesAtOnceAndEveryQueuedJobIsDone) {
    // These and the counter are declared outside the queue's block because the jobs hold
    // references to them and may still run while the queue is being destroyed.
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> done{0};
    {
        WorkQueue queue(1, 2);
        ASSERT_TRUE(queue.Offer([&] {
            started.set_value();
            released.wait();
            ++done;
        }));
        // Without this wait the first job might still be in the queue and take up one of its two
        // waiting places, and a later offer would be refused by chance.
        started.get_future().wait();
        // The worker is busy: two may wait, the third is refused.
        EXPECT_TRUE(queue.Offer([&] { ++done; }));
        EXPECT_TRUE(queue.Offer([&] { ++done; }));
        // Adding 100 makes a refused job that ran anyway show up in the final count, as 103
        // instead of 3.
        EXPECT_FALSE(queue.Offer([&] { done += 100; }));
        // Must come before the block ends: the destructor finishes the waiting jobs, and the
        // worker would otherwise be stuck in the first one for good.
        release.set_value();
        // Destroyed with jobs waiting: they are done first.
    }
    EXPECT_EQ(done, 3);
}

TEST(BoardBodies, AreBoundedJsonObjects) {
    EXPECT_EQ(ParseBody(R"({"name":"a"})")["name"], "a");
    struct Case {
        std::string body;
        const char* says;
    };
    // Text that cannot be parsed, bytes that are not UTF-8 and a number too large for a double all
    // count as not JSON, while valid JSON of another type is refused for not being an object. The
    // outer object counts towards depth too, so nine arrays inside it make ten levels, which is
    // too deep.
    const Case cases[] = {
        {"", "not JSON"},
        {"{\"name\":", "not JSON"},
        {"[1,2]", "object"},
        {"\"text\"", "object"},
        {std::string(100000, '[') + std::string(100000, ']'), "deeper"},
        {"{\"a\":" + std::string(9, '[') + std::string(9, ']') + "}", "deeper"},
        {"{\"name\":\"\xff\"}", "not JSON"},
        {"{\"n\":1e999999}", "not JSON"},
    };
    for (const Case& c : cases) {
        try {
            ParseBody(c.body);
            // Cut to 40 characters because one of the bodies is 200000 long.
            ADD_FAILURE() << "read: " << c.body.substr(0, 40);
        } catch (const Refused& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.body.substr(0, 40) << ": " << e.what();
        }
    }
    // Brackets inside strings are text, not depth.
    EXPECT_NO_THROW(ParseBody("{\"name\":\"" + std::string(100, '[') + "\"}"));
    EXPECT_EQ(JsonText(nlohmann::json("<b>&</b>")), R"("\u003cb\u003e\u0026\u003c/b\u003e")");
}

TEST(BoardOptions, ListenDbSiteAndWorkers) {
    // The 8 is the number of workers used when no option gives one; here --workers 3 overrides it.
    // The brackets around an IPv6 address are dropped from the host.
    const BoardOptions o = ParseBoardOptions(
        {"--listen", "[::1]:9000", "--db", "sqlite:/x", "--workers", "3", "--queue", "7"}, 8);
    EXPECT_EQ(o.server.host, "::1");
    EXPECT_EQ(o.server.port, 9000);
    EXPECT_EQ(o.db, "sqlite:/x");
    EXPECT_EQ(o.server.workers, 3u);
    EXPECT_EQ(o.server.queue, 7u);
    EXPECT_EQ(ParseBoardOptions({}, 8).server.workers, 8u);
    EXPECT_EQ(ParseBoardOptions({}, 8).server.port, 8080);
    // Without brackets the last colon of ::1:80 could belong to the address or to the port, so it
    // is refused. 65536 is one more than the largest port.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--listen", "localhost"},
                                               {"--listen", "1.2.3.4:65536"},
                                               {"--listen", "::1:80"},
                                               {"--workers", "0"},
                                               {"--workers", "-1"},
                                               {"--workers"},
                                               {"--frobnicate"}})
        EXPECT_THROW(ParseBoardOptions(bad, 8), Refused) << bad[0];
}

}  // namespace
}  // namespace naj::board
