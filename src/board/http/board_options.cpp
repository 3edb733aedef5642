/*
 * Turns the command line of the board's program into a BoardOptions, or throws Refused with words
 * that name the bad option. ParseBoardOptions walks the arguments once and changes only what they
 * mention, so the defaults in ServerConfig stand for the rest. It hands addresses to ParseListen
 * and numbers to Count.
 */
#include "board/http/board_options.h"

#include "board/verify/verify.h"

namespace naj::board {

const char* const kBoardUsage =
    "usage: najcas-board [--listen HOST:PORT] [--db URL] [--site DIR] [--workers N]\n"
    "                    [--queue N] [--posts-per-minute N] [--reads-per-minute N]\n"
    "  --listen HOST:PORT     where to answer (default 127.0.0.1:8080)\n"
    "  --db URL               sqlite:PATH (default: board.sqlite in the user's data folder)\n"
    "                         or postgresql://USER@HOST:PORT/DB?...\n"
    "  --site DIR             the game's page to serve beside the API\n"
    "  --workers N            sessions played at once (default: one a core)\n"
    "  --queue N              sessions waiting to be played (default: 4 a worker)\n"
    "  --posts-per-minute N   runs and tickets one address may send a minute (default 30;\n"
    "                         0: no limit)\n"
    "  --reads-per-minute N   other requests one address may make a minute (default 6000)\n";

namespace {

// Takes digits only, so a sign, a space or an empty text is refused, while "007" reads as 7. Nine
// digits at most are accepted, so the largest readable value is 999999999, above every upper bound
// used below.
int64_t Count(const std::string& option, const std::string& text, int64_t lo, int64_t hi) {
    bool ok = !text.empty() && text.size() <= 9;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            ok = false;
        else
            v = v * 10 + (c - '0');
    }
    if (!ok || v < lo || v > hi)
        throw Refused(option + ": '" + text + "' is not a whole number from " + std::to_string(lo) +
                      " to " + std::to_string(hi));
    return v;
}

}  // namespace

// Splits at the last colon: "[::1]:8080" gives host ::1 and port 8080, while "::1:8080" is refused
// because an IPv6 host needs its brackets. `host` and `port` are written only on success.
bool ParseListen(const std::string& text, std::string& host, int& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    std::string h = text.substr(0, colon);
    const std::string p = text.substr(colon + 1);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']')
        h = h.substr(1, h.size() - 2);
    else if (h.find(':') != std::string::npos)
        return false;
    // Five digits reach 99999 at most, which fits an int; the check against 65535 comes after the
    // loop. Port 0 passes.
    if (p.empty() || p.size() > 5) return false;
    int v = 0;
    for (char c : p) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > 65535) return false;
    host = h.empty() ? "0.0.0.0" : h;
    port = v;
    return true;
}

BoardOptions ParseBoardOptions(const std::vector<std::string>& args, size_t cores) {
    BoardOptions o;
    o.server.workers = cores < 1 ? 1 : cores;
    for (size_t i = 0; i < args.size(); ++i) {
        // `a` stays bound to the option's own text even after value() moves `i` on, so messages
        // name the option and not its value.
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        if (a == "--version") {
            o.version = true;
            continue;
        }
        // Takes the next argument whatever it looks like, even one that begins with dashes, and
        // steps over it so that the loop does not read it as an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw Refused(a + " needs a value");
            return args[++i];
        };
        if (a == "--listen") {
            const std::string v = value();
            if (!ParseListen(v, o.server.host, o.server.port))
                throw Refused("--listen: '" + v + "' is not HOST:PORT");
        } else if (a == "--db") {
            o.db = value();
        } else if (a == "--site") {
            o.server.site = value();
            o.siteGiven = true;
        } else if (a == "--workers") {
            o.server.workers = static_cast<size_t>(Count(a, value(), 1, 1024));
        } else if (a == "--queue") {
            o.server.queue = static_cast<size_t>(Count(a, value(), 1, 100000));
        } else if (a == "--posts-per-minute") {
            o.server.postsPerMinute = static_cast<double>(Count(a, value(), 0, 100000000));
        } else if (a == "--reads-per-minute") {
            o.server.readsPerMinute = static_cast<double>(Count(a, value(), 0, 100000000));
        } else {
            throw Refused("unknown option '" + a + "'");
        }
    }
    return o;
}

}  // namespace naj::board
