// A long session, played by the autoplayer and replayed by the real program: every frame of
// every game keeps the rules of play, the best time is never lost, and the program's memory does
// not grow with the length of the session. NAJCAS_SOAK_FRAMES sets the length (200000 frames by
// default; tools/soak.sh runs ten million).
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "replay/demo_text.h"
#include "support/autoplay.h"
#include "support/child_process.h"
#include "support/run_program.h"

namespace naj::testing {
namespace {

int64_t SoakFrames() {
    const char* text = std::getenv("NAJCAS_SOAK_FRAMES");
    const int64_t frames = text ? std::atoll(text) : 0;
    return frames > 0 ? frames : 200000;
}

// One flat JSON object as the trace writes it: names, and values as they stand in the line.
class FlatObject {
  public:
    bool Parse(std::string_view line) {
        fields_.clear();
        size_t i = 0;
        auto skip = [&] {
            while (i < line.size() && (line[i] == ' ' || line[i] == ',')) ++i;
        };
        if (line.empty() || line[0] != '{') return false;
        ++i;
        for (;;) {
            skip();
            if (i >= line.size()) return false;
            if (line[i] == '}') return i + 1 == line.size();
            if (line[i] != '"') return false;
            const size_t nameEnd = line.find('"', i + 1);
            if (nameEnd == std::string_view::npos || nameEnd + 1 >= line.size() ||
                line[nameEnd + 1] != ':') {
                return false;
            }
            const std::string_view name = line.substr(i + 1, nameEnd - i - 1);
            i = nameEnd + 2;
            size_t end = i;
            if (i < line.size() && line[i] == '"') {
                for (end = i + 1; end < line.size() && line[end] != '"'; ++end) {
                    if (line[end] == '\\') ++end;
                }
                if (end >= line.size()) return false;
                ++end;
            } else {
                end = line.find_first_of(",}", i);
                if (end == std::string_view::npos || end == i) return false;
            }
            fields_.emplace_back(name, line.substr(i, end - i));
            i = end;
        }
    }
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    // A whole number; `ok` turns false when it is missing or is none.
    int64_t Int(std::string_view name, bool& ok) const {
        const std::string_view* raw = Find(name);
        int64_t value = 0;
        if (!raw) {
            ok = false;
            return 0;
        }
        const auto [end, error] = std::from_chars(raw->data(), raw->data() + raw->size(), value);
        if (error != std::errc() || end != raw->data() + raw->size()) ok = false;
        return value;
    }
    double Number(std::string_view name, bool& ok) const {
        const std::string_view* raw = Find(name);
        double value = 0;
        if (!raw) {
            ok = false;
            return 0;
        }
        const auto [end, error] = std::from_chars(raw->data(), raw->data() + raw->size(), value);
        if (error != std::errc() || end != raw->data() + raw->size()) ok = false;
        return value;
    }
    // A string with its escapes undone; each \u00XX is the byte XX.
    std::string Text(std::string_view name, bool& ok) const {
        const std::string_view* raw = Find(name);
        if (!raw || raw->size() < 2 || raw->front() != '"') {
            ok = false;
            return {};
        }
        std::string text;
        for (size_t i = 1; i + 1 < raw->size(); ++i) {
            char c = (*raw)[i];
            if (c == '\\') {
                c = (*raw)[++i];
                if (c == 'u' && i + 4 < raw->size()) {
                    unsigned code = 0;
                    std::from_chars(raw->data() + i + 1, raw->data() + i + 5, code, 16);
                    c = static_cast<char>(code);
                    i += 4;
                }
            }
            text += c;
        }
        return text;
    }

