/*
 * Serves the board over HTTP: Serve accepts connections on the caller's thread, and each one
 * becomes a job on the `connections_` pool. There a BoundedStream limits what a request may take
 * while httplib parses it. Before runs ahead of the body's reading, applies the rate limits and
 * answers everything except a run with an acceptable length, which goes on to PostRun. PostRun has
 * the session replayed on the second pool, `workers_`, waits for the result and stores it.
 * Handlers tell Connection through the thread's `closeAfterAnswer` that unread bytes remain.
 * Listen must succeed before Serve is called.
 */
#include "board/http/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "board/http/json_body.h"
#include "board/http/site.h"
#include "board/verify/crypto.h"
#include "board/verify/names.h"
#include "board/verify/rate_limit.h"
#include "board/verify/rules.h"
#include "board/verify/work_queue.h"
#include "replay/daily.h"

namespace naj::board {

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Wall-clock milliseconds since 1970, used when the configuration brings no clock. Connection
// deadlines use the steady clock instead, so a change of the system's time does not stretch or cut
// them.
int64_t SystemMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Set by a handler that wants its connection closed once the answer is written: the rest of
// what the client sent (a body too long to read) is not read.
thread_local bool closeAfterAnswer = false;

// One connection's bytes, bounded: the request in hand may take so many bytes and so much time,
// after which reading fails and the connection is closed.
class BoundedStream : public httplib::Stream {
  public:
    // The descriptor is borrowed: nothing in this class closes it, so whoever made the stream
    // must.
    explicit BoundedStream(int fd) : fd_(fd) {}

    // A new request begins: its bounds start again.
    void NextRequest() {
        read_ = 0;
        headEnded_ = false;
        headState_ = 0;
        // Bytes already read past the last request belong to this one.
        read_ = end_ - begin_;
        // The blank line may already lie in the buffer, and read() scans only freshly received
        // bytes. Without this scan `headEnded_` would stay false and the body would be held to the
        // limit meant for the head.
        Scan(buffer_ + begin_, end_ - begin_);
        // One deadline covers the whole request and its answer, and progress does not extend it,
        // so a client that sends a byte now and then is still cut off. Time a handler spends
        // waiting for a worker counts too.
        deadline_ = Clock::now() + std::chrono::seconds(kRequestSeconds);
    }
    // Waits for the next request's first byte; false when none comes in time.
    bool WaitForRequest(const std::atomic<bool>& stopping) {
        // A client may send its next request without waiting for the answer. Those bytes have left
        // the socket, so poll would not report them.
        if (begin_ < end_) return true;
        const auto until = Clock::now() + std::chrono::seconds(kIdleSeconds);
        while (!stopping && Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            // Waits in slices of 200 ms so that a stop is noticed soon. A wake-up without POLLIN,
            // such as a bare hang-up, means that no request is coming; an interrupted poll is
            // tried again.
            const int n = ::poll(&p, 1, 200);
            if (n == 1) return (p.revents & POLLIN) != 0;
            if (n < 0 && errno != EINTR) return false;
        }
        return false;
    }

    bool is_readable() const override { return begin_ < end_ || Wait(POLLIN); }
    bool is_writable() const override { return Wait(POLLOUT); }

