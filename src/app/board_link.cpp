/*
 * Ties a run of the program to a world board: gets a ticket for a session about to be recorded,
 * sends a finished session, downloads one to watch, and keeps a key for each board address on
 * disk. A session to be sent passes the local file check and the ticket search before BoardKey
 * supplies the key. BoardKey reads the stored key, or writes a new one beside it, links it into
 * place and reads that back. Wrong options and files leave as Refusal, failed system calls as
 * PlatformError. Without the board's client, simpler versions of the other public functions take
 * over.
 */
#include "app/board_link.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/user_folders.h"
#include "base/error.h"
#include "base/hex.h"
#include "base/read_file.h"
#include "base/standard_streams.h"
#include "replay/demo_text.h"
#ifdef NAJCAS_HAVE_BOARD_CLIENT
#include "app/session.h"
#include "board/client/board_api.h"
#endif

namespace naj {

namespace {

constexpr char kKeysFolder[] = "board-keys";
// 24 random bytes, 48 hex digits: as the page makes its key.
constexpr size_t kKeyBytes = 24;
// These bounds judge a key read from disk, so a key file need not hold the 48 digits NewKey
// writes.
constexpr size_t kMinKey = 16;
constexpr size_t kMaxKey = 128;

// `error` is passed in because the callers' cleanup (close, unlink) may change errno before the
// report is made.
[[noreturn]] void KeyFailure(const std::string& path, const std::string& operation, int error) {
    throw PlatformError(kFileFailure,
                        FileFailureReport(kFileFailure, path, operation, std::strerror(error)));
}

// A board's address as a file name: every byte but letters, digits, '.' and '-' as %XX.
std::string FileNameOf(const std::string& address) {
    // '%' is itself escaped and '/' never stays, so two addresses cannot share a name and the
    // result is one path component. With ':' (0x3A) the high half gives '3' and the low half 'A':
    // "a:80" becomes "a%3A80".
    static const char kDigits[] = "0123456789ABCDEF";
    std::string name;
    for (const unsigned char c : address) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '-') {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += kDigits[c >> 4];
            name += kDigits[c & 15];
        }
    }
    return name;
}

// Spaces, control characters and line ends are refused. Bytes from 0x80 up fail as well, whether
// char is signed (negative, below 0x21) or unsigned (above 0x7e).
bool IsKey(const std::string& key) {
    if (key.size() < kMinKey || key.size() > kMaxKey) return false;
    for (const char c : key) {
        if (c < 0x21 || c > 0x7e) return false;
    }
    return true;
}

// The key kept at `path`; nullopt when there is no such file.
std::optional<std::string> ReadKey(const std::string& path) {
    // With O_NOFOLLOW a symbolic link at `path` is an error, not a missing file, so it is reported
    // and no key is made. Only ENOENT lets BoardKey go on to make one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        KeyFailure(path, "open board key", errno);
    }
    // Room for the longest key, its newline and one byte more. A file that fills all 130 bytes
    // still has at least 129 after the newline is dropped, so IsKey refuses it instead of taking a
    // cut-off key.
    char buffer[kMaxKey + 2];
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            KeyFailure(path, "read board key", error);
        }
        if (n == 0 || got + static_cast<size_t>(n) == sizeof buffer) {
            got += static_cast<size_t>(n);
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    std::string key(buffer, got);
    if (!key.empty() && key.back() == '\n') key.pop_back();
    if (!IsKey(key))
        throw PlatformError(kFileFailure,
                            path +
                                ": not a board key (16 to 128 printable characters); it is left "
                                "as it is: a key lost means a new name on that board");
    return key;
}

