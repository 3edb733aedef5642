/*
 * Runs a real board server inside the test process, talks to it over HTTP, and makes the demos the
 * tests post to it. A TestBoard opens and migrates a store, listens, then serves on a thread of
 * its own until its destructor stops it. Get and Post turn httplib's results into an Answer;
 * PostRun and Entries are built on those two. Demo texts are either put together line by line or
 * recorded from the autoplayer, and the real program can be run on one to learn its game times.
 */
#include "board/board_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "replay/demo_text.h"
#include "support/autoplay.h"
#include "support/run_program.h"

namespace naj::board::testing {

std::string PostgresUrl() {
    const char* url = std::getenv("NAJCAS_BOARD_TEST_PG");
    return url ? url : "";
}

std::vector<std::string> Engines() {
    std::vector<std::string> out = {"sqlite"};
    if (!PostgresUrl().empty()) out.push_back("postgresql");
    return out;
}

std::string Answer::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
}

ServerConfig TestBoard::Quiet() {
    ServerConfig c;
    c.host = "127.0.0.1";
    // Port 0 lets the system pick a free port, so boards can run side by side; port() tells which
    // once Listen has succeeded.
    c.port = 0;
    c.workers = 2;
    c.postsPerMinute = 0;
    c.readsPerMinute = 0;
    return c;
}

TestBoard::TestBoard(const std::string& engine, ServerConfig config) {
    char folder[] = "/tmp/najcas-board-test-XXXXXX";
    folder_ = ::mkdtemp(folder);
    std::string url = "sqlite:" + folder_ + "/board.sqlite";
    if (engine == "postgresql") {
        url = PostgresUrl();
        // Each test starts from an empty database.
        auto c = OpenPostgres(url);
        // Migrate below builds the tables anew. Two boards on this database cannot live at once,
        // as the second would drop the first one's tables.
        c->Script("DROP TABLE IF EXISTS bests, runs, names, tickets, najcas_schema CASCADE");
    }
    std::string error;
    store_ = OpenStore(url, 8, error);
    if (!store_) throw std::runtime_error(error);
    store_->Migrate();
    // The server's time is whatever the test last stored in `now`, so it stands still until a test
    // moves it. `now` is atomic because the serving side reads it while the test writes.
    config.clock = [this] { return now.load(); };
    server_ = std::make_unique<BoardServer>(config, *store_);
    if (!server_->Listen(error)) throw std::runtime_error(error);
    serving_ = std::thread([this] { server_->Serve(); });
}

TestBoard::~TestBoard() {
    // The order matters: Stop lets Serve return so that the join ends, the server goes before the
    // store it refers to, and the folder goes last.
    server_->Stop();
    serving_.join();
    server_.reset();
    store_.reset();
    std::filesystem::remove_all(folder_);
}

namespace {

Answer Make(const httplib::Result& r) {
    Answer a;
    if (!r) {
        // No HTTP status is -1, so a request that got no answer fails a status check instead of
        // passing for a reply.
        a.status = -1;
        return a;
    }
    a.status = r->status;
    a.text = r->body;
    a.headers = r->headers;
    // With exceptions off, a body that is not JSON gives a discarded value, for which is_object()
    // is false; `text` still holds what came.
    a.body = Json::parse(r->body, nullptr, false);
    return a;
}

}  // namespace

Answer TestBoard::Get(const std::string& path, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", port());
    client.set_read_timeout(120);
    return Make(client.Get(path, headers));
}

Answer TestBoard::Post(const std::string& path, const std::string& body, const std::string& type) {
    httplib::Client client("127.0.0.1", port());
    client.set_read_timeout(120);
    return Make(client.Post(path, body, type));
}

Answer TestBoard::PostRun(const std::string& name, const std::string& key, const std::string& demo,
                          const std::optional<std::string>& ticket) {
    Json j;
    j["name"] = name;
    j["key"] = key;
    j["demo"] = demo;
    if (ticket) j["ticket"] = *ticket;
    return Post("/api/runs", j.dump());
}

std::vector<Json> TestBoard::Entries(const std::string& query) {
    // `query` is appended to a query already begun, so it has to start with '&'.
    const Answer a = Get("/api/board?limit=100" + query);
    EXPECT_EQ(a.status, 200) << a.text;
    std::vector<Json> out;
    if (a.body.is_object() && a.body["entries"].is_array())
        for (const Json& e : a.body["entries"]) out.push_back(e);
    return out;
}

std::string DemoText(const std::string& start, const std::vector<std::string>& keys, int64_t end,
                     const std::string& record) {
    std::string text = "najcas-demo 1\nstart " + start + "\nrecord " + record + "\n";
    for (const std::string& k : keys) text += "key " + k + "\n";
    return text + "end " + std::to_string(end) + "\n";
}

std::string AutoplayDemo(int64_t startTick, int games, bool dodge, uint32_t seed,
                         int64_t maxTicks) {
    AutoplayPlan plan;
    plan.startTick = startTick;
    plan.games = games;
    plan.dodge = dodge;
    plan.seed = seed;
    plan.maxTicks = maxTicks;
    char folder[] = "/tmp/najcas-autoplay-XXXXXX";
    const std::string dir = ::mkdtemp(folder);
    const std::string text = FormatDemo(Autoplay(plan, dir + "/NAJ.CAS"));
    std::filesystem::remove_all(dir);
    return text;
}

std::vector<int64_t> ProgramGameTimes(const std::string& demo) {
    naj::testing::ScratchDir dir;
    // The temporary stream is closed at the end of this statement, so the demo is wholly on disk
    // before the program reads it.
    std::ofstream(dir.path() + "/s.demo", std::ios::binary) << demo;
    const auto r = naj::testing::RunBinary({"--play", "s.demo", "--headless"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<int64_t> times;
    static const std::regex kGame(R"(^game \d+: (\d+):(\d\d)\.(\d) level)");
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        // Lines of other kinds are skipped. "game 1: 1:02.5 level" gives 1 * 600 + 2 * 10 + 5 =
        // 625 tenths.
        if (std::regex_search(line, m, kGame))
            times.push_back(std::stoll(m[1]) * 600 + std::stoll(m[2]) * 10 + std::stoll(m[3]));
    }
    return times;
}

}  // namespace naj::board::testing