    // Serves from the buffer and receives again only when it is empty, so one call may return less
    // than `size`. A spent byte limit or deadline returns -1, which httplib takes as a failed
    // read.
    ssize_t read(char* ptr, size_t size) override {
        if (begin_ == end_) {
            // The limit is checked before each receive, not after, so a request may pass it by
            // less than one buffer of 4096 bytes. It grows by kMaxBody once the end of the head
            // has been seen.
            if (read_ >= (headEnded_ ? kMaxHead + kMaxBody : kMaxHead) || !Wait(POLLIN)) return -1;
            const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
            // Zero (the client closed) and -1 (an error) go to the caller as they are, and the
            // buffer stays empty.
            if (n <= 0) return n;
            begin_ = 0;
            end_ = static_cast<size_t>(n);
            read_ += end_;
            Scan(buffer_, end_);
        }
        const size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    // May send fewer bytes than asked and returns how many went. MSG_NOSIGNAL turns a write to a
    // closed connection into an error; otherwise SIGPIPE would by default end the process.
    ssize_t write(const char* ptr, size_t size) override {
        if (!Wait(POLLOUT)) return -1;
        return ::send(fd_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        Address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        Address(::getsockname, ip, port);
    }
    socket_t socket() const override { return fd_; }

  private:
    // Looks for the blank line that ends the request line and headers.
    void Scan(const char* bytes, size_t n) {
        static const char kEnd[] = "\r\n\r\n";
        for (size_t i = 0; i < n && !headEnded_; ++i) {
            // `headState_` is how many characters of the blank line have matched so far, kept
            // between calls because the line may be split over two receives. On a mismatch a '\r'
            // starts a new match: "\r\n\r\r\n\r\n" goes 1, 2, 3, 1, 2, 3, 4.
            headState_ = bytes[i] == kEnd[headState_] ? headState_ + 1 : (bytes[i] == '\r' ? 1 : 0);
            if (headState_ == 4) headEnded_ = true;
        }
    }

    // Until the request's deadline, for writing as for reading.
    bool Wait(short events) const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        // poll takes a negative timeout as "wait for ever", so a deadline already past must end
        // here. Before the first NextRequest the deadline is the moment of construction, so reads
        // and writes fail.
        if (left <= 0) return false;
        pollfd p{fd_, events, 0};
        // An error or hang-up reported without the wanted event counts as not ready.
        return ::poll(&p, 1, static_cast<int>(left)) == 1 && (p.revents & events);
    }

    // Leaves `ip` empty and `port` at -1 when the address cannot be had. The numeric flags keep
    // getnameinfo from asking a name server, which could block the accepting thread.
    void Address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        ip.clear();
        port = -1;
        if (get(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
        char host[NI_MAXHOST], serv[NI_MAXSERV];
        if (::getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, serv,
                          sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            return;
        ip = host;
        port = std::atoi(serv);
    }

    int fd_;
    char buffer_[4096];
    // The bytes received but not yet handed out are buffer_[begin_, end_); the buffer is empty
    // when the two are equal.
    size_t begin_ = 0, end_ = 0;
    // Bytes received for the request in hand, including those that came along with the one before;
    // this is what the limits are compared with.
    size_t read_ = 0;
    bool headEnded_ = false;
    int headState_ = 0;
    Clock::time_point deadline_ = Clock::now();
};

// httplib's request reading and routing, driven by the board's own connections.
class Router : public httplib::Server {
  public:
    using httplib::Server::process_request;
};

// The answer to a request that is refused before it is read.
void Refuse(int fd, int status, const char* reason, const std::string& words) {
    // The answer is written by hand because no request has been parsed yet. It is sent once and
    // without waiting, since this runs on the accepting thread and a slow client must not hold up
    // the others.
    const std::string body = ErrorBody(words);
    const std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                             "\r\nContent-Type: application/json; charset=utf-8\r\n"
                             "Retry-After: 5\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The length is checked before any arithmetic: nine digits reach 999999999, so `v` cannot
// overflow. An empty text, a sign or a value outside the range gives nullopt, which GetBoard
// answers with a 400.
std::optional<int64_t> Whole(const std::string& text, int64_t lo, int64_t hi) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

}  // namespace

// Holds everything the server's threads share. `mutex_` guards only `perAddress_`, and the flags
// are atomic. The store, the site and the rate limits are called from many connection threads with
// no lock taken here, so they must bear concurrent calls themselves. `config_` must not change
// once connections are being served.
class BoardServer::Impl {
  public:
    // Members are built in the order of their declaration, so `config_` must stay declared before
    // the members that read it. Zeros choose defaults: with 8 workers and a queue of 0, 32
    // sessions may wait, and 64 connections are served at once; with 32 workers it is 128 of each.
    Impl(ServerConfig config, Store& store)
        : config_(std::move(config)),
          store_(store),
          site_(config_.site),
          posts_(config_.postsPerMinute, config_.postBurst),
          reads_(config_.readsPerMinute, config_.readBurst),
          workers_(std::max<size_t>(1, config_.workers),
                   config_.queue ? config_.queue : 4 * std::max<size_t>(1, config_.workers)),
          connections_(config_.connections
                           ? config_.connections
                           : std::max<size_t>(64, 4 * std::max<size_t>(1, config_.workers)),
                       // Connections beyond these wait in the system's backlog.
                       config_.connections ? config_.connections : 256) {
        // The handlers call the clock without testing it, so it must be set before the first
        // connection.
        if (!config_.clock) config_.clock = SystemMs;
        Route();
    }

    // Runs before the members are destroyed, so connection loops see `stopping_` and end while the
    // pools are being joined.
    ~Impl() { Stop(); }

    // Tries each address the host resolves to, IPv4 or IPv6, and keeps the first that can be bound
    // and listened on. `error` is written only on failure and carries the reason of the last
    // attempt.
    bool Listen(std::string& error) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(config_.port);
        const int rc = ::getaddrinfo(config_.host.c_str(), port.c_str(), &hints, &found);
        if (rc != 0) {
            error = config_.host + ": " + gai_strerror(rc);
            return false;
        }
        int fd = -1;
        std::string why = "no address";
        for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) {
                why = std::strerror(errno);
                continue;
            }
            const int yes = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1024) != 0) {
                why = std::strerror(errno);
                ::close(fd);
                // Back to -1, both to let the loop try the next address and to keep the closed
                // descriptor from being used.
                fd = -1;
            }
        }
        ::freeaddrinfo(found);
        if (fd < 0) {
            error = "cannot listen on " + config_.host + ":" + port + ": " + why;
            return false;
        }
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        // Reads the port back from the socket because a configured port of 0 lets the system
        // choose one; port() then reports the real number.
        port_ = ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
        listener_ = fd;
        return true;
    }

    int port() const { return port_; }

    void Serve() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            // A timeout or an interrupted wait leads back to the test of `stopping_`, so a stop is
            // noticed within about 200 ms even when nobody connects.
            if (::poll(&p, 1, 200) != 1) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors or memory: the backlog waits a moment.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            Accepted(fd);
        }
    }

    // Only raises the flag and shuts the listener down, which wakes the poll in Serve; it does not
    // wait for anything to finish. Closing is left to CloseListener, after the loop has ended, so
    // that Serve never polls a descriptor number that has been given to something else.
    void Stop() {
        stopping_ = true;
        if (listener_ >= 0) {
            ::shutdown(listener_, SHUT_RDWR);
        }
    }

    void CloseListener() {
        if (listener_ >= 0) ::close(listener_);
        // With -1 here, the Stop in the destructor leaves the closed descriptor alone.
        listener_ = -1;
    }

  private:
    // Takes over the descriptor. Each path closes it exactly once and gives back the address's
    // count if Enter had raised it.
    void Accepted(int fd) {
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // Used only to learn the client's address; Connection makes its own stream, with its own
        // buffer.
        BoundedStream probe(fd);
        std::string address;
        int port = 0;
        probe.get_remote_ip_and_port(address, port);
        // A refused Enter has counted nothing, so there is no Leave on this path.
        if (!Enter(address)) {
            Refuse(fd, 429, "Too Many Requests", "too many connections from one address");
            ::close(fd);
            return;
        }
        const bool queued = connections_.Offer([this, fd, address] {
            Connection(fd);
            ::close(fd);
            Leave(address);
        });
        // The job will not run when the queue is full, so its closing and its Leave are done here.
        if (!queued) {
            Refuse(fd, 503, "Service Unavailable", "the board is busy; try again shortly");
            ::close(fd);
            Leave(address);
        }
    }

    // Enter and Leave count the open connections of each address, including those still queued.
    // The limit is tested before the count is raised, so the count never goes above
    // kConnectionsPerAddress.
    bool Enter(const std::string& address) {
        std::lock_guard lock(mutex_);
        int& n = perAddress_[address];
        if (n >= kConnectionsPerAddress) return false;
        ++n;
        return true;
    }
    void Leave(const std::string& address) {
        std::lock_guard lock(mutex_);
        auto it = perAddress_.find(address);
        // Dropping the entry at zero keeps the map to addresses with open connections; otherwise
        // it would grow with every address ever seen.
        if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
    }

    void Connection(int fd) {
        // One stream serves all requests of the connection, because bytes of the next request may
        // already be in its buffer.
        BoundedStream stream(fd);
        for (int served = 0; served < kRequestsPerConnection && !stopping_; ++served) {
            if (!stream.WaitForRequest(stopping_)) return;
            stream.NextRequest();
            // The flag belongs to the thread, which goes on to other requests and other
            // connections. Left over from an earlier one, it would close this connection for no
            // reason.
            closeAfterAnswer = false;
            bool closed = false;
            // Tells httplib to announce the close in its last answer, so that the client does not
            // send another request into it.
            const bool last = served + 1 == kRequestsPerConnection;
            if (!router_.process_request(stream, last, closed, nullptr)) return;
            // Tested before `closed`, since unread bytes call for Linger even when the client
            // itself asked for the connection to be closed.
            if (closeAfterAnswer) return Linger(fd);
            if (closed) return;
        }
    }

    // Closes a connection whose client may still be sending what the board will not read: the
    // answer goes first, and what comes meanwhile is read and dropped for a moment, so that
    // the closing does not reset the connection before the client has read the answer.
    static void Linger(int fd) {
        ::shutdown(fd, SHUT_WR);
        char sink[16384];
        size_t dropped = 0;
        const auto until = Clock::now() + std::chrono::seconds(2);
        // Ends after two seconds or 4 MiB (4194304 bytes), whichever comes first, so a client that
        // keeps sending cannot hold the thread. The short polls let the time limit be seen when
        // nothing arrives.
        while (dropped < (size_t{4} << 20) && Clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 200) != 1) continue;
            const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
            if (n <= 0) return;
            dropped += static_cast<size_t>(n);
        }
    }

    // ---- the API -------------------------------------------------------------------------

    void Route() {
        router_.set_payload_max_length(kMaxBody);
        router_.set_keep_alive_max_count(kRequestsPerConnection);
        router_.set_keep_alive_timeout(kIdleSeconds);
        router_.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
        // httplib calls this once the headers are parsed and before it reads a body, which is what
        // lets Before refuse a body unread.
        router_.set_pre_routing_handler(
            [this](const httplib::Request& req, httplib::Response& res) {
                return Before(req, res);
            });
        // The only registered route: Before answers every other request itself.
        router_.Post("/api/runs", [this](const httplib::Request& req, httplib::Response& res) {
            Guard(res, [&] { PostRun(req, res); });
        });
        router_.set_error_handler(httplib::Server::HandlerWithResponse(
            [](const httplib::Request& req, httplib::Response& res) {
                // httplib calls this for statuses of 400 and above, including those set by the
                // handlers. An answer that already has a body keeps it.
                if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
                if (InApi(req.path)) AllowEveryOrigin(res);
                // Refused by the request reader: what was left unread is not read.
                closeAfterAnswer = true;
                const char* words = "the request is not HTTP that the board reads";
                if (res.status == 404) words = "there is nothing here";
                if (res.status == 413) words = "the request's body is over 1 MiB";
                if (res.status == 414) words = "the request's address is too long";
                SetJson(res, res.status, ErrorBody(words));
                return httplib::Server::HandlerResponse::Handled;
            }));
        // Catches what Guard lets through. The exception's own text is not sent to the client.
        router_.set_exception_handler(
            [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
                SetJson(res, 500, ErrorBody("the board failed to answer"));
            });
    }

    static void SetJson(httplib::Response& res, int status, const std::string& body) {
        res.status = status;
        res.set_content(body, "application/json; charset=utf-8");
    }
    static void Error(httplib::Response& res, int status, const std::string& words) {
        SetJson(res, status, ErrorBody(words));
    }
    static void Later(httplib::Response& res, int status, int64_t seconds,
                      const std::string& words) {
        Error(res, status, words);
        res.set_header("Retry-After", std::to_string(seconds));
    }

    // Every refusal the API makes is a plain answer; a database that cannot answer now is a 503.
    template <class F>
    void Guard(httplib::Response& res, F&& work) {
        try {
            work();
        } catch (const Refused& e) {
            // The words of a Refused go to the client as they are, so whoever throws one must
            // write it for that reader. A database error's text goes only to the log.
            Error(res, 400, e.what());
        } catch (const SqlError& e) {
            std::fprintf(stderr, "najcas-board: database: %s\n", e.what());
            if (e.kind() == SqlError::Kind::Unavailable)
                Later(res, 503, 5, "the database cannot take this now; try again shortly");
            else
                Error(res, 500, "the database failed");
        }
    }

    static bool InApi(const std::string& path) {
        // The slash matters: "/api" and "/api/board" are in the API, "/apis" is a page of the
        // site.
        return path == "/api" || path.rfind("/api/", 0) == 0;
    }

    // A page of any origin may use the API (?board=URL): no cookie or credential is ever used,
    // the key travels in the body. Its refusals are readable too, with their Retry-After.
    static void AllowEveryOrigin(httplib::Response& res) {
        res.set_header("Access-Control-Allow-Origin", "*");
        res.set_header("Access-Control-Expose-Headers", "Retry-After, ETag");
    }

    // Returns Unhandled in one case only, a POST to /api/runs whose length is acceptable. On every
    // other path the body stays unread, so `closeAfterAnswer` must be set if there may be one; its
    // bytes would otherwise be taken for the next request.
    httplib::Server::HandlerResponse Before(const httplib::Request& req, httplib::Response& res) {
        using R = httplib::Server::HandlerResponse;
        const bool post = req.method == "POST";
        const bool api = InApi(req.path);
        if (api) AllowEveryOrigin(res);
        // A preflight is a read, limited as one; its answer is cached by the browser for a day.
        const int64_t wait = (post ? posts_ : reads_).Take(req.remote_addr, config_.clock());
        // `wait` goes out as Retry-After, so it is in seconds, and zero means go ahead. A refused
        // POST may have a body on its way and costs the connection; a refused read leaves it open.
        if (wait > 0) {
            closeAfterAnswer = post;
            Later(res, 429, wait, "too many requests from this address; try again later");
            return R::Handled;
        }
        if (post) {
            if (req.path != "/api/runs" && req.path != "/api/tickets") {
                closeAfterAnswer = true;
                Error(res, 404, "there is nothing here to send to");
                return R::Handled;
            }
            const std::string length = req.get_header_value("Content-Length");
            const bool chunked = req.has_header("Transfer-Encoding");
            if (req.path == "/api/tickets") {
                // A ticket needs nothing that a body could say: it is not read.
                closeAfterAnswer = chunked || (!length.empty() && length != "0");
                Guard(res, [&] { PostTicket(res); });
                return R::Handled;
            }
            if (length.empty() || chunked) {
                // Without a length the body would run to the end of the connection; a run is
                // sent whole, with its length, or not at all.
                closeAfterAnswer = true;
                Error(res, 411, "a run must be sent with its Content-Length");
                return R::Handled;
            }
            // The order of these tests matters: nine digits at most, and digits only, are what
            // keep std::stoll from throwing.
            if (!length.empty() && (length.size() > 9 ||
                                    !std::all_of(length.begin(), length.end(),
                                                 [](char c) { return c >= '0' && c <= '9'; }) ||
                                    std::stoll(length) > static_cast<int64_t>(kMaxBody))) {
                closeAfterAnswer = true;
                Error(res, 413, "the request's body is over 1 MiB");
                return R::Handled;
            }
            return R::Unhandled;
        }
        if (api && req.method == "OPTIONS") {
            // A preflight has no body to read; one that comes with a body is not read.
            const std::string length = req.get_header_value("Content-Length");
            closeAfterAnswer =
                req.has_header("Transfer-Encoding") || (!length.empty() && length != "0");
            res.status = 204;
            res.set_header("Allow", "GET, HEAD, POST, OPTIONS");
            res.set_header("Access-Control-Allow-Methods", "GET, HEAD, POST, OPTIONS");
            res.set_header("Access-Control-Allow-Headers", "Content-Type, If-None-Match");
            res.set_header("Access-Control-Max-Age", "86400");
            return R::Handled;
        }
        if (req.method != "GET" && req.method != "HEAD") {
            closeAfterAnswer = true;
            res.set_header("Allow", api ? "GET, HEAD, POST, OPTIONS" : "GET, HEAD, POST");
            Error(res, 405,
                  api ? "the board's API answers GET, HEAD, POST and OPTIONS only"
                      : "the board answers GET, HEAD and POST only");
            return R::Handled;
        }
        // HEAD takes the same path as GET; httplib sends the headers and leaves out the content.
        Guard(res, [&] { Get(req, res); });
        return R::Handled;
    }

    void Get(const httplib::Request& req, httplib::Response& res) {
        const std::string& path = req.path;
        if (path == "/api/daily") return GetDaily(res);
        if (path == "/api/board") return GetBoard(req, res);
        // "/api/runs/" is 10 characters long, so "/api/runs/42" leaves "42".
        if (path.rfind("/api/runs/", 0) == 0) return GetRun(path.substr(10), res);
        // Unknown API paths stop here, so a file of the site can never answer under /api.
        if (path == "/api" || path.rfind("/api/", 0) == 0)
            return Error(res, 404, "there is no such part of the API");
        const auto file = site_.Find(path);
        if (!file) return Error(res, 404, "there is no such page");
        res.status = 200;
        res.set_content(file->content, file->type.c_str());
        // Browsers may keep the page but must ask again before using it.
        res.set_header("Cache-Control", "no-cache");
    }

    void GetDaily(httplib::Response& res) {
        const int64_t now = config_.clock();
        const int64_t today = DayOf(now);
        Json j;
        j["day"] = DayText(CivilFromDays(today));
        j["start"] = DailyStartText(today);
        SetJson(res, 200, JsonText(j));
        // Whole seconds to the next UTC day, then held between 1 and 300: at noon 43200 becomes
        // 300, two minutes before midnight stays 120, and in the last half second 0 becomes 1. An
        // answer is thus not cached far into the next day.
        const int64_t untilTomorrow = ((today + 1) * 86400000 - now) / 1000;
        res.set_header("Cache-Control", "public, max-age=" + std::to_string(std::clamp<int64_t>(
                                                                 untilTomorrow, 1, 300)));
    }

    // Without parameters this gives the board of all runs, the first 20 entries. A value that
    // cannot be read is answered with a 400, not replaced by the default.
    void GetBoard(const httplib::Request& req, httplib::Response& res) {
        auto param = [&](const char* name) -> std::optional<std::string> {
            if (!req.has_param(name)) return std::nullopt;
            return req.get_param_value(name);
        };
        BoardKey key;
        const std::string board = param("board").value_or("all");
        if (board == "daily")
            key.daily = true;
        else if (board != "all")
            return Error(res, 400, "board must be all or daily");
        const int64_t now = config_.clock();
        // `day` is looked at only for the daily board, and today is used when it is absent. The
        // parsed date is written out again, so the key always holds the form DayText gives.
        if (key.daily) {
            const auto day = param("day");
            if (day) {
                const auto parsed = ParseDay(*day);
                if (!parsed) return Error(res, 400, "day must be a date written YYYY-MM-DD");
                key.day = DayText(*parsed);
            } else {
                key.day = DayText(CivilFromDays(DayOf(now)));
            }
        }
        const std::string live = param("live").value_or("0");
        if (live == "1" || live == "true")
            key.live = true;
        else if (live != "0" && live != "false")
            return Error(res, 400, "live must be 0 or 1");
        const auto limitText = param("limit");
        // An absent limit means 20, while a present but bad one, such as "0" or "101", gives
        // nullopt and the 400 below.
        const auto limit = limitText ? Whole(*limitText, 1, 100) : std::optional<int64_t>(20);
        if (!limit) return Error(res, 400, "limit must be a whole number from 1 to 100");
        const auto offsetText = param("offset");
        const auto offset =
            offsetText ? Whole(*offsetText, 0, kMaxOffset) : std::optional<int64_t>(0);
        if (!offset)
            return Error(res, 400,
                         "offset must be a whole number from 0 to " + std::to_string(kMaxOffset));

        Json entries = Json::array();
        for (const BoardRow& row : store_.Board(key, *limit, *offset)) {
            Json e;
            e["rank"] = row.rank;
            e["id"] = row.id;
            e["name"] = row.name;
            e["tenths"] = row.tenths;
            e["time"] = TimeText(row.tenths);
            e["at"] = IsoTime(row.atMs);
            entries.push_back(std::move(e));
        }
        Json j;
        j["board"] = key.daily ? "daily" : "all";
        j["day"] = key.daily ? Json(key.day) : Json(nullptr);
        j["entries"] = std::move(entries);
        const std::string body = JsonText(j);
        // The tag is made from the answer's own text, so any change in the entries changes it. It
        // is the first 32 hex digits of the SHA-256, in the quotes that the header requires.
        const std::string etag = "\"" + Sha256Hex(body).substr(0, 32) + "\"";
        // A day's board is final an hour after the day.
        bool final = false;
        if (key.daily) {
            // Can be dereferenced without a test because `key.day` was written by DayText above.
            const auto day = ParseDay(key.day);
            final = DaysFromCivil(*day) * 86400000 + 86400000 + kDailyGraceMs + 60000 < now;
        }
        res.set_header("ETag", etag);
        res.set_header("Cache-Control", final ? "public, max-age=3600" : "public, max-age=5");
        // Comes after the two headers are set, so a 304 carries them as well and renews the cached
        // copy's lifetime.
        if (req.get_header_value("If-None-Match") == etag) {
            res.status = 304;
            return;
        }
        SetJson(res, 200, body);
    }

    void GetRun(const std::string& idText, httplib::Response& res) {
        int64_t id = 0;
        // Eighteen digits always fit in 64 bits, so std::stoll cannot throw. A malformed id gets
        // the same 404 as one that is not held.
        if (idText.empty() || idText.size() > 18 ||
            !std::all_of(idText.begin(), idText.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return Error(res, 404, "there is no such run");
        id = std::stoll(idText);
        const auto run = store_.FindRun(id);
        if (!run) return Error(res, 404, "there is no such run");
        Json j = EntryJson(run->first);
        j["dailyTenths"] = run->first.dailyTenths ? Json(*run->first.dailyTenths) : Json(nullptr);
        j["at"] = IsoTime(run->first.atMs);
        j["ticks"] = run->first.ticks;
        j["demo"] = run->second;
        SetJson(res, 200, JsonText(j));
        // A run never changes.
        res.set_header("Cache-Control", "public, max-age=86400");
    }

    // The ranks are not part of the entry: the store is asked for them at each call, once for the
    // whole board and once more for the day's. `dailyRank` is null unless the entry has both a day
    // and a daily time.
    Json EntryJson(const RunEntry& e) {
        Json j;
        j["id"] = e.id;
        j["name"] = e.name;
        j["tenths"] = e.tenths;
        j["time"] = TimeText(e.tenths);
        j["daily"] = e.daily ? Json(*e.daily) : Json(nullptr);
        j["live"] = e.live;
        j["rank"] = store_.Rank({false, "", false}, NameKeyOf(e), e.tenths, e.atMs, e.id);
        if (e.daily && e.dailyTenths)
            j["dailyRank"] =
                store_.Rank({true, *e.daily, false}, NameKeyOf(e), *e.dailyTenths, e.atMs, e.id);
        else
            j["dailyRank"] = nullptr;
        return j;
    }

    static std::string NameKeyOf(const RunEntry& e) {
        // Names on the board passed the checks when they were first held.
        try {
            return CheckName(e.name).key;
        } catch (const Refused&) {
            // A held name that CheckName does not accept stands as its own key, so the entry can
            // still be shown.
            return e.name;
        }
    }

    // The ticket is stored with its time of issue. A run that names it later has its arrival
    // measured from that time, which is how PostRun tells whether it was played live.
    void PostTicket(httplib::Response& res) {
        const int64_t now = config_.clock();
        const std::string ticket = RandomHex(16);
        store_.AddTicket(ticket, now);
        // Now and then the tickets too old for any session are forgotten.
        if (now - lastSweepMs_.exchange(now) > 600000) store_.DropTickets(now - kTicketLifeMs);
        Json j;
        j["ticket"] = ticket;
        j["issued"] = IsoTime(now);
        SetJson(res, 200, JsonText(j));
        // A ticket answered from a cache would be shared or stale.
        res.set_header("Cache-Control", "no-store");
    }

    // The cheap checks come first, on the connection's thread; only a session that passes them
    // reaches a worker. A Refused thrown here becomes a 400 in Guard.
    void PostRun(const httplib::Request& req, httplib::Response& res) {
        // Taken before anything else, so that time spent in the queue or the replay does not count
        // against the run's day or its being live.
        const int64_t arrival = config_.clock();
        const Json body = ParseBody(req.body);
        const std::string nameText = TextField(body, "name");
        const std::string key = TextField(body, "key");
        const std::string demoText = TextField(body, "demo");
        std::optional<std::string> ticket;
        // A null ticket is the same as none.
        if (body.contains("ticket") && !body["ticket"].is_null()) {
            if (!body["ticket"].is_string() ||
                body["ticket"].get_ref<const std::string&>().size() > 64)
                throw Refused("ticket must be the text of a ticket the board issued");
            ticket = body["ticket"].get<std::string>();
        }
        const Name name = CheckName(nameText);
        CheckKey(key);
        const ReadSession session = ReadSentSession(demoText, config_.limits);
        res.set_header("Cache-Control", "no-store");

        // A session already on the board is answered with its entry, before any hashing or replay
        // and whatever name came with it.
        if (const auto before = store_.FindDemo(session.hash))
            return SetJson(res, 200, JsonText(EntryJson(*before)));
        // A snapshot: the name may be taken by someone else before Place is called, which is dealt
        // with after it.
        std::optional<NameHold> held = store_.FindName(name.key);

        // The expensive part, on a worker: the key's hash and the session's replay.
        struct Outcome {
            // What the worker hands back. `scores` counts only when the key matches and `refused`
            // is empty.
            bool keyMatches = true;
            NameHold hold;
            Scores scores;
            std::string refused;
        };
        // A promise cannot be copied, so a shared pointer keeps the job copyable. The job captures
        // everything by value and refers to nothing in this call.
        auto promise = std::make_shared<std::promise<Outcome>>();
        std::future<Outcome> future = promise->get_future();
        const bool queued = workers_.Offer([promise, held, key, session, shown = name.shown] {
            Outcome out;
            try {
                // A held name is checked against its stored salt and hash, and a wrong key skips
                // the replay. A free name gets a new salt, and the hold made here is what Place is
                // given to store.
                if (held) {
                    out.hold = *held;
                    out.keyMatches = SameHash(KeyHash(key, held->salt), held->keyHash);
                } else {
                    out.hold.shown = shown;
                    out.hold.salt = RandomHex(16);
                    out.hold.keyHash = KeyHash(key, out.hold.salt);
                }
                if (out.keyMatches) out.scores = PlaySession(session);
            } catch (const Refused& e) {
                out.refused = e.what();
            } catch (const std::exception& e) {
                out.refused = std::string("the session could not be played: ") + e.what();
            }
            // The two catches above turn failures into text so that this line is reached; the
            // connection's thread waits on it.
            promise->set_value(std::move(out));
        });
        if (!queued)
            return Later(res, 503, 5,
                         "the board has more sessions to play than it can; try again shortly");
        // Blocks this connection's thread until a worker is done. Other connections go on, since
        // they have threads of their own.
        Outcome out = future.get();
        if (!out.keyMatches) return Error(res, 403, "the name is held by another key");
        if (!out.refused.empty()) return Error(res, 400, out.refused);

        NewRun run;
        run.nameKey = name.key;
        run.name = out.hold;
        run.demoHash = session.hash;
        run.demo = session.text;
        // The board of all runs takes the session's best time, the daily board its first.
        run.tenths = out.scores.best;
        run.daily = DailyOf(session.startNanosSinceMidnight, arrival);
        if (run.daily) run.dailyTenths = out.scores.first;
        run.ticks = out.scores.ticks;
        run.atMs = arrival;
        run.ticket = ticket;
        const int64_t sessionNanos = out.scores.nanos;
        // Lets the store judge the ticket once it knows when it was issued. With an issue at
        // 1000000 ms and an arrival at 1600000 ms, PlayedLive compares the session's length with
        // 600000 ms. Note that the first argument is in nanoseconds and the second in
        // milliseconds.
        run.liveSince = [arrival, sessionNanos](int64_t issued) {
            return PlayedLive(sessionNanos, arrival - issued);
        };
        Placed placed = store_.Place(run);
        if (placed.outcome == Placed::Outcome::NameHeld && !held) {
            // The name was taken while the session played: by this key, or by another.
            if (const auto now = store_.FindName(name.key);
                now && SameHash(KeyHash(key, now->salt), now->keyHash)) {
                // This request hashed its key under a salt of its own, so its hash differs from
                // the stored one even for the same key. The second try carries the stored hold; it
                // is made only once.
                run.name = *now;
                placed = store_.Place(run);
            }
        }
        // 201 is for a run newly stored. 200 is for the same session stored by another request
        // while this one was being played.
        switch (placed.outcome) {
            case Placed::Outcome::NameHeld:
                return Error(res, 403, "the name is held by another key");
            case Placed::Outcome::SameDemo:
                return SetJson(res, 200, JsonText(EntryJson(placed.entry)));
            case Placed::Outcome::Stored:
                return SetJson(res, 201, JsonText(EntryJson(placed.entry)));
        }
    }

    static constexpr int64_t kMaxOffset = 100000;
    // Longer than any session the board plays, with the hour a run may take to arrive.
    static constexpr int64_t kTicketLifeMs = int64_t{26} * 3600 * 1000;

    ServerConfig config_;
    // Not owned: the store must outlive the server, whose jobs use it until the pools are joined.
    Store& store_;
    Site site_;
    RateLimit posts_;
    RateLimit reads_;
    Router router_;
    std::mutex mutex_;
    std::map<std::string, int> perAddress_;
    std::atomic<bool> stopping_{false};
    std::atomic<int64_t> lastSweepMs_{0};
    // -1 while there is no listener.
    int listener_ = -1;
    int port_ = 0;
    // Last, so that they are gone, every thread joined, before what their jobs use.
    WorkQueue workers_;
    // Declared after `workers_` and so destroyed first: a connection waiting in PostRun still
    // needs a worker to finish its session.
    WorkQueue connections_;
};

BoardServer::BoardServer(ServerConfig config, Store& store)
    : impl_(std::make_unique<Impl>(std::move(config), store)) {}

// Defined here, where Impl is complete, as the unique_ptr needs in order to delete it.
BoardServer::~BoardServer() = default;

bool BoardServer::Listen(std::string& error) {
    return impl_->Listen(error);
}

int BoardServer::port() const {
    return impl_->port();
}

// Blocks until Stop is called, so Stop has to come from elsewhere. Without a successful Listen the
// descriptor is -1, which poll ignores, and nothing would be accepted. Connections still open on
// return are finished by their pool.
void BoardServer::Serve() {
    impl_->Serve();
    impl_->CloseListener();
}

void BoardServer::Stop() {
    impl_->Stop();
}

}  // namespace naj::board