// getrandom may be interrupted or give fewer bytes than asked, so the loop goes on until all 24
// are filled; a key is never made from a partly filled buffer.
std::string NewKey() {
    unsigned char bytes[kKeyBytes];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw PlatformError(kExitFailure, std::string("cannot make a board key: the system's "
                                                          "random source failed: ") +
                                                  std::strerror(errno));
        got += static_cast<size_t>(n);
    }
    return ToHex(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// Takes over the cleanup on failure: it closes `fd` and removes the file at `path` before
// throwing. On success `fd` stays open and belongs to the caller, which still has to sync and
// close it.
void WriteAll(int fd, const std::string& text, const std::string& path) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(path.c_str());
            KeyFailure(path, "write board key", error);
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

// Throws rather than return an unusable key: a file that is there but holds no valid key ends in
// ReadKey's error and is never replaced.
std::string BoardKey(const std::string& address, bool* made) {
    if (made) *made = false;
    const auto data = UserDataFolder();
    if (!data)
        throw Refusal(
            "the board's key is kept in the user's data folder, and neither XDG_DATA_HOME nor "
            "HOME is set");
    const std::string folder = *data + "/" + kKeysFolder;
    const std::string path = folder + "/" + FileNameOf(address);
    if (auto key = ReadKey(path)) return *key;

    std::error_code ec;
    std::filesystem::create_directories(*data, ec);
    if (ec) KeyFailure(*data, "create folder", ec.value());
    // Made apart from the data folder above it, so that this one gets mode 0700. EEXIST is the
    // usual case once any board has a key.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        KeyFailure(folder, "create folder", errno);
    // Written whole beside it, then linked into place: two runs at once agree on one key, and
    // no key is ever written over.
    std::string temporary = folder + "/.new-key-XXXXXX";
    // mkstemp fills the X's in `temporary` itself, so from here on it names the real file, as the
    // unlink and link below need. It lies in the same folder because a hard link cannot cross file
    // systems.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) KeyFailure(folder, "create board key", errno);
    ::fchmod(fd, 0600);
    WriteAll(fd, NewKey() + "\n", temporary);
    // The contents must reach the disk before the name does; otherwise a crash could leave an
    // empty key file under the final name, which later runs would refuse.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        KeyFailure(temporary, "write board key", error);
    }
    ::close(fd);
    // link fails with EEXIST when the name is taken, where rename would replace the other run's
    // key. Its errno is saved because the unlink may change it.
    const int linked = ::link(temporary.c_str(), path.c_str());
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (linked != 0 && linkError != EEXIST) KeyFailure(path, "create board key", linkError);
    if (linked == 0) {
        // Syncs the folder so that the new name also survives a crash. A failure here is let pass:
        // the key is already in place and usable.
        if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        if (made) *made = true;
    }
    // Read back instead of returning the key just made: if another run linked first, the file
    // holds that run's key, and both must send the same one. `made` stays false for the run that
    // lost.
    if (auto key = ReadKey(path)) return *key;
    KeyFailure(path, "read board key", ENOENT);
}

#ifdef NAJCAS_HAVE_BOARD_CLIENT

namespace {

std::string DemoFileText(const std::string& path) {
    FileRead file = ReadFileUpTo(path, kMaxDemoBytes);
    if (file.error != 0) throw Refusal(path + ": cannot read: " + std::strerror(file.error));
    if (file.tooLarge)
        throw Refusal(path + ": more than a demo may hold (" + std::to_string(kMaxDemoBytes) +
                      " bytes)");
    // A member of a local is not moved by a plain return; without std::move the whole demo text
    // would be copied.
    return std::move(file.text);
}

// `asking` is the option that needs the board, named in the message. A headless run is not pointed
// to the settings file, since it reads none.
board::BoardClient BoardOf(const Options& o, const std::string& asking) {
    if (o.board.empty())
        throw Refusal(asking + " needs a board: give --board URL" +
                      (o.headless ? std::string(" (a headless run reads no settings file)")
                                  : ", or board = URL in the settings file "
                                    "(~/.config/najcas/najcas.conf)"));
    return board::BoardClient(board::ParseBoardAddress(o.boardOrigin, o.board));
}

std::string Ranked(int64_t rank) {
    return "rank " + std::to_string(rank);
}

}  // namespace