  private:
    const std::string_view* Find(std::string_view name) const {
        for (const auto& [n, v] : fields_)
            if (n == name) return &v;
        return nullptr;
    }
    std::vector<std::pair<std::string_view, std::string_view>> fields_;
};

// Follows the trace line by line and notes every frame or event that breaks a rule of play.
class SessionChecker {
  public:
    void Line(std::string_view line) {
        if (!object_.Parse(line)) {
            Fault("not a trace line: " + std::string(line.substr(0, 80)));
            return;
        }
        bool ok = true;
        tick_ = object_.Int("tick", ok);
        if (!ok) Fault("no tick");
        if (tick_ < lastTick_) Fault("tick goes back from " + std::to_string(lastTick_));
        lastTick_ = tick_;
        if (object_.Has("result")) {
            Frame();
            return;
        }
        const std::string event = object_.Text("event", ok);
        if (event == "play") {
            Play();
        } else if (event == "gameover") {
            GameOver();
        } else if (event == "saved") {
            Saved();
        } else if (event == "title" || event == "end") {
            if (saveDue_) Fault("a longer game was not saved");
            saveDue_ = false;
            afterGameOver_ = false;
            ended = event == "end";
        } else {
            Fault("unknown event " + event);
        }
    }

    int64_t frames = 0;
    int64_t games = 0;  // games that ended with a hit
    int64_t faults = 0;
    std::vector<std::string> firstFaults;
    int highestLevel = 0;
    int bestTenths = 0;   // the best time, in tenths, as the games played it
    std::string summary;  // the lines the program should print for the session
    bool ended = false;

  private:
    void Fault(const std::string& what) {
        ++faults;
        if (firstFaults.size() < 20)
            firstFaults.push_back("tick " + std::to_string(tick_) + ": " + what);
    }

    void Play() {
        if (inGame_) Fault("a game starts inside a game");
        inGame_ = true;
        playTick_ = tick_;
        lastPeriodTick_ = -1;
        level_ = 1;
        levelTicks_ = 0;
        levelLength_ = 30;
        seenLevel3_ = false;
        ballY_ = 0;
        launched_ = false;
        firstBallX_ = -1;
        faceX_ = 287;
        faceVelocity_ = 0;
        gridOffset_ = 0;
        tenths_ = 0;
        minutes_ = 0;
        framesInGame_ = 0;
    }

