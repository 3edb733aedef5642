/*
 * Reads a board's address from text and carries out single HTTP requests to it, bounded in size
 * and in time. ParseBoardAddress brings an address to one normal form, on which text() and the
 * joining of request paths rely. Get and Post both end in Send, which makes a client for that one
 * request, counts the answer's bytes as they arrive and has a second thread shut the connection
 * when the time is up. What goes wrong on the way becomes a BoardFailure, while any HTTP status is
 * returned for the caller to judge.
 */
#include "board/client/board_client.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace naj::board {

namespace {

// The bytes pass as unsigned char because std::tolower is undefined for a negative char.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool HostCharacter(char c, bool bracketed) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.') return true;
    return bracketed && c == ':';
}

// '%' is not among them, so escapes are refused along with spaces, and an accepted path can go
// into a request unchanged.
bool PathCharacter(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string Seconds(std::chrono::seconds s) {
    return std::to_string(s.count()) + " s";
}

}  // namespace

std::string BoardAddress::text() const {
    const bool usual = (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
    return scheme + "://" + host + (usual ? "" : ":" + std::to_string(port)) + path;
}

// Settled when the program is built, by the same macro that decides in Send whether an SSLClient
// can be made.
bool HttpsAvailable() {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    return true;
#else
    return false;
#endif
}

BoardAddress ParseBoardAddress(const std::string& what, const std::string& text) {
    // Only builds the Refusal; each check throws it itself.
    const auto refuse = [&](const std::string& why) {
        return Refusal(what + ": " + QuotedForReport(text, '\'') + " is not a board's address (" +
                       why + "); a board is http://HOST[:PORT][/PATH]");
    };
    BoardAddress a;
    const size_t colon = text.find("://");
    if (colon == std::string::npos) throw refuse("no http://");
    a.scheme = Lower(text.substr(0, colon));
    if (a.scheme != "http" && a.scheme != "https") throw refuse("not http:// or https://");
    if (a.scheme == "https" && !HttpsAvailable())
        throw refuse("this najcas is built without TLS: http:// only");
    const std::string rest = text.substr(colon + 3);
    const size_t end = rest.find_first_of("/?#");
    const std::string authority = rest.substr(0, end);
    const std::string path = end == std::string::npos ? "" : rest.substr(end);
    if (authority.find('@') != std::string::npos) throw refuse("a board needs no user or password");
    if (path.find_first_of("?#") != std::string::npos)
        throw refuse("a board's address has no query");
    std::string portText;
    // Brackets need their own branch: the colons inside an IPv6 address would otherwise be taken
    // for the start of a port.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) throw refuse("an IPv6 address without its ']'");
        // The brackets stay in `host`, so that text() can put a port after them; Send takes them
        // off for the socket.
        a.host = authority.substr(0, close + 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty() && after[0] != ':') throw refuse("something after the host");
        if (!after.empty()) portText = after.substr(1);
        // Only the characters are checked here, not how they are grouped.
        const std::string inside = a.host.substr(1, a.host.size() - 2);
        if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            }))
            throw refuse("not an IPv6 address");
    } else {
        const size_t portAt = authority.find(':');
        a.host = authority.substr(0, portAt);
        if (portAt != std::string::npos) portText = authority.substr(portAt + 1);
        if (!std::all_of(a.host.begin(), a.host.end(),
                         [](char c) { return HostCharacter(c, false); }))
            throw refuse("a host name is letters, digits, '-' and '.'");
    }
    if (a.host.empty()) throw refuse("no host");
    a.host = Lower(a.host);
    a.port = a.scheme == "https" ? 443 : 80;
    if (authority.find(':') != std::string::npos && authority.back() == ':')
        throw refuse("a ':' without a port");
    if (!portText.empty()) {
        // The limit of five digits comes before std::stoi, so the conversion cannot overflow:
        // 99999 is the most it sees, and the range check below refuses it.
        if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            }))
            throw refuse("the port is a number from 1 to 65535");
        a.port = std::stoi(portText);
        if (a.port < 1 || a.port > 65535) throw refuse("the port is a number from 1 to 65535");
    }
    if (!std::all_of(path.begin(), path.end(), PathCharacter))
        throw refuse("its path is letters, digits and '/', '-', '.', '_', '~'");
    // The path is made to begin and end in '/', so "api/runs" can be appended directly: no path
    // gives "/api/runs", and "/b" gives "/b/api/runs".
    a.path = path.empty() || path[0] != '/' ? "/" + path : path;
    if (a.path.back() != '/') a.path += '/';
    return a;
}

// The name must be given in lower case, as Send stores them; an absent header and an empty one
// both give "".
std::string BoardAnswer::header(const std::string& lowerName) const {
    const auto it = headers.find(lowerName);
    return it == headers.end() ? "" : it->second;
}

BoardAnswer BoardClient::Get(const std::string& path) const {
    return Send("GET", path, "", kReadTime);
}

