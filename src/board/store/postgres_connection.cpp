// PostgreSQL through libpq: each statement prepared once on the connection, its parameters sent
// apart from it as text. A connection that fails is dropped; the next request opens another.
#include <libpq-fe.h>

#include <cstring>
#include <unordered_map>

#include "board/store/sql.h"

namespace naj::board {

namespace {

// Frees its PGresult at the end of the scope, also when Check throws. It cannot be copied, as two
// owners would clear the same result twice; PQclear accepts null.
class Result {
  public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* get() const { return r_; }

  private:
    PGresult* r_;
};

class PostgresConnection : public SqlConnection {
  public:
    explicit PostgresConnection(const std::string& url) {
        // A server that does not answer is given up on after a few seconds, and so is a
        // statement that runs too long.
        const char* keys[] = {"dbname", "connect_timeout", "options", nullptr};
        // The 1 passed below lets dbname hold a whole URL. Later keys win, so the timeout and
        // options here override the same ones in the URL.
        const char* values[] = {url.c_str(), "5", "-c statement_timeout=10000", nullptr};
        conn_ = PQconnectdbParams(keys, values, 1);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            // The message belongs to the connection, so it is copied before PQfinish frees it.
            const std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
            PQfinish(conn_);
            conn_ = nullptr;
            throw SqlError(SqlError::Kind::Unavailable, "cannot connect to PostgreSQL: " + why);
        }
        Script("SET client_min_messages = warning");
    }
    ~PostgresConnection() override { PQfinish(conn_); }

    std::vector<SqlRow> Query(const std::string& statement,
                              const std::vector<SqlValue>& params) override {
        const std::string& name = Prepared(statement);
        // texts owns the decimal strings that values points into; it gets its full size first,
        // since growing it could move them. An entry of values left null is sent as SQL NULL.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (size_t i = 0; i < params.size(); ++i) {
            if (const auto* n = std::get_if<int64_t>(&params[i])) {
                texts[i] = std::to_string(*n);
                values[i] = texts[i].c_str();
            } else if (const auto* s = std::get_if<std::string>(&params[i])) {
                values[i] = s->c_str();
            }
        }
        // With no lengths or formats given, each parameter goes as text up to its first zero byte;
        // the final 0 asks for results as text too.
        Result r(PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(),
                                nullptr, nullptr, 0));
        Check(r.get(), "query");
        std::vector<SqlRow> rows;
        const int n = PQntuples(r.get()), columns = PQnfields(r.get());
        rows.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            SqlRow row;
            for (int c = 0; c < columns; ++c) {
                // PQgetvalue gives an empty string for NULL, so only this test tells the two
                // apart.
                if (PQgetisnull(r.get(), i, c))
                    row.emplace_back();
                else
                    row.emplace_back(std::string(PQgetvalue(r.get(), i, c),
                                                 static_cast<size_t>(PQgetlength(r.get(), i, c))));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void Script(const std::string& statements) override {
        Result r(PQexec(conn_, statements.c_str()));
        Check(r.get(), "statement");
    }
    void BeginWrite() override { Script("BEGIN"); }
    void Commit() override { Script("COMMIT"); }
    // The outcome is not checked, so a caller handling an error keeps that error; when the
    // connection is lost, the server ends the transaction itself.
    void Rollback() override {
        if (!broken()) Result r(PQexec(conn_, "ROLLBACK"));
    }
    bool broken() const override { return !conn_ || PQstatus(conn_) != CONNECTION_OK; }
    const char* engine() const override { return "postgresql"; }

  private:
    // The first statement is named s1, the next s2. A name is stored only after the server has
    // accepted it, so a failed prepare leaves its number for the next try. The reference returned
    // stays valid as the map grows.
    const std::string& Prepared(const std::string& statement) {
        auto it = names_.find(statement);
        if (it != names_.end()) return it->second;
        const std::string name = "s" + std::to_string(names_.size() + 1);
        Result r(PQprepare(conn_, name.c_str(), statement.c_str(), 0, nullptr));
        Check(r.get(), "prepare");
        return names_.emplace(statement, name).first->second;
    }

    void Check(PGresult* r, const char* what) {
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        std::string why = std::string(what) + ": " + PQerrorMessage(conn_);
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        // An error raised by libpq itself, such as a lost connection, has no SQLSTATE and counts
        // as unavailable. Below, 23505, a taken unique key, becomes Conflict; 57014, a statement
        // stopped by the 10 second limit, becomes Unavailable.
        if (broken() || !state) throw SqlError(SqlError::Kind::Unavailable, why);
        // 23: integrity (a unique key taken); 08: the connection; 40: a transaction rolled back
        // for another (serialisation, deadlock); 53: resources (disk full, too many
        // connections); 57: the server shutting down or starting; 58: the system.
        if (std::strncmp(state, "23", 2) == 0) throw SqlError(SqlError::Kind::Conflict, why);
        for (const char* c : {"08", "40", "53", "57", "58"})
            if (std::strncmp(state, c, 2) == 0) throw SqlError(SqlError::Kind::Unavailable, why);
        throw SqlError(SqlError::Kind::Other, why);
    }

    PGconn* conn_ = nullptr;
    // Statement text to its name on the server. The names belong to this connection's session and
    // end with it.
    std::unordered_map<std::string, std::string> names_;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url) {
    return std::make_unique<PostgresConnection>(url);
}

}  // namespace naj::board