    void Frame() {
        ++frames;
        if (!inGame_) {
            Fault("a frame outside a game");
            return;
        }
        bool ok = true;
        const std::string result = object_.Text("result", ok);
        const int level = static_cast<int>(object_.Int("level", ok));
        const int64_t fallSpeed = object_.Int("fallSpeed", ok);
        const int64_t levelLength = object_.Int("levelLength", ok);
        const int64_t levelTicks = object_.Int("levelTicks", ok);
        const int64_t ballX = object_.Int("ballX", ok);
        const int64_t ballY = object_.Int("ballY", ok);
        const int64_t ballKind = object_.Int("ballKind", ok);
        const int64_t gridOffset = object_.Int("gridOffset", ok);
        const int64_t gridStep = object_.Int("gridStep", ok);
        const int64_t faceX = object_.Int("faceX", ok);
        const int64_t faceVelocity = object_.Int("faceVelocity", ok);
        const int64_t minutes = object_.Int("clockMinutes", ok);
        const double seconds = object_.Number("clockSeconds", ok);
        const std::string secondsText = object_.Text("secondsText", ok);
        if (!ok) {
            Fault("a frame line without all its fields");
            return;
        }
        ++framesInGame_;
        if (tick_ != playTick_ + framesInGame_) Fault("frames are not one tick apart");

        // The one-second event: one period every 18 ticks, the first within 18 ticks of the
        // start (its count carries over from the game before); each period adds to levelTicks
        // or, at the level's length, starts the next level.
        const bool period = level != level_ || levelTicks != levelTicks_;
        if (period) {
            const bool nextTick = level == level_ && levelTicks == levelTicks_ + 1;
            const bool nextLevel =
                level == level_ + 1 && levelTicks == 0 && levelTicks_ + 1 == levelLength_;
            if (!nextTick && !nextLevel) Fault("the level moved more than one period");
            if (lastPeriodTick_ >= 0 ? tick_ != lastPeriodTick_ + 18 : tick_ > playTick_ + 18)
                Fault("a period of the one-second event that is not 18 ticks");
            lastPeriodTick_ = tick_;
        } else if (tick_ > (lastPeriodTick_ >= 0 ? lastPeriodTick_ : playTick_) + 18) {
            Fault("no period of the one-second event in 18 ticks");
            lastPeriodTick_ = tick_;
        }
        if (fallSpeed != 4 * level + 4) Fault("fallSpeed is not 4 x level + 4");
        if (levelLength != std::max(10, 35 - 5 * level)) Fault("levelLength not of its level");
        if (levelTicks < 0 || levelTicks >= levelLength) Fault("levelTicks out of its level");
        highestLevel = std::max(highestLevel, level);

        // The grid: 4 pixels a frame, 6 from the first frame that begins at level 3.
        if (gridStep != (seenLevel3_ ? 6 : 4)) Fault("gridStep is not that of the level");
        if (gridOffset != (gridOffset_ + gridStep) % 40) Fault("the grid did not move gridStep");
        seenLevel3_ = seenLevel3_ || level >= 3;

        // The ball: the first of a game at 243 or 332, each launched one at a column, falling
        // fallSpeed a frame (the speed before the level changed when that happened in the frame).
        const bool launch = ballY < ballY_;
        if (launch) {
            launched_ = true;
            if (ballY != 1) Fault("a launched ball does not start at 1");
        } else {
            const int64_t fell = ballY - ballY_;
            if (fell != fallSpeed && !(period && level != level_ && fell == fallSpeed - 4))
                Fault("the ball did not fall fallSpeed");
        }
        if (!launched_) {
            if (firstBallX_ < 0) firstBallX_ = ballX;
            if ((ballX != 243 && ballX != 332) || ballX != firstBallX_)
                Fault("the first ball is not at 243 or 332: " + std::to_string(ballX));
        } else if (ballX < 192 || ballX > 372 || (ballX - 192) % 10 != 0) {
            Fault("ballX is none of the nineteen columns: " + std::to_string(ballX));
        } else if (ballKind < 1 || ballKind > 7) {
            Fault("ballKind is not 1 to 7");
        }

        // The face moves by the velocity the frame before left and stops at the walls.
        if (faceX != std::clamp<int64_t>(faceX_ + faceVelocity_, 191, 382))
            Fault("faceX did not follow the velocity");
        if (faceX < 191 || faceX > 382) Fault("faceX outside 191 to 382: " + std::to_string(faceX));
        if (faceVelocity != 0 &&
            (std::abs(faceVelocity) < 10 || std::abs(faceVelocity) > 9 + level))
            Fault("faceVelocity is no slide of this game");

        // The clock: two digits, a point and a digit below 60.0, as clockSeconds holds it;
        // minutes never go back, and the time shown moves on by 0 or 1 tenth a frame.
        const bool shape = secondsText.size() == 4 && std::isdigit(secondsText[0]) &&
                           std::isdigit(secondsText[1]) && secondsText[2] == '.' &&
                           std::isdigit(secondsText[3]) && secondsText[0] <= '5';
        if (!shape) {
            Fault("secondsText \"" + secondsText + "\"");
        } else {
            const int tenths =
                (secondsText[0] - '0') * 100 + (secondsText[1] - '0') * 10 + (secondsText[3] - '0');
            if (std::abs(seconds * 10 - tenths) > 1e-6) Fault("secondsText is not clockSeconds");
            if (minutes < minutes_) Fault("clockMinutes went back");
            const int64_t shown = minutes * 600 + tenths;
            const int64_t before = minutes_ * 600 + tenths_;
            if (shown != before && shown != before + 1) Fault("the clock jumped");
            tenths_ = tenths;
        }
        minutes_ = minutes;

        if (result == "Hit") {
            if (ballY < 290 || ballY > 369) Fault("a hit outside the hit zone");
            inGame_ = false;
            hitLevel_ = level;
        } else if (result == "Quit") {
            inGame_ = false;
        } else if (result != "Continue") {
            Fault("result " + result);
        }
        level_ = level;
        levelTicks_ = levelTicks;
        levelLength_ = levelLength;
        ballY_ = ballY;
        faceX_ = faceX;
        faceVelocity_ = faceVelocity;
        gridOffset_ = gridOffset;
    }

