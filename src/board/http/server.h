// The board's HTTP server: the API (docs/board.md) and, when it has one, the game's site.
//
// Every request is bounded before it is read: a connection's request may hold at most
// kMaxHead bytes of request line and headers and kMaxBody bytes of body, and must arrive within
// kRequestSeconds; a connection waits at most kIdleSeconds for its next request and serves at
// most kRequestsPerConnection; at most `connections` are served at once, and at most
// kConnectionsPerAddress from one address. Sessions are played by a bounded pool of workers
// behind a bounded queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "board/store/store.h"
#include "board/verify/verify.h"

namespace naj::board {

inline constexpr size_t kMaxBody = size_t{1} << 20;
inline constexpr size_t kMaxHead = 16 * 1024;
inline constexpr int kRequestSeconds = 20;
inline constexpr int kIdleSeconds = 5;
inline constexpr int kRequestsPerConnection = 1000;
inline constexpr int kConnectionsPerAddress = 32;

struct ServerConfig {
    std::string host = "127.0.0.1";
    int port = 8080;         // 0: any free port (port() tells which)
    std::string site;        // the folder of the game's page; empty: none
    size_t workers = 1;      // sessions played at once
    size_t queue = 0;        // sessions waiting to be played; 0: 4 a worker
    size_t connections = 0;  // connections served at once; 0: 64, or 4 a worker if more
    // Requests a minute from one address, and how many may come at once: sending runs and
    // asking for tickets, and everything else. 0: no limit.
    double postsPerMinute = 30;
    double postBurst = 20;
    double readsPerMinute = 6000;
    double readBurst = 600;
    VerifyLimits limits;
    // Milliseconds of UTC since 1970; the system's clock unless a test sets another.
    std::function<int64_t()> clock;
};

class BoardServer {
  public:
    BoardServer(ServerConfig config, Store& store);
    ~BoardServer();
    BoardServer(const BoardServer&) = delete;
    BoardServer& operator=(const BoardServer&) = delete;

    // Binds config.host:config.port; false and `error` when it cannot.
    bool Listen(std::string& error);
    int port() const;
    // Serves until Stop (from another thread or a signal handler's thread).
    void Serve();
    void Stop();

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace naj::board
