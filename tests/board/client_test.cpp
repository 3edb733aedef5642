// The program's client of the board: its addresses, the ticket kept in a demo, the board's
// refusals in words, and the bounds it keeps against a server that is no board (answers without
// end, that trickle, that stop, that are not JSON).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "board/board_support.h"
#include "board/client/board_api.h"
#include "board/client/board_client.h"
#include "replay/demo_text.h"

namespace naj::board::testing {
namespace {

// The last test binds the name 'Ana' to this key, so that another key asking for the name is
// refused.
const std::string kKey = "k3y-of-the-tests-0123456789";

TEST(BoardAddress, ReadsABoardsAddressAndRefusesWhatIsNone) {
    // Each address is paired with its normal form: scheme and host in small letters, port 80 of
    // http left out, and a path that ends in '/'. A ticket names its board in this form.
    const std::pair<std::string, std::string> good[] = {
        {"http://board.example", "http://board.example/"},
        {"http://board.example/", "http://board.example/"},
        {"HTTP://Board.Example:80/", "http://board.example/"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"http://[fe80::1]/", "http://[fe80::1]/"},
        {"http://h/najcas", "http://h/najcas/"},
        {"http://h/a/b/", "http://h/a/b/"},
        {"https://h", "https://h/"},
        {"https://h:8443/x", "https://h:8443/x/"},
    };
    for (const auto& [text, named] : good) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseBoardAddress("--board", text).text(), named);
    }
    // The brackets stay part of an IPv6 host, which keeps its colons apart from the one before the
    // port.
    const BoardAddress v6 = ParseBoardAddress("--board", "http://[::1]:9/p");
    EXPECT_EQ(v6.host, "[::1]");
    EXPECT_EQ(v6.port, 9);
    EXPECT_EQ(v6.path, "/p/");

    // Each address is paired with a piece of the refusal it must get. Ports 0 and 65536 lie just
    // outside the range, and "8o" ends in a letter, so a parser that stopped after the 8 would
    // wrongly take it.
    const std::pair<std::string, std::string> bad[] = {
        {"board.example", "no http://"},
        {"ftp://h/", "not http:// or https://"},
        {"http://", "no host"},
        {"http:///x", "no host"},
        {"http://user:pw@h/", "no user or password"},
        {"http://h/?board=x", "has no query"},
        {"http://h/#top", "has no query"},
        {"http://h:/", "a ':' without a port"},
        {"http://h:0/", "the port is a number from 1 to 65535"},
        {"http://h:65536/", "the port is a number from 1 to 65535"},
        {"http://h:8o/", "the port is a number from 1 to 65535"},
        {"http://h_x/", "a host name is letters"},
        {"http://h x/", "a host name is letters"},
        {"http://[::1/", "without its ']'"},
        {"http://[::g]/", "not an IPv6 address"},
        {"http://[::1]x/", "something after the host"},
        {"http://h/a b", "its path is"},
        {"http://h/%2e%2e/", "its path is"},
        {std::string("http://h/\r\nX: y", 16), "its path is"},
    };
    for (const auto& [text, why] : bad) {
        SCOPED_TRACE(text);
        try {
            ParseBoardAddress("--board", text);
            ADD_FAILURE() << "taken";
        } catch (const Refusal& r) {
            const std::string said = r.what();
            // rfind with position 0 looks only at the start: the message must open with the
            // option's name and the quoted address.
            EXPECT_EQ(said.rfind("--board: '", 0), 0u) << said;
            EXPECT_NE(said.find(why), std::string::npos) << said;
            // One line, whatever the address held.
            EXPECT_EQ(said.find_first_of("\r\n"), std::string::npos) << said;
        }
    }
}

