#include "app/core_state.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "backends/libretro/libretro_backend.h"
#include "base/error.h"
#include "replay/demo_text.h"
#include "runtime/clock.h"

namespace naj {
namespace {

using libretro::FramePacing;
using libretro::Pacing;

constexpr std::string_view kStateHeader = "najcas-state 3";
// The states of the cores before the pace and the clears: read as ever (they have neither).
constexpr std::string_view kSecondStateHeader = "najcas-state 2";
constexpr std::string_view kStateName = "najcas-state";
// The states of the first cores: no length, no checksum.
constexpr std::string_view kFirstStateHeader = "najcas-state 1";
constexpr std::string_view kSumItem = "sum ";
constexpr std::string_view kPaceItem = "pace ";
constexpr std::string_view kClearsItem = "clears ";
constexpr std::string_view kFourATick = "4-a-tick";
constexpr int kSumDigits = 8;
// Past the last tick a demo may name by a day: no frame of any session lies beyond it, and the
// run time of each frame up to it is far from the limits of the arithmetic (73 frames a second
// is more than either pacing gives).
constexpr int64_t kLastStateSecond = (kLastDemoTick / kTicksPerDay + 1) * kSecondsPerDay;
int64_t LastStateFrame(Pacing pacing) {
    return kLastStateSecond * (pacing == Pacing::Sixty ? libretro::kFramesPerSecond : 73);
}

// CRC-32 (the polynomial of zip and PNG, bits reflected), of a table made once.
uint32_t Crc32(std::string_view bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes) c = table[(c ^ static_cast<uint8_t>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string SumLine(std::string_view body) {
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08x", Crc32(body));
    return std::string(kSumItem) + std::to_string(body.size()) + " " + sum + "\n";
}

[[noreturn]] void Refuse(const std::string& why) {
    throw Refusal(why);
}

// A count written as FormatCoreState writes it: decimal digits, no sign, no leading zero.
int64_t WholeNumber(std::string_view word, const char* what) {
    int64_t value = -1;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    const bool canonical = !word.empty() && word[0] != '-' && (word[0] != '0' || word.size() == 1);
    if (!canonical || error != std::errc() || end != word.data() + word.size() || value < 0)
        Refuse(std::string("bad ") + what + " " + QuotedForReport(word, '"') + " (a whole number)");
    return value;
}

// The line of `text` from `at` up to its line break, and where the next one starts.
std::string_view Line(std::string_view text, size_t& at) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) Refuse("the state is cut short");
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    return line;
}

int64_t Item(std::string_view text, size_t& at, std::string_view name) {
    const std::string_view line = Line(text, at);
    if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
        line[name.size()] != ' ')
        Refuse("no '" + std::string(name) + "' line where it belongs");
    return WholeNumber(line.substr(name.size() + 1), std::string(name).c_str());
}

// The text before the last line, once that line has been found to seal it.
std::string_view Sealed(std::string_view text) {
    if (text.size() < 2 || text.back() != '\n') Refuse("the state is cut short");
    const size_t lineStart = text.find_last_of('\n', text.size() - 2);
    const size_t at = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    const std::string_view line = text.substr(at, text.size() - 1 - at);
    if (line.substr(0, kSumItem.size()) != kSumItem) Refuse("the state is cut short");
    const std::string_view words = line.substr(kSumItem.size());
    const size_t space = words.find(' ');
    if (space == std::string_view::npos || words.size() - space - 1 != kSumDigits)
        Refuse("the state is cut short or damaged");
    const int64_t length = WholeNumber(words.substr(0, space), "length");
    const std::string_view body = text.substr(0, at);
    if (length != static_cast<int64_t>(body.size()) || SumLine(body) != std::string(line) + "\n")
        Refuse("the state is cut short or damaged (its length or checksum does not match)");
    return body;
}

}  // namespace

std::string FormatCoreState(const CoreState& state) {
    std::string body = std::string(kStateHeader) + "\nframe " + std::to_string(state.frame) +
                       "\ntick " + std::to_string(state.tick) + "\n";
    if (state.pacing == Pacing::FourATick)
        body += std::string(kPaceItem) + std::string(kFourATick) + "\n";
    if (state.clears)
        body += std::string(kClearsItem) + std::to_string(state.clears->gameStart) + " " +
                std::to_string(state.clears->last) + "\n";
    body += FormatDemo(state.session);
    return body + SumLine(body);
}

