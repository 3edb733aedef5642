// A board of the tests' own: the real server on a free port of the loopback, on SQLite in a
// scratch folder or on the PostgreSQL database that NAJCAS_BOARD_TEST_PG names (tests/run_board.sh
// starts one), with a clock the test sets; and the demos it is sent.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/http/server.h"
#include "board/store/store.h"

namespace naj::board::testing {

using Json = nlohmann::json;

// The engines the API's tables run on: "sqlite" always, "postgresql" when a database is given.
std::vector<std::string> Engines();
// The database URL of PostgreSQL's tests; empty when none is given.
std::string PostgresUrl();

struct Answer {
    int status = 0;
    Json body;
    std::string text;
    httplib::Headers headers;
    std::string header(const std::string& name) const;
};

class TestBoard {
  public:
    // 2026-03-14 12:00:00 UTC
    static constexpr int64_t kNoon = int64_t{20526} * 86400000 + 12 * 3600000;

    explicit TestBoard(const std::string& engine, ServerConfig config = Quiet());
    ~TestBoard();

    // No limits on how often one address asks, two workers.
    static ServerConfig Quiet();

    Answer Get(const std::string& path, const httplib::Headers& headers = {});
    Answer Post(const std::string& path, const std::string& body,
                const std::string& type = "application/json");
    Answer PostRun(const std::string& name, const std::string& key, const std::string& demo,
                   const std::optional<std::string>& ticket = std::nullopt);
    // The runs on the board of every run, in order.
    std::vector<Json> Entries(const std::string& query = "");

    std::atomic<int64_t> now{kNoon};
    int port() const { return server_->port(); }
    Store& store() { return *store_; }

  private:
    std::string folder_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<BoardServer> server_;
    std::thread serving_;
};

// A demo's text as the game would replay it: `keys` are "TICK NAME" pairs.
std::string DemoText(const std::string& start, const std::vector<std::string>& keys, int64_t end,
                     const std::string& record = "none");
// Sessions the autoplayer plays: `games` games, dodging or not, from `startTick`.
std::string AutoplayDemo(int64_t startTick, int games, bool dodge, uint32_t seed,
                         int64_t maxTicks = 20000);

// What the real program says of a demo played headless: each game's time, in tenths.
std::vector<int64_t> ProgramGameTimes(const std::string& demo);

}  // namespace naj::board::testing