    void GameOver() {
        if (inGame_) Fault("game over during play");
        ++games;
        const int time = static_cast<int>(minutes_ * 600 + tenths_);
        char clock[32];
        std::snprintf(clock, sizeof clock, "%lld:%02d.%d", static_cast<long long>(minutes_),
                      tenths_ / 10, tenths_ % 10);
        summary +=
            "game " + std::to_string(games) + ": " + clock + " level " + std::to_string(hitLevel_);
        saveDue_ = time > bestTenths;
        if (saveDue_) {
            bestTenths = time;
            summary += " new best time";
        }
        summary += "\n";
        afterGameOver_ = true;
    }

    void Saved() {
        bool ok = true;
        const int64_t minutes = object_.Int("minutes", ok);
        const int64_t tenths = object_.Int("tenths", ok);
        if (!afterGameOver_ || !saveDue_) {
            Fault("a save that beats nothing");
        } else if (!ok || minutes * 600 + tenths != bestTenths) {
            Fault("the save is not the game's time");
        }
        saveDue_ = false;
    }

    FlatObject object_;
    int64_t tick_ = 0, lastTick_ = 0;
    bool inGame_ = false, afterGameOver_ = false, saveDue_ = false;
    int64_t playTick_ = 0, lastPeriodTick_ = -1, framesInGame_ = 0;
    int level_ = 1, hitLevel_ = 1;
    int64_t levelTicks_ = 0, levelLength_ = 30;
    bool seenLevel3_ = false, launched_ = false;
    int64_t ballY_ = 0, firstBallX_ = -1, faceX_ = 287, faceVelocity_ = 0, gridOffset_ = 0;
    int64_t minutes_ = 0;
    int tenths_ = 0;
};

struct Replay {
    ChildResult result;
    SessionChecker checker;
    std::optional<std::string> record;  // the record file afterwards
};

// The session, written once per test process: the autoplayer dodges, with a random key now and
// then, through as many games as fit into the ticks that give SoakFrames() frames of play; and
// the first quarter of it, for comparing memory.
class Soak : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch_ = new ScratchDir;
        AutoplayPlan plan;
        plan.startTick = 811111;
        plan.games = 1 << 30;
        // A tick in the title and game-over screens is no frame: about a fifth of the time.
        plan.maxTicks = SoakFrames() * 135 / 100 + 2000;
        plan.dodge = true;
        plan.randomKeysPerFrame = 0.05;
        plan.seed = 20240611;
        {
            Demo demo = Autoplay(plan, scratch_->path() + "/autoplay.cas");
            std::ofstream(Path("full.txt"), std::ios::binary) << FormatDemo(demo);
            const int64_t quarter = plan.maxTicks / 4;
            // The keys after the quarter all come at its last tick, where they change nothing
            // (the run ends there and the queue holds 16): both runs keep a demo of one size.
            for (DemoKey& k : demo.keys) k.tick = std::min(k.tick, quarter);
            demo.endTick = quarter;
            std::ofstream(Path("quarter.txt"), std::ios::binary) << FormatDemo(demo);
        }
        malloc_trim(0);
    }
    static void TearDownTestSuite() {
        delete full_;
        full_ = nullptr;
        delete quarter_;
        quarter_ = nullptr;
        delete scratch_;
        scratch_ = nullptr;
    }

    static std::string Path(const std::string& name) { return scratch_->path() + "/" + name; }

    // Replays the demo with its trace streamed through the checker, from no record file.
    static Replay* Run(const std::string& demo) {
        auto* r = new Replay;
        const std::string record = Path(demo + ".cas");
        std::remove(record.c_str());
        ChildOptions options;
        // Under AddressSanitizer freed memory waits in a quarantine that grows with every free
        // up to its cap; without it the peak is the program's own.
        options.prepare = [](std::string&) {
            const char* given = std::getenv("ASAN_OPTIONS");
            const std::string asan = std::string(given ? given : "") +
                                     ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
            return ::setenv("ASAN_OPTIONS", asan.c_str(), 1) == 0;
        };
        options.fifo = Path("trace.fifo");
        options.onLine = [r](std::string_view line) { r->checker.Line(line); };
        r->result = RunChild(
            {"--play", demo, "--headless", "--trace", "trace.fifo", "--record-file", record},
            scratch_->path(), options);
        if (std::ifstream(record)) r->record = ReadFile(record);
        return r;
    }
    static const Replay& Full() {
        if (!full_) full_ = Run("full.txt");
        return *full_;
    }
    static const Replay& Quarter() {
        if (!quarter_) quarter_ = Run("quarter.txt");
        return *quarter_;
    }

