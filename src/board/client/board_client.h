// The program's side of the world board: its address, and requests to it that are bounded as any
// outside input is. A board is someone else's server: every answer is read only up to
// kMaxAnswerBytes, and every request, from its connection to its answer's last byte, ends within
// its time, whatever the server does (a connection that stalls, headers that trickle, an answer
// without end).
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

#include "base/error.h"

namespace naj::board {

// A run's demo is at most the 1 MiB a board takes; its answer carries it as JSON text, escaped.
inline constexpr size_t kMaxAnswerBytes = size_t{4} << 20;
inline constexpr std::chrono::seconds kConnectTime{5};
// The longest the board may stay silent while it answers.
inline constexpr std::chrono::seconds kSilentTime{15};
// A read (a ticket, a run) whole; a run sent, which the board plays before it answers.
inline constexpr std::chrono::seconds kReadTime{30};
// A ticket is asked for as a session starts, which waits for it no longer than this.
inline constexpr std::chrono::seconds kTicketTime{10};
inline constexpr std::chrono::seconds kSendTime{60};

// A board's address: http://HOST[:PORT][/PATH] (or https://), the API under PATH/api/.
struct BoardAddress {
    std::string scheme;  // "http" or "https"
    std::string host;    // a name, an IPv4 address or an IPv6 one in brackets
    int port = 0;
    std::string path;  // what comes before api/: "/" or "/PATH/"
    // The address as the program names it: scheme://host[:port]/path, ending in '/'.
    std::string text() const;
};

// Whether this build reaches https:// boards (cpp-httplib built with OpenSSL).
bool HttpsAvailable();

// `text` read as a board's address; a Refusal naming `what` ("--board") and why when it is none
// (no http:// or https://, a user or password, a query, no host, a bad port).
BoardAddress ParseBoardAddress(const std::string& what, const std::string& text);

// The board could not be asked, or its answer could not be used: "board http://h/: cannot
// connect: ...". A failed operation: status kExitFailure.
class BoardFailure : public PlatformError {
  public:
    explicit BoardFailure(const std::string& report) : PlatformError(kExitFailure, report) {}
};

struct BoardAnswer {
    int status = 0;
    std::string body;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string header(const std::string& lowerName) const;
};

// The bounds of a request (a test makes them small).
struct BoardLimits {
    size_t answerBytes = kMaxAnswerBytes;
    std::chrono::seconds connect = kConnectTime;
    std::chrono::seconds silent = kSilentTime;
    std::chrono::seconds read = kReadTime;
    std::chrono::seconds send = kSendTime;
    std::chrono::seconds ticket = kTicketTime;
};

class BoardClient {
  public:
    explicit BoardClient(BoardAddress address, BoardLimits limits = {})
        : address_(std::move(address)), limits_(limits) {}
    const BoardAddress& address() const { return address_; }
    const BoardLimits& limits() const { return limits_; }

    // `path` is below the board's address ("api/daily"). Any status is an answer; a request that
    // cannot be made or whose answer breaks the bounds is a BoardFailure.
    // A GET is read whole within limits().read; a POST within `whole`.
    BoardAnswer Get(const std::string& path) const;
    BoardAnswer Post(const std::string& path, const std::string& json,
                     std::chrono::seconds whole) const;

    // The start of every report about this board: "board http://h:8080/".
    std::string Named() const { return "board " + address_.text(); }

  private:
    BoardAnswer Send(const std::string& method, const std::string& path, const std::string& body,
                     std::chrono::seconds whole) const;
    BoardAddress address_;
    BoardLimits limits_;
};

}  // namespace naj::board
