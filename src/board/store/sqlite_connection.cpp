// SQLite in WAL mode with full syncs: a transaction that commits is on the disk before the
// commit returns, and readers never wait for the writer.
#include <sqlite3.h>

#include <unordered_map>

#include "board/store/sql.h"

namespace naj::board {

namespace {

class SqliteConnection : public SqlConnection {
  public:
    explicit SqliteConnection(const std::string& path) {
        // NOMUTEX leaves out SQLite's own lock on the connection, so two threads must never use
        // one object at once.
        const int rc = sqlite3_open_v2(
            path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
            nullptr);
        if (rc != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw SqlError(SqlError::Kind::Unavailable, path + ": cannot open: " + why);
        }
        sqlite3_extended_result_codes(db_, 1);
        // Writers wait for each other this long before the request is refused as busy.
        sqlite3_busy_timeout(db_, 5000);
        // A constructor that throws gets no destructor call, so the handle has to be closed here.
        try {
            // Each connection caches 1 MiB of pages: the board's reads are index scans of a few
            // pages, and the system's own cache holds the file.
            Script(
                "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
                " PRAGMA cache_size=-1024;");
        } catch (...) {
            Close();
            throw;
        }
    }
    ~SqliteConnection() override { Close(); }

    std::vector<SqlRow> Query(const std::string& statement,
                              const std::vector<SqlValue>& params) override {
        sqlite3_stmt* stmt = Prepared(statement);
        // SQLite refuses to bind to a statement that is still running, so the reset comes first.
        // Clearing makes a parameter missing from params NULL instead of its value from the last
        // call.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (size_t i = 0; i < params.size(); ++i) {
            // SQLite treats $1 as a name and numbers names by first appearance: in "a = $2 AND b =
            // $1", $2 has index 1. Looking each up by name binds the right value; index 0 means
            // the statement does not use it.
            const std::string name = "$" + std::to_string(i + 1);
            const int index = sqlite3_bind_parameter_index(stmt, name.c_str());
            if (index == 0) continue;
            int rc = SQLITE_OK;
            if (const auto* n = std::get_if<int64_t>(&params[i]))
                rc = sqlite3_bind_int64(stmt, index, *n);
            else if (const auto* s = std::get_if<std::string>(&params[i]))
                rc = sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()),
                                       SQLITE_TRANSIENT);
            else
                rc = sqlite3_bind_null(stmt, index);
            if (rc != SQLITE_OK) Fail(rc, "bind");
        }
        std::vector<SqlRow> rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                sqlite3_reset(stmt);
                Fail(rc, "step");
            }
            SqlRow row;
            const int columns = sqlite3_column_count(stmt);
            for (int c = 0; c < columns; ++c) {
                // The type is asked before column_text, which may convert the value, and the
                // length after it, so that it counts the bytes of the text. The pointer lasts only
                // until the next step, hence the copy.
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.emplace_back();
                } else {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    row.emplace_back(
                        std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(stmt);
        return rows;
    }

    void Script(const std::string& statements) override {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, statements.c_str(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            // SQLite allocated the message, so it is copied and then freed with sqlite3_free
            // before Fail throws.
            const std::string why = message ? message : sqlite3_errstr(rc);
            sqlite3_free(message);
            Fail(rc, why);
        }
    }
    // A transaction begun with a plain BEGIN that reads first could find its later write refused
    // as busy without any wait, if another writer had committed since that read.
    void BeginWrite() override { Script("BEGIN IMMEDIATE"); }
    void Commit() override { Script("COMMIT"); }
    // Autocommit is on outside a transaction, so with none open this does nothing. An error from
    // the ROLLBACK itself is ignored.
    void Rollback() override {
        // After some errors SQLite has rolled back already.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool broken() const override { return db_ == nullptr; }
    const char* engine() const override { return "sqlite"; }

  private:
    // Compiles only the first statement in the text; several at once go through Script. A failed
    // compile is not cached.
    sqlite3_stmt* Prepared(const std::string& statement) {
        auto it = statements_.find(statement);
        if (it != statements_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(db_, statement.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                          &stmt, nullptr);
        if (rc != SQLITE_OK) Fail(rc, "prepare");
        statements_.emplace(statement, stmt);
        return stmt;
    }

    [[noreturn]] void Fail(int rc, const std::string& what) {
        const std::string why = what + ": " + sqlite3_errmsg(db_);
        // Extended codes keep the primary code in the low byte: 2067, a unique key taken, & 0xff
        // is 19, SQLITE_CONSTRAINT. Other constraints, such as a foreign key, share that byte and
        // become Conflict too.
        switch (rc & 0xff) {
            case SQLITE_CONSTRAINT:
                throw SqlError(SqlError::Kind::Conflict, why);
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
            case SQLITE_FULL:
            case SQLITE_IOERR:
            case SQLITE_CANTOPEN:
            case SQLITE_READONLY:
            case SQLITE_NOMEM:
            case SQLITE_PROTOCOL:
                throw SqlError(SqlError::Kind::Unavailable, why);
            default:
                throw SqlError(SqlError::Kind::Other, why);
        }
    }

    // Statements go first: sqlite3_close refuses with SQLITE_BUSY while one is left, and the
    // handle would stay open.
    void Close() {
        for (auto& [text, stmt] : statements_) sqlite3_finalize(stmt);
        statements_.clear();
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path) {
    return std::make_unique<SqliteConnection>(path);
}

}  // namespace naj::board