std::optional<std::string> RecordingTicketComment(
    const Options& o, const std::function<void(const std::string&)>& note) {
    // Only a live session has a ticket: a replay recorded again was not played now.
    if (o.board.empty() || o.recordDemo.empty() || !o.playDemo.empty() || !o.watchId.empty())
        return std::nullopt;
    // Declared outside the two try blocks so that they can treat failures differently: a bad
    // address may end the run, a board that fails to answer never does.
    std::optional<board::BoardClient> client;
    try {
        client.emplace(board::ParseBoardAddress(o.boardOrigin, o.board));
    } catch (const Refusal& r) {
        // The command line's own address is a bad option; the settings file's only a note.
        if (o.boardOrigin == "--board") throw;
        note(std::string(r.what()) + "; the session is recorded without a ticket");
        return std::nullopt;
    }
    try {
        return board::TicketComment(board::AskTicket(*client), client->address());
    } catch (const board::BoardFailure& e) {
        note(std::string(e.what()) +
             ": no ticket; the session plays and is recorded as ever (put on the board, it counts, "
             "only not as played live)");
        return std::nullopt;
    }
}

int SubmitSession(const Options& o) {
    const board::BoardClient client = BoardOf(o, "--submit");
    const std::string text = DemoFileText(o.submitDemo);
    // A session the board cannot read is refused here, with its line, and never sent.
    LoadSessionDemo({o.submitDemo, text}, "a session sent to a board");
    std::string other;
    // No ticket with `other` filled means the demo holds one for a different board; with both
    // empty it holds none. Either way the run is sent.
    const auto ticket = board::TicketInDemo(text, client.address(), &other);
    if (!ticket && !other.empty())
        ReportLine(o.submitDemo + ": its ticket is from the board " + other +
                   ", not this one: sent without it, so it does not count as played live");
    // Asked for only after the demo has passed its check, so a refused file does not leave a new
    // key behind.
    bool made = false;
    const std::string key = BoardKey(client.address().text(), &made);
    const board::PlacedRun run = board::SendRun(client, o.name, key, text, ticket);
    std::string out;
    if (run.already)
        out += "This session was on the board already, as " + run.name + "'s run " +
               std::to_string(run.id) + ".\n";
    else
        out += run.name + "'s run is on the board " + client.address().text() + " as run " +
               std::to_string(run.id) + ".\n";
    out += "score " + run.time + " (" + std::to_string(run.tenths) + " tenths)\n";
    out += "all time: " + Ranked(run.rank) + "\n";
    if (run.daily && run.dailyRank)
        out += "the day's run of " + *run.daily + ": " + Ranked(*run.dailyRank) + "\n";
    // A run that is not live is told apart by whether a ticket was sent: plain "no" means the
    // board had one and still did not count it as live.
    out += std::string("played live: ") +
           (run.live ? "yes"
            : ticket ? "no"
                     : "no (no ticket)") +
           "\n";
    if (made)
        out += "A key for this board was made and kept in the data folder" +
               (run.already ? std::string(".") : ": the name " + run.name + " is held by it.") +
               " Keep it: a key lost means a new name.\n";
    PutStandard(stdout, out);
    return 0;
}

// The name made here stands in for a file name when the demo is loaded, so errors in it point to
// the run and its board.
WatchedRun FetchWatchedRun(const Options& o) {
    const board::BoardClient client = BoardOf(o, "--watch");
    board::BoardRun run = board::FetchRun(client, o.watchId);
    return {"run " + o.watchId + " of " + client.Named(), std::move(run.demo)};
}

#else

// Same signatures as above, so callers need no condition of their own. Here recording goes on with
// a note, while the two functions below refuse, as they have nothing to do without a board.
std::optional<std::string> RecordingTicketComment(
    const Options& o, const std::function<void(const std::string&)>& note) {
    if (!o.board.empty() && !o.recordDemo.empty())
        note(
            "this najcas is built without the board's client: the session is recorded without "
            "a ticket");
    return std::nullopt;
}

int SubmitSession(const Options&) {
    throw Refusal(
        "--submit: this najcas is built without the board's client (cpp-httplib and "
        "nlohmann-json)");
}

WatchedRun FetchWatchedRun(const Options&) {
    throw Refusal(
        "--watch: this najcas is built without the board's client (cpp-httplib and "
        "nlohmann-json)");
}

#endif

}  // namespace naj