TEST(BoardTicket, KeptInACommentTheReplayIgnoresAndFoundForItsBoardOnly) {
    const BoardAddress here = ParseBoardAddress("--board", "http://here:8080/");
    const BoardAddress there = ParseBoardAddress("--board", "http://there/");
    const std::string plain = DemoText("10:00:00", {"20 a", "200 b"}, 300);
    const Demo demo = ParseDemo(plain, "plain");
    const std::string kept = FormatDemo(demo, {{0, TicketComment("0f1e2d", here)}});
    // The line break at the front of the searched text means the ticket stands on a line of its
    // own after the demo's first line.
    EXPECT_NE(kept.find("\n# board ticket 0f1e2d for http://here:8080/\n"), std::string::npos)
        << kept;
    // The demo read back is the same demo, so the session replays as it did.
    EXPECT_EQ(FormatDemo(ParseDemo(kept, "kept")), FormatDemo(demo));

    EXPECT_EQ(TicketInDemo(kept, here), "0f1e2d");
    // Filled with the address a ticket was kept for when that is not the board asked about, so a
    // caller can tell "for another board" from "no ticket at all".
    std::string other;
    EXPECT_EQ(TicketInDemo(kept, there, &other), std::nullopt);
    EXPECT_EQ(other, "http://here:8080/");
    EXPECT_EQ(TicketInDemo(plain, here), std::nullopt);
    // Lines that only look like one are no ticket; DOS line ends are read.
    const std::string odd =
        "# board ticket\n# board ticket a for\n# board ticket a from http://here:8080/\n"
        "# board ticket a for http://here:8080/ more\n#board ticket a for http://here:8080/\n"
        "start 10:00:00 # board ticket a for http://here:8080/\n";
    // In turn: no ticket or address, no address, "from" in place of "for", a word too many, no
    // space after the '#', and a comment that does not begin its line.
    EXPECT_EQ(TicketInDemo(odd, here), std::nullopt);
    // If the '\r' were kept as part of the address, it would not match and the ticket would be
    // lost.
    EXPECT_EQ(TicketInDemo("# board ticket b7 for http://here:8080/\r\n", here), "b7");
}

// A server of the test's own on the loopback, that answers each connection with `answer`
// (handed the connection once the request's headers are in) until the test ends.
class FakeBoard {
  public:
    explicit FakeBoard(std::function<void(int fd, const std::atomic<bool>& stop)> answer)
        : answer_(std::move(answer)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port asked for is 0 and the system picks a free one; getsockname then
        // reads it back for Client.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(listener_, 8), 0);
        socklen_t size = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
        // Started last, when the listener and port are set. The socket already listens, so a
        // client may connect before the thread first polls.
        serving_ = std::thread([this] { Serve(); });
    }
    ~FakeBoard() {
        // Serve and the running answer both watch this flag, and an answer that ignored it could
        // keep the join waiting forever. The listener is closed only after the join, so Serve
        // never polls a closed descriptor.
        stop_ = true;
        serving_.join();
        ::close(listener_);
    }
    BoardClient Client(BoardLimits limits) const {
        return BoardClient(
            ParseBoardAddress("--board", "http://127.0.0.1:" + std::to_string(port_) + "/"),
            limits);
    }

