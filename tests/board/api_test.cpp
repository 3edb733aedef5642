// The API's cases, each on every engine: the scores against the real program's replay, the
// refusals, the names, the day's run, tickets, the boards' order and their caching.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "board/board_support.h"
#include "board/verify/rules.h"
#include "replay/daily.h"
#include "runtime/clock.h"
#include "support/run_program.h"

namespace naj::board::testing {
namespace {

// 27 characters, inside the 16 to 128 that the API takes for a key. Tests in which holding a name
// matters pair it with the other key, of 22, so that a refusal there comes from the wrong key and
// not from its length.
const std::string kKey = "k3y-of-the-tests-0123456789";
const std::string kOtherKey = "another-key-0123456789";
// A game started at tick 20 and never steered: the first ball hits the face at 0:02.0. Keys
// after it start more games; `end` tells the sessions apart.
std::string Quick(int64_t end, const std::string& start = "10:00:00") {
    // The keys stay at the same ticks whatever `end` is, so Quick(600) and Quick(601) both score
    // 0:02.0 but count as two sessions. The tests use this to post ties and to keep the duplicate
    // rule out of the way. `end` has to lie past the last key, at tick 240.
    return DemoText(start, {"20 a", "200 b", "240 c"}, end);
}

// The parameter is the engine's name, and every TEST_P below runs once for each engine. The board
// is built anew for each test, so names, runs and the clock set in one test do not reach the next.
class BoardApi : public ::testing::TestWithParam<std::string> {
  protected:
    // Built here and not in the constructor's member list, with GetParam() naming the engine that
    // the board keeps its runs in.
    void SetUp() override { board_ = std::make_unique<TestBoard>(GetParam()); }
    TestBoard& board() { return *board_; }
    std::unique_ptr<TestBoard> board_;
};

// Puts the engine's name in the test's name in place of an index. GoogleTest takes only letters,
// digits and underscores there, and the names have to differ, so a new engine's name must keep to
// that.
std::string EngineName(const ::testing::TestParamInfo<std::string>& engine) {
    return engine.param;
}

INSTANTIATE_TEST_SUITE_P(Engines, BoardApi, ::testing::ValuesIn(Engines()), EngineName);

// The expected scores are not written down: ProgramGameTimes plays the same demo and its longest
// game is compared with what the API answers. The demos differ in start tick, number of games and
// steering, so that one lucky match proves little.
TEST_P(BoardApi, ScoresAreTheLongestGameEndedByAHitAsTheProgramPlaysTheDemo) {
    struct Case {
        const char* what;
        std::string demo;
    };
    // The fourth demo starts 1000 ticks before the day's tick count ends, about 55 seconds, so
    // that its games run over the point where the clock wraps to zero.
    const Case cases[] = {
        {"two games never steered", Quick(600)},
        {"three games dodged", AutoplayDemo(654321, 3, true, 1, 4000)},
        {"two games dodged", AutoplayDemo(100000, 2, true, 7, 3000)},
        {"across midnight", AutoplayDemo(kTicksPerDay - 1000, 2, true, 3, 3000)},
        {"four quick games", AutoplayDemo(300000, 4, false, 5, 3000)},
    };
    // Numbers the players, so that each demo is sent under a name of its own. The board lists one
    // entry a name, and the count at the end relies on it.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int64_t> games = ProgramGameTimes(c.demo);
        // max_element on an empty list gives the end iterator, which must not be read, so a demo
        // without a finished game stops the test here.
        ASSERT_FALSE(games.empty());
        const int64_t longest = *std::max_element(games.begin(), games.end());
        const Answer a = board().PostRun("player " + std::to_string(++n), kKey, c.demo);
        ASSERT_EQ(a.status, 201) << a.text;
        // Scores travel as whole tenths of a second, with the text form beside them: 0:02.0 is 20
        // tenths. No ticket was sent, hence not live, and the demo does not begin at the day's
        // start, hence no day.
        EXPECT_EQ(a.body["tenths"], longest);
        EXPECT_EQ(a.body["time"], TimeText(longest));
        EXPECT_EQ(a.body["live"], false);
        EXPECT_TRUE(a.body["daily"].is_null());
        // What anyone can watch is the session as it played.
        const Answer run = board().Get("/api/runs/" + a.body["id"].dump());
        ASSERT_EQ(run.status, 200);
        // Compares the games that the stored demo plays, not its text, so the board is free to
        // write the demo in another form as long as it plays the same.
        EXPECT_EQ(ProgramGameTimes(run.body["demo"]), games);
        EXPECT_EQ(run.body["tenths"], longest);
    }
    // One entry for each case, since the names all differ.
    EXPECT_EQ(board().Entries().size(), std::size(cases));
}

// Each refusal is checked for its status, its JSON form and a piece of its message. The cases go
// from the outer layer inwards: the JSON, its fields, the demo's text, and last what the demo
// plays.
TEST_P(BoardApi, RefusesWhatItCannotRankWithPlainWordsAndKeepsNothing) {
    // Dumping through Json escapes quotes and markup, so an odd name or demo reaches the server as
    // a proper string and is refused for what it says. The cases about broken JSON or wrong types
    // are written out by hand instead.
    auto body = [](const std::string& name, const std::string& key, const std::string& demo) {
        Json j;
        j["name"] = name;
        j["key"] = key;
        j["demo"] = demo;
        return j.dump();
    };
    const std::string good = Quick(600);
    struct Case {
        const char* what;
        std::string body;
        int status;
        const char* says;
    };
    // Two of the sessions sit close to a bound. The one that is quit presses esc 5 ticks after its
    // start, about 0.3 s, well before the first hit at 2.0 s. The overlong one ends a single tick
    // past a whole day.
    const Case cases[] = {
        {"not JSON", "name=bob", 400, "not JSON"},
        {"cut JSON", body("bob", kKey, good).substr(0, 30), 400, "not JSON"},
        {"an array", "[1,2,3]", 400, "object"},
        {"deep JSON", std::string(200000, '[') + std::string(200000, ']'), 400, "deeper"},
        {"invalid UTF-8", "{\"name\":\"b\xffob\",\"key\":\"" + kKey + "\",\"demo\":\"x\"}", 400,
         "not JSON"},
        {"no name", R"({"key":")" + kKey + R"(","demo":"x"})", 400, "name is missing"},
        {"a number for a name", R"({"name":1e308,"key":")" + kKey + R"(","demo":"x"})", 400,
         "name must be text"},
        {"a huge number", R"({"name":1)" + std::string(5000, '0') + R"(,"key":"k"})", 400,
         "not JSON"},
        {"SQL for a name", body("x'); DELETE FROM r--", kKey, good), 400, "only letters"},
        {"HTML for a name", body("<img src=x>", kKey, good), 400, "only letters"},
        {"a name too long", body(std::string(21, 'n'), kKey, good), 400, "longer than 20"},
        {"a short key", body("bob", "short", good), 400, "16 to 128"},
        {"a demo that does not read", body("bob", kKey, "hello"), 400, "demo:1"},
        {"a cut demo", body("bob", kKey, good.substr(0, good.size() - 12)), 400, "demo:"},
        {"a demo of HTML", body("bob", kKey, "<script>x</script>"), 400, "demo:1"},
        {"HTML in a demo's key", body("bob", kKey, DemoText("10:00:00", {"20 <script>"}, 600)), 400,
         "\\u003cscript\\u003e"},
        {"huge numbers in a demo",
         body("bob", kKey, DemoText("10:00:00", {"184467440737095516160 a"}, 600)), 400, "demo:4"},
        {"a session with no game", body("bob", kKey, DemoText("10:00:00", {}, 600)), 400,
         "no game"},
        {"a session quit before any hit",
         body("bob", kKey, DemoText("10:00:00", {"20 a", "25 esc"}, 600)), 400, "no game"},
        {"a session past the length bound",
         body("bob", kKey, DemoText("10:00:00", {"20 a"}, kTicksPerDay + 1)), 400,
         "past the longest"},
        {"a ticket that is not text",
         R"({"name":"bob","key":")" + kKey + R"(","demo":"x","ticket":[1]})", 400,
         "ticket must be"},
    };
    for (const Case& c : cases) {
        const Answer a = board().Post("/api/runs", c.body);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.text;
        // The body has to be an object before "error" can be looked up in it, so anything else
        // ends the test here with the raw text in the report.
        ASSERT_TRUE(a.body.is_object() && a.body["error"].is_string()) << c.what << ": " << a.text;
        EXPECT_NE(a.text.find(c.says), std::string::npos) << c.what << ": " << a.text;
        EXPECT_EQ(a.header("Content-Type"), "application/json; charset=utf-8") << c.what;
    }
    // Nearly all the refused bodies with a proper name say "bob". The name must still be free
    // afterwards: a refused run neither enters the board nor claims its name for the key it came
    // with.
    EXPECT_TRUE(board().Entries().empty());
    EXPECT_FALSE(board().store().FindName("bob").has_value());
    // And it still answers.
    EXPECT_EQ(board().PostRun("bob", kKey, good).status, 201);
}

// Goes from the body inwards to the request itself: too long with a length given, too long without
// one, then requests written by hand on a socket. The last line asks for a page again, to see that
// the server outlived them all.
TEST_P(BoardApi, BoundsTheBodyAndTheRequest) {
    httplib::Client client("127.0.0.1", board().port());
    // Over 1 MiB, said in advance or not.
    const std::string big(kMaxBody + 1, ' ');
    auto r = client.Post("/api/runs", big, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_NE(r->body.find("over 1 MiB"), std::string::npos);
    // Sent in chunks, without a length: refused before it is read.
    const std::string chunks = "{\"name\":\"" + std::string(kMaxBody, 'a') + "\"}";
    // How much of the text has been handed over so far. It lives outside the callback because the
    // client calls that again for each piece.
    size_t offered = 0;
    r = client.Post(
        "/api/runs",
        [&](size_t, httplib::DataSink& sink) {
            const size_t n = std::min<size_t>(65536, chunks.size() - offered);
            // Nothing is left: done() ends the chunked body. Without it the client would go on
            // asking for more.
            if (n == 0) {
                sink.done();
                return true;
            }
            // Counted before the write, which is why the pointer steps back by n. The first call
            // has n = 65536 and offered = 65536, and so sends from byte 0.
            offered += n;
            // A false from write, as when the server has hung up, stops the upload, and the answer
            // that did arrive can still be read.
            return sink.write(chunks.data() + offered - n, n);
        },
        "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 411);
    EXPECT_NE(r->body.find("Content-Length"), std::string::npos);

    // Raw requests: headers without end, a path out of the site, a method it does not take.
    auto raw = [&](const std::string& request) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(board().port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        size_t sent = 0;
        // send may take only part of the text, so it is repeated from where it stopped.
        // MSG_NOSIGNAL matters when the server closes in the middle of a long request: the call
        // then fails, where otherwise SIGPIPE would end the whole test program.
        while (sent < request.size()) {
            const ssize_t n =
                ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            // A failed send is no failure of the test: the server may have refused already, and
            // its answer is read below.
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        std::string answer;
        char buf[4096];
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
            answer.append(buf, static_cast<size_t>(n));
        ::close(fd);
        return answer;
    };
    std::string endless = "GET /api/daily HTTP/1.1\r\nHost: x\r\n";
    // Some 20 bytes a line make about 400 KB of headers, and the empty line that would end them is
    // left out.
    for (int i = 0; i < 20000; ++i) endless += "X-Filler-" + std::to_string(i) + ": yes\r\n";
    const std::string cut = raw(endless);
    // Asks only that the request is not served. The server may answer with an error or just close,
    // so an empty answer passes too.
    EXPECT_EQ(cut.find("200 OK"), std::string::npos) << cut.substr(0, 200);
    EXPECT_NE(raw("DELETE /api/runs/1 HTTP/1.1\r\nHost: x\r\n\r\n").find("405"), std::string::npos);
    EXPECT_NE(raw("GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n").find("404"),
              std::string::npos);
    // Any status from 400 to 499 will do, as the method and the protocol are both unknown.
    EXPECT_NE(raw("BREW / HTCPCP/1.0\r\n\r\n").find("HTTP/1.1 4"), std::string::npos);
    EXPECT_EQ(board().Get("/api/daily").status, 200);
}

// The first sending makes the run and gets 201; a repeat gets 200 with the same id. The added
// comment lines show that sessions are compared by what they hold, not by their bytes.
TEST_P(BoardApi, TheSameSessionSentTwiceIsOneRun) {
    const Answer first = board().PostRun("Bob", kKey, Quick(600));
    ASSERT_EQ(first.status, 201);
    // Again, with comments and spacing, by its player or by another.
    const std::string again = "# once more\n" + Quick(600) + "# the end\n";
    for (const auto& [name, key] : {std::pair{"Bob", kKey}, std::pair{"Eve", kOtherKey}}) {
        // For Eve the answer still names Bob: the run stays with whoever sent it first.
        const Answer a = board().PostRun(name, key, again);
        EXPECT_EQ(a.status, 200) << a.text;
        EXPECT_EQ(a.body["id"], first.body["id"]);
        EXPECT_EQ(a.body["name"], "Bob");
    }
    EXPECT_EQ(board().Entries().size(), 1u);
    // Eve sent only a session that was there already, so her name is not taken either.
    EXPECT_FALSE(board().store().FindName("eve").has_value());
}

TEST_P(BoardApi, ANameIsHeldByItsFirstKeyWhateverItsCase) {
    ASSERT_EQ(board().PostRun("Ana", kKey, Quick(600)).status, 201);
    // The three spellings differ by case and by outer spaces. The session is another than the
    // first one, since a repeated session would be answered as a duplicate and the key would not
    // come into it.
    for (const char* name : {"Ana", "ANA", " ana "}) {
        const Answer a = board().PostRun(name, kOtherKey, Quick(601));
        EXPECT_EQ(a.status, 403) << name;
        EXPECT_NE(a.text.find("held"), std::string::npos);
    }
    const Answer same = board().PostRun("aNA", kKey, Quick(602));
    EXPECT_EQ(same.status, 201) << same.text;
    // The board goes on showing the name as it was first spelled.
    EXPECT_EQ(same.body["name"], "Ana");
    // A composed and a decomposed é are one name too.
    ASSERT_EQ(board().PostRun("Ren\u00e9e", kKey, Quick(603)).status, 201);
    // Differs in both ways at once: capitals, and an E followed by a combining accent where the
    // first had the single letter. It is refused only if case and composition are both evened out
    // before names are compared.
    EXPECT_EQ(board().PostRun("RENE\u0301E", kOtherKey, Quick(604)).status, 403);
    const auto entries = board().Entries();
    // Three runs were accepted, 600, 602 and 603, but two of them are Ana's, and the board lists
    // names.
    ASSERT_EQ(entries.size(), 2u);
    // The key itself is nowhere.
    const auto held = board().store().FindName("ana");
    ASSERT_TRUE(held);
    // Looks for the key's plain text in what the store holds for the name; the hash and the salt
    // must not contain it.
    EXPECT_EQ(held->keyHash.find(kKey), std::string::npos);
    EXPECT_EQ(held->salt.find(kKey), std::string::npos);
}

// Sends six runs a second apart under four names, then checks order, times, paging and the rank of
// a late run. The scores of the two long sessions are measured first, so that the expected order
// does not rest on which of them is longer.
TEST_P(BoardApi, BoardsListEachNamesBestBestFirstTiesByTheEarlierRun) {
    // Sessions of known lengths: the quick one (0:02.0) and the autoplayer's.
    const std::string a = AutoplayDemo(100000, 2, true, 7, 3000);
    const std::string b = AutoplayDemo(654321, 3, true, 1, 4000);
    const auto bestOf = [](const std::string& d) {
        const auto g = ProgramGameTimes(d);
        return *std::max_element(g.begin(), g.end());
    };
    const int64_t ta = bestOf(a), tb = bestOf(b);
    // Equal scores would be ordered by arrival and the expected list would not hold.
    ASSERT_NE(ta, tb);
    const std::string& longer = ta > tb ? a : b;
    const std::string& shorter = ta > tb ? b : a;
    struct Sent {
        const char* name;
        std::string demo;
    };
    // The order of this list is the order of arrival, and the expected entries point into it by
    // index: Dan's run is the fifth, ids[4].
    const Sent sent[] = {
        {"Cid", Quick(600)},  // 0:02.0
        {"Ana", shorter},
        {"Bea", Quick(601)},  // 0:02.0, after Cid: ties go to the earlier
        {"Ana", Quick(602)},  // worse than Ana's best: not shown
        {"Dan", longer},
        {"Cid", Quick(603)},  // as good as Cid's best, later: Cid's first stays
    };
    std::vector<int64_t> ids;
    for (const Sent& s : sent) {
        // The clock moves on before each run, so run i arrives at noon plus 1000 * (i + 1) ms, and
        // ties have an earlier and a later side.
        board().now += 1000;
        // Each name has a key of its own, the same on every sending, so the second runs of Ana and
        // Cid are accepted.
        const Answer r = board().PostRun(s.name, kKey + s.name, s.demo);
        ASSERT_EQ(r.status, 201) << r.text;
        ids.push_back(r.body["id"]);
    }
    const auto entries = board().Entries();
    ASSERT_EQ(entries.size(), 4u);
    const std::vector<std::pair<std::string, int64_t>> expected = {
        {"Dan", ids[4]}, {"Ana", ids[1]}, {"Cid", ids[0]}, {"Bea", ids[2]}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i]["rank"], i + 1);
        EXPECT_EQ(entries[i]["name"], expected[i].first);
        EXPECT_EQ(entries[i]["id"], expected[i].second);
        // The place of the id in the order of sending gives back its arrival time: Dan's is at
        // index 4, hence noon plus 5 seconds.
        const auto sentAt = std::find(ids.begin(), ids.end(), expected[i].second) - ids.begin();
        EXPECT_EQ(entries[i]["at"], IsoTime(TestBoard::kNoon + 1000 * (sentAt + 1)));
    }
    // Pages of it.
    const auto page = board().Get("/api/board?limit=2&offset=1");
    ASSERT_EQ(page.body["entries"].size(), 2u);
    EXPECT_EQ(page.body["entries"][0]["name"], "Ana");
    // Ranks count from the top of the whole board, not of the page: offset 1 starts at rank 2.
    EXPECT_EQ(page.body["entries"][0]["rank"], 2);
    // Four entries are numbered 0 to 3, so offset 4 is just past the end: an empty page, not an
    // error.
    EXPECT_TRUE(board().Get("/api/board?offset=4").body["entries"].empty());
    // A run's rank is its place among the other names' bests.
    const Answer late = board().PostRun("Eve", kKey + "Eve", Quick(604));
    // Eve's 0:02.0 ties with Cid and Bea but came last, which puts her behind all four names.
    EXPECT_EQ(late.body["rank"], 5);
}

TEST_P(BoardApi, BoardQueriesAreCheckedAndCacheable) {
    // The bad values lie just outside the ranges where there is one: limit 0 and 101, offset -1
    // and 100001. Others are no number, a date that no calendar has, or a number too large for 64
    // bits.
    for (const char* bad : {"board=weekly", "limit=0", "limit=101", "limit=ten", "limit=-1",
                            "offset=-1", "offset=100001", "board=daily&day=2026-02-30",
                            "board=daily&day=today", "live=2", "limit=99999999999999999999"}) {
        const Answer a = board().Get(std::string("/api/board?") + bad);
        EXPECT_EQ(a.status, 400) << bad;
        EXPECT_TRUE(a.body["error"].is_string()) << bad;
    }
    const Answer first = board().Get("/api/board");
    ASSERT_EQ(first.status, 200);
    const std::string etag = first.header("ETag");
    ASSERT_FALSE(etag.empty());
    EXPECT_NE(first.header("Cache-Control").find("max-age"), std::string::npos);
    // Nothing has changed since the tag was given, so the browser may keep its copy. The run
    // posted next changes the board, and the same tag then gets the full answer and a new tag.
    EXPECT_EQ(board().Get("/api/board", {{"If-None-Match", etag}}).status, 304);
    ASSERT_EQ(board().PostRun("Bob", kKey, Quick(600)).status, 201);
    const Answer after = board().Get("/api/board", {{"If-None-Match", etag}});
    EXPECT_EQ(after.status, 200);
    EXPECT_NE(after.header("ETag"), etag);
    EXPECT_EQ(after.body["board"], "all");
    EXPECT_TRUE(after.body["day"].is_null());
    // Unknown runs and parts of the API.
    for (const char* path : {"/api/runs/999", "/api/runs/x", "/api/runs/", "/api/runs/1/2",
                             "/api/runs/99999999999999999999", "/api/nothing"})
        EXPECT_EQ(board().Get(path).status, 404) << path;
}

// A daily session has two scores: its longest game on the board of all days, and its first game on
// the day's board. The second half checks which start and which arrival make a run count for a
// day.
TEST_P(BoardApi, TodaysRunIsTheDaysStartArrivedThatDayScoredByItsFirstGame) {
    const int64_t today = DayOf(board().now);
    const std::string start = DailyStartText(today);
    const Answer daily = board().Get("/api/daily");
    ASSERT_EQ(daily.status, 200);
    EXPECT_EQ(daily.body["day"], "2026-03-14");
    EXPECT_EQ(daily.body["start"], start);

    // A daily session whose first game is not its longest: the first game dodged for a while.
    const std::string keys = AutoplayDemo(100000, 2, true, 7, 3000);
    std::string session = keys;
    // Swaps the text from "start " up to the end of that line for the day's start and leaves the
    // keys at their ticks. The games are then timed from the changed session, not from the one it
    // was made of.
    session.replace(session.find("start "),
                    session.find('\n', session.find("start ")) - session.find("start "),
                    "start " + start);
    const auto games = ProgramGameTimes(session);
    ASSERT_GE(games.size(), 2u);
    const int64_t longest = *std::max_element(games.begin(), games.end());
    const Answer a = board().PostRun("Day", kKey, session);
    ASSERT_EQ(a.status, 201) << a.text;
    EXPECT_EQ(a.body["daily"], "2026-03-14");
    EXPECT_EQ(a.body["tenths"], longest);
    EXPECT_EQ(a.body["dailyRank"], 1);
    const auto dailyBoard = board().Get("/api/board?board=daily&day=2026-03-14");
    ASSERT_EQ(dailyBoard.body["entries"].size(), 1u);
    EXPECT_EQ(dailyBoard.body["day"], "2026-03-14");
    // The day's board shows the first game, while the answer to the post gave the longest.
    EXPECT_EQ(dailyBoard.body["entries"][0]["tenths"], games[0]);
    // Today is the default day.
    EXPECT_EQ(board().Get("/api/board?board=daily").body["entries"].size(), 1u);
    EXPECT_EQ(board().Get("/api/runs/" + a.body["id"].dump()).body["dailyTenths"], games[0]);

    // Within the next day's first hour it counts still; after it, or with a wrong start, not.
    struct Case {
        std::string start;
        int64_t arrival;
        bool daily;
    };
    // Days are counted in whole days of 86400000 ms, so the next day's number times that is the
    // first millisecond after today.
    const int64_t midnight = (today + 1) * 86400000;
    // The hour's end is exclusive: 3599 s after midnight still counts, 3600 s does not. Tomorrow's
    // start sent a second before midnight is too early. The last arrival is read while the list is
    // built, so it is still the time before the loop moves the clock.
    const Case cases[] = {
        {start, midnight + 3599000, true},
        {start, midnight + 3600000, false},
        {DailyStartText(today + 1), midnight - 1000, false},
        {"00:00:00", board().now, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Set outright, not added to, so the clock also goes back between cases.
        board().now = c.arrival;
        const std::string demo = Quick(700 + n, c.start);
        const Answer r = board().PostRun("Day" + std::to_string(++n), kKey, demo);
        ASSERT_EQ(r.status, 201) << r.text;
        EXPECT_EQ(r.body["daily"].is_string(), c.daily) << c.start << " at " << c.arrival;
    }
    // The session sent first and the one that came within the hour. The other three runs are on no
    // day's board, the next day's included.
    EXPECT_EQ(board().Get("/api/board?board=daily&day=2026-03-14").body["entries"].size(), 2u);
    EXPECT_TRUE(board().Get("/api/board?board=daily&day=2026-03-15").body["entries"].empty());
}

TEST_P(BoardApi, ATicketMarksARunLiveWhenItsTimeFitsTheSessionAndServesOnce) {
    // The quick session lasts 600 ticks: 32.96 s.
    const int64_t sessionMs = TickClock(36000 * kNanosPerSecond).EdgeTime(600) / 1000000;
    auto ticket = [&] {
        const Answer t = board().Post("/api/tickets", "");
        EXPECT_EQ(t.status, 200) << t.text;
        EXPECT_EQ(t.body["ticket"].get<std::string>().size(), 32u);
        EXPECT_EQ(t.body["issued"], IsoTime(board().now));
        return t.body["ticket"].get<std::string>();
    };
    struct Case {
        const char* what;
        int64_t afterMs;  // from the ticket to the run
        bool live;
    };
    // The waits come to about 34.5 s, 16.5 s and 153 s for a session of about 33 s: only the first
    // leaves time to play it without an overlong gap.
    const Case cases[] = {
        {"played as long as it lasts", sessionMs + 1500, true},
        {"sent faster than it can be played", sessionMs / 2, false},
        {"taking far longer than it lasts", sessionMs + 120000, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string t = ticket();
        board().now += c.afterMs;
        ++n;
        // Each run has to be a new session, so it gets up to 3 ticks more than the 600 measured.
        // That is under 0.2 s, well within the 1.5 s added to the first case.
        const Answer r = board().PostRun("Liv" + std::to_string(n), kKey, Quick(600 + n), t);
        ASSERT_EQ(r.status, 201) << r.text;
        EXPECT_EQ(r.body["live"], c.live) << c.what;
    }
    // A ticket serves once; an unknown one is no ticket.
    const std::string t = ticket();
    // Session 610 lasts 10 ticks longer, about 0.55 s, which the extra second covers. The clock
    // then stands still, so the second run with this ticket fits in time as well and is not live
    // only because the ticket is used up.
    board().now += sessionMs + 1000;
    EXPECT_EQ(board().PostRun("Once", kKey, Quick(610), t).body["live"], true);
    EXPECT_EQ(board().PostRun("Twice", kKey, Quick(611), t).body["live"], false);
    EXPECT_EQ(board().PostRun("Made", kKey, Quick(612), std::string(32, 'a')).body["live"], false);
    std::vector<std::string> live;
    for (const Json& e : board().Entries("&live=1")) live.push_back(e["name"]);
    // All scores are 0:02.0, so the live entries come in order of arrival. The full board has six
    // names: being not live does not keep a run off it.
    EXPECT_EQ(live, (std::vector<std::string>{"Liv1", "Once"}));
    EXPECT_EQ(board().Entries().size(), 6u);
}

TEST_P(BoardApi, TooManyFromOneAddressAreToldWhenToComeBack) {
    ServerConfig config = TestBoard::Quiet();
    // Six a minute is one every 10 seconds, with two allowed at once. The ticket and the first run
    // use up those two, so the third post has to wait for the next, hence Retry-After 10.
    config.postsPerMinute = 6;
    config.postBurst = 2;
    TestBoard limited(GetParam(), config);
    EXPECT_EQ(limited.Post("/api/tickets", "").status, 200);
    EXPECT_EQ(limited.PostRun("Bob", kKey, Quick(600)).status, 201);
    const Answer refused = limited.PostRun("Bob", kKey, Quick(601));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.header("Retry-After"), "10");
    EXPECT_TRUE(refused.body["error"].is_string());
    // Reading is not sending.
    EXPECT_EQ(limited.Get("/api/board").status, 200);
    // The limit goes by the board's own clock, so moving it on 10 s earns one more post. The
    // session refused before now gets 201 and not 200, which shows that the refusal kept nothing
    // of it.
    limited.now += 10000;
    EXPECT_EQ(limited.PostRun("Bob", kKey, Quick(601)).status, 201);
}

// A page at another origin (?board=URL) may read and send: every answer of the API, refusals
// too, allows any origin and shows its Retry-After; preflights are answered and limited as reads.
TEST_P(BoardApi, APageAtAnotherOriginMayUseTheApi) {
    const httplib::Headers page = {{"Origin", "https://elsewhere.example"}};
    httplib::Client client("127.0.0.1", board().port());
    const auto allowsAll = [](const httplib::Result& r) {
        // The result is empty when the request itself failed, so it is tested before its headers
        // are read. A script at another origin sees Retry-After only if
        // Access-Control-Expose-Headers names it.
        return r && r->get_header_value("Access-Control-Allow-Origin") == "*" &&
               r->get_header_value("Access-Control-Expose-Headers").find("Retry-After") !=
                   std::string::npos;
    };
    for (const char* path :
         {"/api/daily", "/api/board?board=all", "/api/runs/999", "/api/nothing"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(allowsAll(client.Get(path, page)));
    }
    EXPECT_TRUE(allowsAll(client.Post("/api/tickets", page, "", "application/json")));
    Json run;
    run["name"] = "Cors";
    run["key"] = kKey;
    run["demo"] = Quick(600);
    const auto sent = client.Post("/api/runs", page, run.dump(), "application/json");
    EXPECT_TRUE(allowsAll(sent));
    EXPECT_EQ(sent->status, 201) << sent->body;
    // An array is no run and is refused, but the refusal needs the header too, or the page could
    // not read why.
    EXPECT_TRUE(allowsAll(client.Post("/api/runs", page, "[]", "application/json")));

    // The browser's preflight of a JSON POST: answered with no body, and cached for a day.
    const httplib::Headers preflight = {{"Origin", "https://elsewhere.example"},
                                        {"Access-Control-Request-Method", "POST"},
                                        {"Access-Control-Request-Headers", "content-type"}};
    for (const char* path : {"/api/runs", "/api/tickets", "/api/board"}) {
        SCOPED_TRACE(path);
        const auto r = client.Options(path, preflight);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 204);
        EXPECT_EQ(r->body, "");
        EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
        // A browser sends the real POST only if the preflight allows what it asked for: the
        // method, and the Content-Type header, which needs asking when it is JSON.
        EXPECT_NE(r->get_header_value("Access-Control-Allow-Methods").find("POST"),
                  std::string::npos);
        EXPECT_NE(r->get_header_value("Access-Control-Allow-Headers").find("Content-Type"),
                  std::string::npos);
        EXPECT_EQ(r->get_header_value("Access-Control-Max-Age"), "86400");
    }
    // The site's pages are the board's own: no origin is given them, and OPTIONS is no method
    // of theirs.
    EXPECT_FALSE(client.Get("/", page)->has_header("Access-Control-Allow-Origin"));
    EXPECT_EQ(client.Options("/index.html", preflight)->status, 405);
    // Other methods stay refused, saying which the API takes.
    const auto put = client.Put("/api/runs", page, "{}", "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 405);
    EXPECT_EQ(put->get_header_value("Allow"), "GET, HEAD, POST, OPTIONS");

    // A preflight counts as a read: past the limit it is told when to come back, readably.
    ServerConfig config = TestBoard::Quiet();
    // As with posts, one read every 10 seconds and two at once: the first two preflights pass, and
    // the third is refused with 10 seconds to wait.
    config.readsPerMinute = 6;
    config.readBurst = 2;
    TestBoard limited(GetParam(), config);
    httplib::Client near("127.0.0.1", limited.port());
    EXPECT_EQ(near.Options("/api/runs", preflight)->status, 204);
    EXPECT_EQ(near.Options("/api/runs", preflight)->status, 204);
    const auto refused = near.Options("/api/runs", preflight);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    // The refusal carries the same headers, so that a page can read the wait from it.
    EXPECT_TRUE(allowsAll(refused));
    EXPECT_EQ(refused->get_header_value("Retry-After"), "10");
}

// One run can be played while one waits, and six are sent at once, so some should find no room.
// How many depends on timing, and the test asks only for at least one.
TEST_P(BoardApi, AFullQueueIsA503WithRetryAfterAndTheBoardAnswersMeanwhile) {
    ServerConfig config = TestBoard::Quiet();
    config.workers = 1;
    config.queue = 1;
    TestBoard busy(GetParam(), config);
    // Eight games of the autoplayer, 22,000 frames: each keeps the worker a while.
    std::string eight = naj::testing::ReadFile(NAJCAS_SOURCE_DIR "/bench/long.demo");
    // Cuts off the closing line, so that each sender can put its own end tick there. With the same
    // end they would be one session, and repeats could be answered without playing it.
    eight.erase(eight.rfind("end "));
    std::vector<std::future<Answer>> sent;
    // launch::async gives each post its own thread. Left to choose, the library might run them one
    // after another at get(), and the queue would not fill. The futures are declared after the
    // board and the text they refer to, so they are waited for before those go away.
    for (int i = 0; i < 6; ++i)
        sent.push_back(std::async(std::launch::async, [&busy, &eight, i] {
            return busy.PostRun("Bob", kKey, eight + "end " + std::to_string(22778 + i) + "\n");
        }));
    int full = 0;
    for (auto& f : sent) {
        // Waits for that post to finish. Each is either turned away with a wait of 5 seconds or
        // accepted as a new run; other answers fail the test.
        const Answer a = f.get();
        if (a.status == 503) {
            ++full;
            EXPECT_EQ(a.header("Retry-After"), "5");
            EXPECT_NE(a.text.find("try again"), std::string::npos);
        } else {
            EXPECT_EQ(a.status, 201) << a.text;
        }
    }
    EXPECT_GE(full, 1);
    EXPECT_EQ(busy.Get("/api/board").status, 200);
}

}  // namespace
}  // namespace naj::board::testing