// `json` may be empty, as for a ticket. `whole` is the caller's choice because a run takes the
// board longer to answer than a ticket.
BoardAnswer BoardClient::Post(const std::string& path, const std::string& json,
                              std::chrono::seconds whole) const {
    return Send("POST", path, json, whole);
}

// Blocks the caller until the answer is whole or has failed. `body` is used for a POST only.
BoardAnswer BoardClient::Send(const std::string& method, const std::string& path,
                              const std::string& body, std::chrono::seconds whole) const {
    // The host as a socket takes it: an IPv6 address without its brackets.
    std::string host = address_.host;
    if (!host.empty() && host.front() == '[') host = host.substr(1, host.size() - 2);
    // Held as the base class, so that plain and TLS clients share the code below.
    // ParseBoardAddress refuses https in a build without TLS, so an address it made does not fall
    // back to a plain connection.
    std::unique_ptr<httplib::ClientImpl> client;
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    if (address_.scheme == "https")
        client = std::make_unique<httplib::SSLClient>(host, address_.port);
#endif
    if (!client) client = std::make_unique<httplib::ClientImpl>(host, address_.port);
    client->set_connection_timeout(limits_.connect);
    // These limit each single wait for data, not their sum: a server that sends a byte every few
    // seconds never exceeds them. The watchdog below bounds the total.
    client->set_read_timeout(limits_.silent);
    client->set_write_timeout(limits_.silent);
    client->set_keep_alive(false);
    // A redirect comes back as its own status, so a run and its key are not sent on to another
    // address.
    client->set_follow_location(false);

    BoardAnswer answer;
    bool tooLarge = false;
    httplib::Request request;
    request.method = method;
    request.path = address_.path + path;
    request.set_header("Accept", "application/json");
    if (method == "POST") {
        request.body = body;
        request.set_header("Content-Type", "application/json");
    }
    // Called once the headers are in and before the body, so an answer that announces too much is
    // given up early. Twelve digits at most keep std::stoull from overflowing, and anything longer
    // counts as too large. An absent or odd short length passes, since the receiver below counts
    // for itself.
    request.response_handler = [&](const httplib::Response& r) {
        const std::string length = r.get_header_value("Content-Length");
        const bool number = !length.empty() && length.size() <= 12 &&
                            std::all_of(length.begin(), length.end(), [](char c) {
                                return std::isdigit(static_cast<unsigned char>(c));
                            });
        if ((number && std::stoull(length) > limits_.answerBytes) ||
            (!number && length.size() > 12)) {
            tooLarge = true;
            return false;
        }
        return true;
    };
    // Tested before appending, so the body never exceeds the bound even when the announced length
    // was missing or false.
    request.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
        if (answer.body.size() + size > limits_.answerBytes) {
            tooLarge = true;
            return false;
        }
        answer.body.append(data, size);
        return true;
    };

    // Whatever the server does, the request ends in its time: past it, the connection is shut.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool late = false;
    // wait_for gives false only when the time has run out with `done` still unset. The flag also
    // covers an answer that arrives before this thread starts to wait: it then returns at once.
    // stop() makes the blocked send below return with an error.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, whole, [&] { return done; })) {
            late = true;
            client->stop();
        }
    });
    httplib::Result result = client->send(request);
    {
        // Set under the mutex, so the change cannot slip in between the watchdog's test of `done`
        // and its sleep, which would leave it waiting out the full time.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_all();
    // The join must come before `late` is read and before the locals the watchdog refers to go
    // away; destroying a thread that is not joined ends the program.
    watchdog.join();

    const std::string named = Named() + ": ";
    // `late` and `tooLarge` are looked at before the result, because stopping or cancelling a
    // request also makes it fail, and the library's error would then hide the real reason.
    if (late) throw BoardFailure(named + "no whole answer within " + Seconds(whole));
    if (tooLarge)
        throw BoardFailure(named + "its answer is over " + std::to_string(limits_.answerBytes) +
                           " bytes, more than a board sends; is it a board?");
    if (!result) {
        std::string why;
        switch (result.error()) {
            case httplib::Error::Connection:
                why = "cannot connect (no server answers there, or the network is down)";
                break;
            case httplib::Error::ConnectionTimeout:
                why = "no connection within " + Seconds(limits_.connect);
                break;
            case httplib::Error::Read:
                why =
                    "the answer broke off, or the board was silent for " + Seconds(limits_.silent);
                break;
            case httplib::Error::Write:
                why = "the connection broke while sending";
                break;
            case httplib::Error::SSLConnection:
            case httplib::Error::SSLLoadingCerts:
            case httplib::Error::SSLServerVerification:
                why = "the secure connection failed (" + httplib::to_string(result.error()) + ")";
                break;
            default:
                why = "the request failed (" + httplib::to_string(result.error()) + ")";
                break;
        }
        throw BoardFailure(named + why);
    }
    // The body is already in `answer`, put there by the receiver; only status and headers are
    // still to be copied.
    answer.status = result->status;
    for (const auto& [name, value] : result->headers) answer.headers.emplace(Lower(name), value);
    return answer;
}

}  // namespace naj::board