    // Writes all of `text`; false once the client has gone.
    static bool Write(int fd, const std::string& text) {
        size_t sent = 0;
        while (sent < text.size()) {
            // send may take only part of the text, hence the loop. Without MSG_NOSIGNAL, writing
            // to a client that has hung up would raise SIGPIPE and end the whole test program,
            // where here it just returns false.
            const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

  private:
    void Serve() {
        // One connection is served at a time; others wait in the listen queue until the current
        // answer returns.
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The wait is cut to 50 ms so that stop_ is looked at often even when nobody connects.
            if (::poll(&p, 1, 50) != 1) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            std::string head;
            char buf[4096];
            // The headers may come in several pieces, so the blank line that ends them is sought
            // in all that has been read so far, not in the last piece. A request body is not
            // waited for.
            while (!stop_ && head.find("\r\n\r\n") == std::string::npos) {
                pollfd q{fd, POLLIN, 0};
                if (::poll(&q, 1, 50) != 1) continue;
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                // The client closed or the read failed; the answer is still called, and its writes
                // then find out for themselves.
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            answer_(fd, stop_);
            ::close(fd);
        }
    }

    std::function<void(int, const std::atomic<bool>&)> answer_;
    // Set by the test's thread and read by the serving one, hence atomic.
    std::atomic<bool> stop_{false};
    int listener_ = -1;
    int port_ = 0;
    std::thread serving_;
};

// A whole answer of 200 with `body`.
std::string Ok(const std::string& body) {
    // The length lets the client know the answer is whole without waiting for the connection to
    // close.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Gives the message of the BoardFailure that `ask` throws, checking its exit code on the way. When
// nothing is thrown it gives "(no failure)", which a test can also look for to show that a request
// succeeded. Exceptions of unrelated types pass through and fail the test.
std::string FailureOf(const std::function<void()>& ask) {
    try {
        ask();
    } catch (const BoardFailure& e) {
        EXPECT_EQ(e.code(), kExitFailure);
        return e.what();
    }
    return "(no failure)";
}

TEST(BoardClient, AServerThatIsNoBoardIsBoundedInSizeAndTime) {
    BoardLimits small;
    // This is 65536, the number the messages below name.
    small.answerBytes = 64 * 1024;
    // Shorter than the bounds on a whole request, so an answer that stalls is reported as silence,
    // and one that trickles runs on to the 2 s bound.
    small.silent = std::chrono::seconds(1);
    small.read = std::chrono::seconds(2);
    small.ticket = std::chrono::seconds(2);
    struct Case {
        const char* name;
        std::function<void(int, const std::atomic<bool>&)> answer;
        std::string said;
    };
    const Case cases[] = {
        {"a length over the bound",
         [](int fd, const std::atomic<bool>&) {
             // Only one byte of the body is sent, so the refusal has to come from the declared
             // length, not from counting what arrives.
             FakeBoard::Write(fd, "HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n{");
         },
         "its answer is over 65536 bytes"},
        {"an answer without end, in chunks",
         [](int fd, const std::atomic<bool>& stop) {
             if (!FakeBoard::Write(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
                 return;
             // Hex 1000 is 4096 bytes. Sixteen chunks come to exactly 65536, so the seventeenth
             // goes over the bound.
             const std::string chunk = "1000\r\n" + std::string(4096, 'x') + "\r\n";
             while (!stop && FakeBoard::Write(fd, chunk)) {
             }
         },
         "its answer is over 65536 bytes"},
        {"an answer without end, closed by nothing",
         [](int fd, const std::atomic<bool>& stop) {
             // With neither a length nor chunks, the body lasts until the connection closes, so
             // the client has only its own count of bytes to stop by.
             if (!FakeBoard::Write(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
             while (!stop && FakeBoard::Write(fd, std::string(4096, 'y'))) {
             }
         },
         "its answer is over 65536 bytes"},
        {"silence after the headers",
         [](int fd, const std::atomic<bool>& stop) {
             // One byte of the ten promised, then the connection is held open: closing it would
             // make this a broken answer, not a silent one.
             FakeBoard::Write(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{");
             while (!stop) ::usleep(10000);
         },
         "the board was silent for 1 s"},
        // Never silent long, never done: only the whole request's bound ends it.
        {"headers that trickle",
         [](int fd, const std::atomic<bool>& stop) {
             // The header line never ends. A byte every 100 ms stays well under the 1 s of silence
             // allowed, and some twenty bytes in 2 s come nowhere near the size bound.
             if (!FakeBoard::Write(fd, "HTTP/1.1 200 OK\r\n")) return;
             while (!stop && FakeBoard::Write(fd, "X")) ::usleep(100000);
         },
         "no whole answer within 2 s"},
        {"a body that trickles",
         [](int fd, const std::atomic<bool>& stop) {
             // The declared 50000 is under the size bound, and at ten bytes a second the body
             // would take over an hour, so neither size nor silence can end the request first.
             if (!FakeBoard::Write(fd, "HTTP/1.1 200 OK\r\nContent-Length: 50000\r\n\r\n")) return;
             while (!stop && FakeBoard::Write(fd, " ")) ::usleep(100000);
         },
         "no whole answer within 2 s"},
        {"an answer that is not JSON",
         [](int fd, const std::atomic<bool>&) { FakeBoard::Write(fd, Ok("<html></html>")); },
         "is not a board's (not a JSON object)"},
        {"JSON without a ticket",
         [](int fd, const std::atomic<bool>&) { FakeBoard::Write(fd, Ok("{\"ticket\": 17}")); },
         "is not a board's (no 'ticket' of the right kind)"},
        {"a ticket that would break the demo's line",
         [](int fd, const std::atomic<bool>&) {
             // Decoded, the JSON escape is a real line break. Kept in a demo's comment, such a
             // ticket would put "end 1" on a line of its own, where a replay would read it.
             FakeBoard::Write(fd, Ok("{\"ticket\": \"a\\nend 1\"}"));
         },
         "its ticket is not one word"},
        {"a redirect is not followed",
         [](int fd, const std::atomic<bool>&) {
             FakeBoard::Write(fd,
                              "HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\n"
                              "Content-Length: 0\r\n\r\n");
         },
         "POST api/tickets answered 302"},
        {"a closed connection", [](int, const std::atomic<bool>&) {}, "the answer broke off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case; leaving the loop body sets its stop flag, which ends the
        // answers that would otherwise go on.
        const FakeBoard fake(c.answer);
        const std::string said = FailureOf([&] { AskTicket(fake.Client(small)); });
        // The port differs from run to run, so the check goes no further than the colon before it.
        EXPECT_EQ(said.rfind("board http://127.0.0.1:", 0), 0u) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    // What a board says is printed as text: no byte of it reaches the terminal as a control.
    const FakeBoard hostile([](int fd, const std::atomic<bool>&) {
        // Holds an escape character, the control U+009B, a line break and a carriage return, all
        // written as JSON escapes so that they become real controls only once the answer is
        // parsed.
        const std::string body =
            "{\"id\": 1, \"name\": \"A\\u001b[2J\\u009b1m\\nB\", \"tenths\": 20, "
            "\"time\": \"0:02.0\\r\", \"live\": false, \"rank\": 1, \"daily\": null}";
        FakeBoard::Write(fd, "HTTP/1.1 201 Created\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    const PlacedRun shown = SendRun(hostile.Client(small), "A", kKey, "najcas-demo 1\n", {});
    // Each control becomes one space, U+009B too although it takes two bytes in UTF-8; the
    // printable rest, such as "[2J", stays.
    EXPECT_EQ(shown.name, "A [2J 1m B");
    EXPECT_EQ(shown.time, "0:02.0 ");
    // A board's run fetched is bounded the same way.
    const FakeBoard endless([](int fd, const std::atomic<bool>& stop) {
        if (!FakeBoard::Write(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
        while (!stop && FakeBoard::Write(fd, std::string(4096, 'z'))) {
        }
    });
    EXPECT_NE(FailureOf([&] { FetchRun(endless.Client(small), "1"); }).find("is over 65536 bytes"),
              std::string::npos);
}

TEST(BoardClient, TheBoardsRefusalsInPlainWords) {
    ServerConfig config = TestBoard::Quiet();
    // Six a minute is one every 10 s, after a burst of three. The board's clock is never moved in
    // this test, so no allowance comes back between posts and the wait told is exactly 10 s.
    config.postsPerMinute = 6;
    config.postBurst = 3;
    TestBoard board("sqlite", config);
    const BoardClient client(
        ParseBoardAddress("--board", "http://127.0.0.1:" + std::to_string(board.port())));
    const std::string first = DemoText("10:00:00", {"20 a", "200 b", "240 c"}, 600);
    const PlacedRun placed = SendRun(client, "Ana", kKey, first, std::nullopt);
    EXPECT_FALSE(placed.already);
    EXPECT_EQ(placed.name, "Ana");
    // Twenty tenths of a second, the same time that is written "0:02.0" below.
    EXPECT_EQ(placed.tenths, 20);
    EXPECT_EQ(placed.time, "0:02.0");
    EXPECT_EQ(placed.rank, 1);
    EXPECT_FALSE(placed.live);
    EXPECT_EQ(FetchRun(client, std::to_string(placed.id)).demo.find("najcas-demo 1\n"), 0u);

    // Ends one tick later than the first, so it is a different demo and the refusal below is about
    // the name alone.
    const std::string second = DemoText("10:00:00", {"20 a", "200 b", "240 c"}, 601);
    // 'ANA' is refused because of 'Ana', so names are compared without regard to case. This
    // refused post still uses up the second place in the burst.
    EXPECT_NE(FailureOf([&] {
                  SendRun(client, "ANA", "another-key-0123456789", second, {});
              }).find("the name 'ANA' is held by another player's key; choose another name"),
              std::string::npos);
    // The third run sent in the burst, then the limit: when to come back is said.
    EXPECT_NE(FailureOf([&] { SendRun(client, "Bo", kKey, second, {}); }).find("(no failure)"),
              std::string::npos);
    // The fourth post, one more than the burst holds. Its demo is again a new one, so only the
    // limit can be what refuses it.
    const std::string limited =
        FailureOf([&] { SendRun(client, "Bo", kKey, DemoText("10:00:00", {"20 a"}, 602), {}); });
    EXPECT_NE(limited.find("takes no more runs from this address for now; send it again in 10 s"),
              std::string::npos)
        << limited;
    // Too large to send: said before anything is sent.
    const std::string huge =
        FailureOf([&] { SendRun(client, "Bo", kKey, first + std::string(kMaxRunBody, '#'), {}); });
    // The padding alone is kMaxRunBody long, so the request is over the bound whatever else it
    // holds. This address has no posts left by now, so a request that did go out would have met
    // the limit's message instead.
    EXPECT_NE(huge.find("too large for a board"), std::string::npos) << huge;
    EXPECT_NE(huge.find("it was not sent"), std::string::npos) << huge;
    // Fetching still works after the posts have run out, since Quiet sets no limit on reads. Only
    // two runs were placed here, and the board's answer for an unknown one is put in words that
    // name the number asked for.
    EXPECT_NE(FailureOf([&] { FetchRun(client, "999"); }).find("there is no run 999 on the board"),
              std::string::npos);
}

}  // namespace
}  // namespace naj::board::testing
