// Where the board keeps its runs: one interface over SQLite (a file, the default) and PostgreSQL
// (any number of board processes on any number of machines sharing one database). What a run
// needs is written in one transaction before the run is acknowledged; nothing is kept only in a
// process. The schema is made by numbered migrations (store.cpp), applied once, in order, by
// whichever process finds the database behind.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board/store/sql.h"

namespace naj::board {

// The boards: every run, or the runs of one day's run; all runs or those played live only.
struct BoardKey {
    bool daily = false;
    std::string day;  // "YYYY-MM-DD" for a daily board, else empty
    bool live = false;
};

struct RunEntry {
    int64_t id = 0;
    std::string name;
    int64_t tenths = 0;                  // the session's longest game ended by a hit
    std::optional<std::string> daily;    // the day of the run it belongs to
    std::optional<int64_t> dailyTenths;  // its first game, the daily score
    bool live = false;
    int64_t ticks = 0;
    int64_t atMs = 0;  // when it arrived
};

struct NameHold {
    std::string shown;
    std::string salt;     // hex
    std::string keyHash;  // hex
};

struct NewRun {
    std::string nameKey;
    NameHold name;
    std::string demoHash;
    std::string demo;
    int64_t tenths = 0;
    std::optional<std::string> daily;
    std::optional<int64_t> dailyTenths;
    int64_t ticks = 0;
    int64_t atMs = 0;
    // A ticket sent with the run, and whether a ticket issued at a time makes the run live.
    std::optional<std::string> ticket;
    std::function<bool(int64_t issuedMs)> liveSince;
};

struct Placed {
    enum class Outcome { Stored, SameDemo, NameHeld };
    Outcome outcome = Outcome::Stored;
    RunEntry entry;  // the run stored, or the one stored before with the same demo
};

struct BoardRow {
    int64_t rank = 0;
    int64_t id = 0;
    std::string name;
    int64_t tenths = 0;
    int64_t atMs = 0;
};

class Store {
  public:
    // `open` makes a connection; at most `connections` are open at once.
    Store(std::function<std::unique_ptr<SqlConnection>()> open, size_t connections);
    // Brings the schema up to date (the first connection is opened here).
    void Migrate();

    std::optional<NameHold> FindName(const std::string& nameKey);
    std::optional<RunEntry> FindDemo(const std::string& demoHash);
    std::optional<std::pair<RunEntry, std::string>> FindRun(int64_t id);
    // Stores the run, holds its name for its key when the name is new, uses its ticket, and
    // puts it on its boards, all at once or not at all.
    Placed Place(const NewRun& run);
    std::vector<BoardRow> Board(const BoardKey& board, int64_t limit, int64_t offset);
    // The place a run of `tenths` that arrived at `atMs` as run `id` takes on `board` among the
    // bests of the other names.
    int64_t Rank(const BoardKey& board, const std::string& nameKey, int64_t tenths, int64_t atMs,
                 int64_t id);
    void AddTicket(const std::string& ticket, int64_t issuedMs);
    // Forgets the tickets issued before `beforeMs`.
    void DropTickets(int64_t beforeMs);

    const std::string& engine() const { return engine_; }
    int schemaVersion();

  private:
    class Lease;
    template <class F>
    auto Use(F&& work);
    std::unique_ptr<SqlConnection> Borrow();
    void Return(std::unique_ptr<SqlConnection> c);

    std::function<std::unique_ptr<SqlConnection>()> open_;
    const size_t connections_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    size_t out_ = 0;
    std::string engine_;
    // SQLite takes one writer at a time: this process's writers queue here rather than in
    // SQLite's busy handler, which sleeps for growing spans while the lock is held.
    std::mutex writing_;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."); nullptr and `error` for any other.
std::unique_ptr<Store> OpenStore(const std::string& url, size_t connections, std::string& error);

// The newest schema this program knows.
int LatestSchema();

}  // namespace naj::board