CoreState ParseCoreState(std::string_view bytes) {
    // The frontend's buffer: the state, then zero bytes.
    const size_t end = std::min(bytes.find('\0'), bytes.size());
    if (std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end(),
                    [](char c) { return c != '\0'; }))
        Refuse("the state holds a zero byte of its own");
    const std::string_view text = bytes.substr(0, end);
    const std::string_view header = text.substr(0, text.find('\n'));
    if (header == kFirstStateHeader)
        Refuse("a state saved by an older version of the core (" + std::string(header) +
               "), which this one cannot play on; this one saves " + std::string(kStateHeader));
    if (header.substr(0, kStateName.size()) != kStateName)
        Refuse("not a state of this core (it begins " + QuotedForReport(header, '"') + ")");
    if (header != kStateHeader && header != kSecondStateHeader)
        Refuse("unsupported state version " + QuotedForReport(header, '"') + " (this core reads " +
               std::string(kSecondStateHeader) + " and " + std::string(kStateHeader) + ")");

    const std::string_view body = Sealed(text);
    size_t at = header.size() + 1;
    CoreState state;
    state.frame = Item(body, at, "frame");
    state.tick = Item(body, at, "tick");
    if (body.substr(at, kPaceItem.size()) == kPaceItem) {
        const std::string_view pace = Line(body, at).substr(kPaceItem.size());
        if (pace != kFourATick)
            Refuse("unknown pace " + QuotedForReport(pace, '"') + " (this core knows " +
                   std::string(kFourATick) + ")");
        state.pacing = Pacing::FourATick;
    }
    if (body.substr(at, kClearsItem.size()) == kClearsItem) {
        const std::string_view words = Line(body, at).substr(kClearsItem.size());
        const size_t space = words.find(' ');
        if (space == std::string_view::npos) Refuse("no last clear in the 'clears' line");
        const ScreenClears clears{WholeNumber(words.substr(0, space), "clear"),
                                  WholeNumber(words.substr(space + 1), "clear")};
        if (clears.gameStart < 1 || clears.last < clears.gameStart)
            Refuse("clears " + std::to_string(clears.gameStart) + " " +
                   std::to_string(clears.last) + " are not in the order of a session");
        state.clears = clears;
    }
    try {
        state.session = ParseDemo(body.substr(at), "the state's session");
    } catch (const DemoError& e) {
        Refuse(e.what());
    }

    // Where the session stood: nothing of it after its tick, its end (if it has ended) at it.
    const Demo& s = state.session;
    const int64_t t = state.tick;
    if (t > kLastDemoTick)
        Refuse("tick " + std::to_string(t) + " is past the last tick a session may reach (" +
               std::to_string(kLastDemoTick) + ")");
    const bool after = (!s.keys.empty() && s.keys.back().tick > t) ||
                       (!s.clock.empty() && s.clock.back().tick > t) ||
                       (s.breakTick && *s.breakTick > t);
    if (after) Refuse("the session goes on past its tick " + std::to_string(t));
    if (s.endTick && *s.endTick != t)
        Refuse("the session ended at tick " + std::to_string(*s.endTick) + ", not at its tick " +
               std::to_string(t));
    // The frame: by the end of a frame a game has passed every edge up to it and none after,
    // unless the clock passed edges of its own (a late line) or the game has ended, when it
    // stands still at its last tick while the frames go on.
    const TickClock edges(s.startNanosSinceMidnight);
    const bool late = std::any_of(s.clock.begin(), s.clock.end(), [](const DemoClock& c) {
        return c.kind == DemoClock::Kind::Late;
    });
    const FramePacing frames(state.pacing, s.startNanosSinceMidnight);
    const bool where = state.frame <= LastStateFrame(state.pacing) &&
                       (late || edges.EdgeTime(t) <= frames.End(state.frame)) &&
                       (s.endTick || frames.End(state.frame) < edges.EdgeTime(t + 1));
    if (!where)
        Refuse("frame " + std::to_string(state.frame) + " is not where a session at tick " +
               std::to_string(t) + " stands");
    return state;
}

}  // namespace naj