    static ScratchDir* scratch_;
    static Replay* full_;
    static Replay* quarter_;
};
ScratchDir* Soak::scratch_ = nullptr;
Replay* Soak::full_ = nullptr;
Replay* Soak::quarter_ = nullptr;

std::string Faults(const SessionChecker& c) {
    std::string text = std::to_string(c.faults) + " faults";
    for (const auto& f : c.firstFaults) text += "\n  " + f;
    return text;
}

TEST_F(Soak, EveryFrameKeepsTheRulesOfPlayAndTheBestTimeIsNeverLost) {
    const Replay& r = Full();
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    const SessionChecker& c = r.checker;
    std::printf("soak: %lld frames in %lld games, up to level %d\n",
                static_cast<long long>(c.frames), static_cast<long long>(c.games), c.highestLevel);
    RecordProperty("frames", std::to_string(c.frames));
    RecordProperty("games", std::to_string(c.games));
    EXPECT_TRUE(c.ended);
    EXPECT_GE(c.frames, SoakFrames());
    EXPECT_EQ(c.faults, 0) << Faults(c);
    // The session is only a soak if it went through many games and past the first levels.
    EXPECT_GT(c.games, 50);
    EXPECT_GE(c.highestLevel, 4);

    // The record file holds the longest game: minutes and tenths, two bytes each, low first.
    const int minutes = c.bestTenths / 600, tenths = c.bestTenths % 600;
    const std::string bytes = {static_cast<char>(minutes & 0xFF), static_cast<char>(minutes >> 8),
                               static_cast<char>(tenths & 0xFF), static_cast<char>(tenths >> 8)};
    EXPECT_EQ(r.record, bytes);
    // The program's line for each game gives the time and level its last frame showed.
    std::istringstream printed(r.result.out), expected(c.summary);
    std::string line, want;
    int64_t game = 0, wrong = 0;
    while (std::getline(expected, want)) {
        ++game;
        if (!std::getline(printed, line)) {
            ADD_FAILURE() << "the program printed only " << game - 1 << " games";
            break;
        }
        if (line != want && ++wrong <= 5) {
            ADD_FAILURE() << "printed \"" << line << "\", the trace says \"" << want << "\"";
        }
    }
    EXPECT_EQ(wrong, 0) << "games whose line differs from the trace";
    EXPECT_TRUE(std::getline(printed, line) && line.rfind("ended at tick ", 0) == 0) << line;
}

TEST_F(Soak, MemoryDoesNotGrowWithTheLengthOfTheSession) {
    const Replay& quarter = Quarter();
    const Replay& full = Full();
    ASSERT_EQ(quarter.result.status, 0) << quarter.result.err;
    ASSERT_EQ(full.result.status, 0) << full.result.err;
    ASSERT_GT(quarter.result.peakAnonKb, 0) << "no memory figures from /proc";
    RecordProperty("peakKbQuarter", std::to_string(quarter.result.peakKb));
    RecordProperty("peakKbFull", std::to_string(full.result.peakKb));
    RecordProperty("peakAnonKbQuarter", std::to_string(quarter.result.peakAnonKb));
    RecordProperty("peakAnonKbFull", std::to_string(full.result.peakAnonKb));
    std::printf(
        "peak resident set (anonymous part): %ld KiB (%ld) after %lld frames, %ld KiB (%ld) "
        "after %lld frames\n",
        quarter.result.peakKb, quarter.result.peakAnonKb,
        static_cast<long long>(quarter.checker.frames), full.result.peakKb, full.result.peakAnonKb,
        static_cast<long long>(full.checker.frames));
    // Four times the frames: the same peak of the program's own memory, give or take what a page
    // or two of buffers makes. The whole resident set is no measure of that: the pages of the
    // binary and its libraries that are resident differ by a few hundred KiB from run to run
    // of the same demo.
    EXPECT_LE(full.result.peakAnonKb, quarter.result.peakAnonKb + 256);
}

}  // namespace
}  // namespace naj::testing
