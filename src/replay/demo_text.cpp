/*
 * Converts demo text to a Demo and back. ParseDemo checks the size and gives the text to a Parser,
 * which cuts comments, splits each line into words and lets Item store what they say; LoadDemo
 * reads a file first and then does the same. The order checks look back at what is already stored,
 * so lines must be handled in file order, and the first fault ends the parse with a DemoError
 * naming file and line. FormatDemo merges keys, clock lines, comments and the break by tick, in an
 * order the parser accepts.
 */
#include "replay/demo_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "base/hex.h"
#include "base/read_file.h"
#include "runtime/clock.h"
#include "runtime/keys.h"

namespace naj {
namespace {

// FormatDemo writes this line and the reports quote it, but CheckHeader compares its two words
// separately: a new version has to be changed there too.
constexpr std::string_view kHeader = "najcas-demo 1";

// The words are views into the line and last only as long as the text behind it. A carriage return
// counts as a blank, so files with CRLF line ends read the same.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t p = 0;
    while (p < line.size()) {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\r')) ++p;
        size_t q = p;
        while (q < line.size() && line[q] != ' ' && line[q] != '\t' && line[q] != '\r') ++q;
        // After trailing blanks q equals p at the end of the line, and no empty word is added.
        if (q > p) words.push_back(line.substr(p, q - p));
        p = q;
    }
    return words;
}

// Decimal digits only, no sign: the ticks and the fields of a time.
std::optional<int64_t> ParseCount(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must fill the whole word, so "12x" fails; a value too large for 64 bits comes
    // back as an error from from_chars.
    if (error != std::errc() || end != digits.data() + digits.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

bool AllDigits(std::string_view text) {
    // The empty case needs its own test, since all_of is true for an empty range.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A word of the file as a report shows it: in quotes, at most its first 80 bytes (not cutting a
// UTF-8 character), control bytes and backslashes escaped, so that a report stays one line whole
// even where the file holds NUL bytes or line breaks of its own.
std::string Quoted(std::string_view word) {
    return QuotedForReport(word, '"');
}

// Good for one parse: the line counter and the lines noted for single items are not reset, and
// Parse moves the demo out at the end.
class Parser {
  public:
    explicit Parser(const std::string& fileName) : fileName_(fileName) {}

    Demo Parse(std::string_view text) {
        bool haveHeader = false;
        size_t p = 0;
        while (p < text.size()) {
            size_t eol = text.find('\n', p);
            // A last line without a line break still counts; p then lands past the end and stops
            // the loop.
            if (eol == std::string_view::npos) eol = text.size();
            std::string_view line = text.substr(p, eol - p);
            p = eol + 1;
            // Counted before blank and comment lines are skipped, so reports give the line's real
            // place in the file.
            ++line_;
            // A '#' cuts the line even in the middle of a word: "end 5#x" is read as "end 5".
            // Without one, find gives npos and the line stays whole.
            line = line.substr(0, line.find('#'));
            const std::vector<std::string_view> words = Words(line);
            if (words.empty()) continue;
            // The first line with words on it has to be the header; comments and blank lines may
            // stand before it.
            if (!haveHeader) {
                CheckHeader(words);
                haveHeader = true;
                continue;
            }
            Item(words);
        }
        if (!haveHeader) {
            // With no header found the counter stands at the last line, or at 0 for an empty text;
            // the report points at the top instead.
            line_ = 1;
            Fail("missing header: the first line must be \"" + std::string(kHeader) + "\"");
        }
        // A member is not moved by a plain return; without the move the whole demo would be
        // copied.
        return std::move(demo_);
    }

  private:
    // As this does not return, callers can use a value straight after the check that would have
    // failed.
    [[noreturn]] void Fail(const std::string& what) const {
        throw DemoError(fileName_ + ":" + std::to_string(line_) + ": " + what);
    }

    void CheckHeader(const std::vector<std::string_view>& words) {
        // Tested before the general case, so "najcas-demo 2" is reported as a version and not as a
        // bad header.
        if (words.size() == 2 && words[0] == "najcas-demo" && words[1] != "1") {
            Fail("unsupported demo version " + Quoted(words[1]) + " (this program reads " +
                 Quoted(kHeader) + ")");
        }
        if (words.size() != 2 || words[0] != "najcas-demo") {
            Fail("bad header: the first line must be \"" + std::string(kHeader) + "\"");
        }
    }

    // The count leaves out the item's own word: "key" with a count of 2 needs three words. Item
    // calls this before it touches words[1] or words[2], which may not exist otherwise.
    void Arguments(const std::vector<std::string_view>& words, size_t count) const {
        const std::string item(words[0]);
        if (words.size() < count + 1) {
            Fail(item + ": missing argument (expected " + std::to_string(count) + ")");
        }
        if (words.size() > count + 1) Fail(item + ": extra argument " + Quoted(words[count + 1]));
    }

    // Lines count from 1, so 0 means not seen yet. The line is noted at once, for the report
    // should the item come again.
    void Once(int& seenOn, std::string_view item) const {
        if (seenOn != 0) {
            Fail("duplicate " + std::string(item) + " (first on line " + std::to_string(seenOn) +
                 ")");
        }
        seenOn = line_;
    }

    int64_t Tick(std::string_view item, std::string_view word) const {
        const auto tick = ParseCount(word);
        if (!tick)
            Fail(std::string(item) + ": bad tick " + Quoted(word) + " (a whole number >= 0)");
        if (*tick > kLastDemoTick) {
            Fail(std::string(item) + ": tick " + std::to_string(*tick) +
                 " is past the last tick a demo may name (" + std::to_string(kLastDemoTick) +
                 ", 366 days of play)");
        }
        return *tick;
    }

    void Item(const std::vector<std::string_view>& words) {
        const std::string_view item = words[0];
        // Unknown words are refused before the check for an item after end, so a misspelt item
        // below the end line is reported as unknown. This also leaves "end" as the sole item for
        // the last branch below.
        if (item != "start" && item != "record" && item != "key" && item != "late" &&
            item != "wait" && item != "break" && item != "end") {
            Fail("unknown item " + Quoted(item));
        }
        if (endLine_ != 0) Fail("item after end (end on line " + std::to_string(endLine_) + ")");
        if (item == "start") {
            Arguments(words, 1);
            Once(startLine_, item);
            if (!demo_.keys.empty()) {
                Fail("start after the first key (line " + std::to_string(demo_.keys[0].line) + ")");
            }
            demo_.startNanosSinceMidnight = StartTime(words[1]);
        } else if (item == "record") {
            Arguments(words, 1);
            Once(recordLine_, item);
            demo_.record = Record(words[1]);
        } else if (item == "key") {
            Arguments(words, 2);
            // The tick is checked before the key's name, so a line wrong in both is reported for
            // its tick. The line number is kept with the key for later order reports.
            const int64_t tick = InOrder(item, words[1]);
            auto code = KeyCodeFromName(words[2]);
            if (!code) Fail("key: unknown key name " + Quoted(words[2]));
            demo_.keys.push_back(DemoKey{tick, std::move(*code), line_});
        } else if (item == "late" || item == "wait") {
            Arguments(words, 2);
            const int64_t tick = InOrder(item, words[1]);
            const auto call = ParseCount(words[2]);
            if (!call || *call < 1) {
                Fail(std::string(item) + ": bad clock reading " + Quoted(words[2]) +
                     " (a whole number >= 1)");
            }
            if (*call > kLastDemoReading) {
                Fail(std::string(item) + ": clock reading " + std::to_string(*call) +
                     " is past the last reading a demo may name (" +
                     std::to_string(kLastDemoReading) + ", one every 10 ns for 366 days)");
            }
            // Readings must rise from line to line, with one exception: "late 5 3" may be followed
            // by "wait 5 3". The reverse order, or the same kind twice at one reading, fails.
            const auto kind = item == "late" ? DemoClock::Kind::Late : DemoClock::Kind::Wait;
            // A call can pass late edges on entry and then wait longer, in that order.
            if (!demo_.clock.empty() && (*call < demo_.clock.back().call ||
                                         (*call == demo_.clock.back().call &&
                                          !(demo_.clock.back().kind == DemoClock::Kind::Late &&
                                            kind == DemoClock::Kind::Wait)))) {
                Fail(std::string(item) + ": clock reading " + std::to_string(*call) +
                     " is not after reading " + std::to_string(demo_.clock.back().call) +
                     " on line " + std::to_string(demo_.clock.back().line));
            }
            demo_.clock.push_back(DemoClock{kind, tick, *call, line_});
        } else if (item == "break") {
            Arguments(words, 1);
            Once(breakLine_, item);
            // The break's tick is stored after its own order check, so it is held against the keys
            // and clock lines above it; from then on later items are held against it.
            demo_.breakTick = InOrder(item, words[1]);
        } else {
            Arguments(words, 1);
            Once(endLine_, item);
            demo_.endTick = InOrder(item, words[1]);
        }
    }

    // The tick of a key, clock, break or end line, which may not go back before the lines above
    // it.
    int64_t InOrder(std::string_view item, std::string_view word) const {
        const int64_t tick = Tick(item, word);
        const std::string head = std::string(item) + ": tick " + std::to_string(tick);
        // Entries get into the lists through this check, so the last one holds the list's highest
        // tick and is enough to compare with. Equal ticks pass: after a key at tick 10, "late 10
        // 1" is in order and "late 9 1" is not.
        if (!demo_.keys.empty() && tick < demo_.keys.back().tick) {
            Fail(head + " goes back before tick " + std::to_string(demo_.keys.back().tick) +
                 " of the key on line " + std::to_string(demo_.keys.back().line));
        }
        if (!demo_.clock.empty() && tick < demo_.clock.back().tick) {
            Fail(head + " goes back before tick " + std::to_string(demo_.clock.back().tick) +
                 " of the line " + std::to_string(demo_.clock.back().line));
        }
        if (demo_.breakTick && tick < *demo_.breakTick) {
            Fail(head + " goes back before the break at tick " + std::to_string(*demo_.breakTick));
        }
        return tick;
    }

    // HH:MM:SS with an optional fraction of up to 9 digits, or a whole tick count since midnight.
    int64_t StartTime(std::string_view word) const {
        // A word without colons is a tick count. One too long for 64 bits passes AllDigits but not
        // ParseCount, and gets the same report as one past the day.
        if (AllDigits(word)) {
            const auto ticks = ParseCount(word);
            if (!ticks || *ticks >= kTicksPerDay) {
                Fail("start: tick count " + Quoted(word) + " is not within a day (0 to " +
                     std::to_string(kTicksPerDay - 1) + ")");
            }
            return TickEdgeNanos(*ticks);
        }
        const std::string bad = "start: bad time " + Quoted(word) +
                                " (HH:MM:SS with an optional fraction, or a tick count)";
        const size_t colon1 = word.find(':');
        const size_t colon2 =
            colon1 == std::string_view::npos ? colon1 : word.find(':', colon1 + 1);
        if (colon2 == std::string_view::npos) Fail(bad);
        // A third colon stays in the seconds, where the length and digit checks refuse it.
        const std::string_view hh = word.substr(0, colon1);
        const std::string_view mm = word.substr(colon1 + 1, colon2 - colon1 - 1);
        std::string_view ss = word.substr(colon2 + 1);
        std::string_view fraction;
        // Tells "12:00:00." with its empty fraction, which is an error, from "12:00:00" without
        // one.
        bool hasPoint = false;
        if (const size_t point = ss.find('.'); point != std::string_view::npos) {
            fraction = ss.substr(point + 1);
            ss = ss.substr(0, point);
            hasPoint = true;
        }
        // The hour may have one digit, the minute and second need two: "7:05:00" passes, "7:5:00"
        // does not. The readings below rely on these checks, as they use ParseCount's result
        // without testing it.
        if (hh.empty() || hh.size() > 2 || !AllDigits(hh) || mm.size() != 2 || !AllDigits(mm) ||
            ss.size() != 2 || !AllDigits(ss) ||
            (hasPoint && (fraction.empty() || fraction.size() > 9 || !AllDigits(fraction)))) {
            Fail(bad);
        }
        const int64_t hours = *ParseCount(hh);
        const int64_t minutes = *ParseCount(mm);
        const int64_t seconds = *ParseCount(ss);
        if (hours > 23) Fail("start: hour " + std::to_string(hours) + " is not 0 to 23");
        if (minutes > 59) Fail("start: minute " + std::to_string(minutes) + " is not 0 to 59");
        if (seconds > 59) Fail("start: second " + std::to_string(seconds) + " is not 0 to 59");
        int64_t nanos = 0;
        if (hasPoint) {
            nanos = *ParseCount(fraction);
            // Scales the digits to nanoseconds: ".25" is read as 25 and multiplied by ten seven
            // times, giving 250000000.
            for (size_t i = fraction.size(); i < 9; ++i) nanos *= 10;
        }
        // At most one nanosecond short of 24 hours, so the result stays within the day.
        return ((hours * 60 + minutes) * 60 + seconds) * kNanosPerSecond + nanos;
    }

    std::optional<std::string> Record(std::string_view word) const {
        // No record and a record of zero bytes are different things. The second needs a word of
        // its own, because a line's words cannot be empty.
        if (word == "none") return std::nullopt;
        if (word == "empty") return std::string();
        if (word.size() % 2 != 0) {
            Fail("record: odd number of hex digits (" + std::to_string(word.size()) +
                 "); two make a byte, or write \"none\" or \"empty\"");
        }
        std::string bytes;
        bytes.reserve(word.size() / 2);
        for (size_t i = 0; i < word.size(); i += 2) {
            const int high = HexDigitValue(word[i]);
            const int low = HexDigitValue(word[i + 1]);
            if (high < 0 || low < 0) {
                // Names the first bad digit of the pair: in "0g" the high digit is good, so the
                // report shows the one at i + 1.
                Fail("record: bad hex digit " + Quoted(word.substr(high < 0 ? i : i + 1, 1)));
            }
            bytes += static_cast<char>(high * 16 + low);
        }
        return bytes;
    }

    // A reference, so the name must outlive the parser; ParseDemo's parser is a temporary that
    // ends before its argument does.
    const std::string& fileName_;
    int line_ = 0;
    int startLine_ = 0;
    int recordLine_ = 0;
    int endLine_ = 0;
    int breakLine_ = 0;
    Demo demo_;
};

// For 0 to 99 only: 100 would give ':' as its first character.
std::string TwoDigits(int64_t value) {
    return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// Whole seconds as HH:MM:SS, a tick edge as its tick count, anything else with the fraction of
// a second it needs.
std::string StartText(int64_t nanos) {
    // StartTime could not read such a time back. The fault lies with the caller and not in a file,
    // hence no DemoError.
    if (nanos < 0 || nanos >= kNanosPerDay) {
        throw std::invalid_argument("demo start time outside the day: " + std::to_string(nanos) +
                                    " ns");
    }
    const int64_t tick = TickAt(nanos);
    // Whole seconds are left to the clock form, so midnight is written 00:00:00 and not 0. A tick
    // count is used only where its edge is exactly this nanosecond, so that reading it back loses
    // nothing.
    if (nanos % kNanosPerSecond != 0 && TickEdgeNanos(tick) == nanos && tick < kTicksPerDay) {
        return std::to_string(tick);
    }
    const int64_t seconds = nanos / kNanosPerSecond;
    std::string text = TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
                       TwoDigits(seconds % 60);
    if (int64_t fraction = nanos % kNanosPerSecond; fraction != 0) {
        std::string digits = std::to_string(fraction);
        // Leading zeros restore the place value before trailing ones go: 5000000 ns becomes
        // "005000000" and then "005". The fraction is not zero here, so a digit remains.
        digits.insert(0, 9 - digits.size(), '0');
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text;
}

// The reverse of the parser's Record, with the same two words for a missing and an empty record.
std::string RecordText(const std::optional<std::string>& record) {
    if (!record) return "none";
    if (record->empty()) return "empty";
    return ToHex(*record);
}

void AppendComment(std::string& out, std::string_view comment) {
    out += '#';
    if (!comment.empty()) out += ' ';
    // A comment is one line; a line break inside it would start an item.
    for (const char c : comment) out += (c == '\n' || c == '\r') ? ' ' : c;
    out += '\n';
}

// A demo longer than a demo may be, of `size` bytes where that is known.
[[noreturn]] void TooLarge(const std::string& name, std::optional<uint64_t> size) {
    const std::string most =
        std::to_string(kMaxDemoBytes) + " bytes, " + std::to_string(kMaxDemoBytes >> 20) + " MiB";
    throw DemoError(
        name + ": " +
        (size ? std::to_string(*size) + " bytes, more than a demo may hold (" + most + ")"
              : "more than a demo may hold (" + most + ")"));
}

}  // namespace

Demo ParseDemo(std::string_view text, const std::string& fileName) {
    // A text of exactly the limit is still read.
    if (text.size() > kMaxDemoBytes) TooLarge(fileName, text.size());
    return Parser(fileName).Parse(text);
}

Demo LoadDemo(const std::string& path) {
    const FileRead file = ReadFileUpTo(path, kMaxDemoBytes);
    // A failed read is reported before the size is looked at, with the system's text for the error
    // number.
    if (file.error != 0) throw DemoError(path + ": cannot read: " + std::strerror(file.error));
    if (file.tooLarge) TooLarge(path, file.size);
    return ParseDemo(file.text, path);
}

// Keys and clock lines must each come in tick order already, as they are written in the order
// given; comments may come in any order.
std::string FormatDemo(const Demo& demo,
                       const std::vector<std::pair<int64_t, std::string>>& comments) {
    std::vector<std::pair<int64_t, std::string>> pending(comments);
    // Sorts a copy, and stably, so comments for the same tick keep the caller's order.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    // Room for the text at once: the header and start lines, about 16 bytes a key line and 20 a
    // clock line, two hex digits a byte of the record file. A guess; the text grows past it.
    out.reserve(64 + demo.keys.size() * 16 + demo.clock.size() * 20 +
                (demo.record ? demo.record->size() * 2 : 0));
    out += kHeader;
    out += '\n';
    out += "start " + StartText(demo.startNanosSinceMidnight) + '\n';
    out += "record " + RecordText(demo.record) + '\n';
    size_t next = 0;
    // Starts as true when there is no break, which keeps the code below from reading an absent
    // tick.
    bool breakWritten = !demo.breakTick;
    // Before an item at `tick`: the comments and the break that come before it.
    auto upTo = [&](int64_t tick) {
        // Comments for a tick go before its items, but the break goes after them: a break at 7
        // with keys at 7 and 8 is written between the two keys.
        for (; next < pending.size() && pending[next].first <= tick; ++next) {
            AppendComment(out, pending[next].second);
        }
        if (!breakWritten && *demo.breakTick < tick) {
            out += "break " + std::to_string(*demo.breakTick) + '\n';
            breakWritten = true;
        }
    };
    size_t nextClock = 0;
    auto clockUpTo = [&](int64_t tick) {
        for (; nextClock < demo.clock.size() && demo.clock[nextClock].tick <= tick; ++nextClock) {
            const DemoClock& c = demo.clock[nextClock];
            // Run for each clock line, so a comment or the break due between two of them is not
            // held back until the next key.
            upTo(c.tick);
            out += (c.kind == DemoClock::Kind::Late ? "late " : "wait ") + std::to_string(c.tick) +
                   ' ' + std::to_string(c.call) + '\n';
        }
    };
    for (const DemoKey& key : demo.keys) {
        // Clock lines go first, so those of the key's own tick stand above the key.
        clockUpTo(key.tick);
        upTo(key.tick);
        const std::string name = KeyNameFromCode(key.code);
        // Without a name the line would lack an argument and the parser would refuse the file, so
        // the write fails here instead.
        if (name.empty()) {
            throw std::invalid_argument("demo key at tick " + std::to_string(key.tick) +
                                        " is no key code");
        }
        out += "key " + std::to_string(key.tick) + ' ' + name + '\n';
    }
    // Writes the clock lines after the last key. The largest tick limits just these; comments and
    // the break are still placed by each line's own tick, and later ones are left for the lines
    // below.
    clockUpTo(INT64_MAX);
    for (; next < pending.size(); ++next) AppendComment(out, pending[next].second);
    // A break at or after the last item's tick is still unwritten. It has to come before the end
    // line, since the parser takes no item after that.
    if (!breakWritten) out += "break " + std::to_string(*demo.breakTick) + '\n';
    if (demo.endTick) out += "end " + std::to_string(*demo.endTick) + '\n';
    return out;
}

}  // namespace naj
