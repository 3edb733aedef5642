// One connection to a database, the same for every engine: statements are prepared once per
// connection and run with their parameters bound, never written into the statement's text.
// Statements number their parameters $1, $2, ... in both engines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace naj::board {

// A failure of the database. Unavailable: it cannot take the request now (down, restarting,
// full, busy), so the board answers 503 and the client comes back; Conflict: a unique key is
// taken already.
class SqlError : public std::runtime_error {
  public:
    enum class Kind { Unavailable, Conflict, Other };
    SqlError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

using SqlValue = std::variant<std::monostate, int64_t, std::string>;
using SqlRow = std::vector<std::optional<std::string>>;  // each column as text; nullopt for NULL

class SqlConnection {
  public:
    virtual ~SqlConnection() = default;
    virtual std::vector<SqlRow> Query(const std::string& statement,
                                      const std::vector<SqlValue>& params = {}) = 0;
    // Statements without parameters, such as a migration's.
    virtual void Script(const std::string& statements) = 0;
    // A transaction that writes: SQLite takes its write lock at once.
    virtual void BeginWrite() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // The connection is lost and must not be used again.
    virtual bool broken() const = 0;
    virtual const char* engine() const = 0;
};

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path);
std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url);

}  // namespace naj::board
