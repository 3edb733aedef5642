// The best time where another copy of the game shares the file: a time saved there while this
// game was played is never replaced by a shorter one. This game's own screens, its beep and its
// "saved" event are what they were: the game compared its time with the one it read at start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "game/run_game.h"
#include "replay/demo_text.h"
#include "scenarios/scenario_support.h"
#include "support/run_program.h"

namespace naj::testing {
namespace {

namespace fs = std::filesystem;

// Minutes and tenths as the file holds them.
std::string Time(int minutes, int tenths) {
    return EncodeInt16(minutes) + EncodeInt16(tenths);
}

const std::string kTail("\xab\xcd\xef", 3);

// At tick `at`, while this game is played and the file is closed, another copy of the game
// leaves `bytes` in it (nullopt: takes the file away).
class OtherCopy : public PlatformObserver {
  public:
    OtherCopy(std::string path, int64_t at, std::optional<std::string> bytes)
        : path_(std::move(path)), at_(at), bytes_(std::move(bytes)) {}
    void EdgePassed(int64_t tick, bool) override {
        if (tick != at_) return;
        if (bytes_) {
            std::ofstream(path_, std::ios::binary | std::ios::trunc) << *bytes_;
        } else {
            fs::remove(path_);
        }
    }

  private:
    std::string path_;
    int64_t at_;
    std::optional<std::string> bytes_;
};

struct Saves : GameObserver {
    std::vector<std::pair<int, int>> saved;
    void RecordSaved(int64_t, int minutes, int tenths) override {
        saved.emplace_back(minutes, tenths);
    }
};

struct Outcome {
    int status = -1;
    std::optional<std::string> record;
    std::vector<std::pair<int, int>> saved;
    std::vector<std::pair<int64_t, int>> tones;  // start, divisor
};

// One game of 0:02.0 against a file that held 0:00.0 at start; nullopt: nothing changes it.
Outcome PlayAgainst(const std::optional<std::optional<std::string>>& meanwhile) {
    ScratchDir dir;
    const std::string record = dir.path() + "/NAJ.CAS";
    std::ofstream(record, std::ios::binary) << Time(0, 0);
    static const int64_t start = FindStart(700000, [](RandomFall& f) { return f.Next() >= 0.5; });
    // Play from tick 17, hit at tick 55, saved then; the run ends on the rings.
    const Demo demo =
        ParseDemo(DemoText(std::to_string(start), "none", "key 5 space\nend 65\n"), "race.demo");
    HeadlessBackend backend(demo.startNanosSinceMidnight);
    std::optional<OtherCopy> other;
    RunSetup setup;
    setup.recordPath = record;
    setup.input = &demo;
    if (meanwhile) {
        other.emplace(record, 30, *meanwhile);
        setup.observers.push_back(&*other);
    }
    Saves saves;
    Outcome out;
    out.status = RunGame(backend, setup, &saves).status;
    if (fs::exists(record)) out.record = ReadFile(record);
    out.saved = saves.saved;
    for (const ScheduledTone& t : backend.playedTones()) {
        out.tones.emplace_back(t.startNanos, t.tone.divisor);
    }
    return out;
}

TEST(SharedRecord, ATimeSavedMeanwhileIsReplacedOnlyByALongerOne) {
    const Outcome alone = PlayAgainst(std::nullopt);
    ASSERT_EQ(alone.status, 0);
    ASSERT_EQ(alone.record, Time(0, 20));
    ASSERT_EQ(alone.saved, (std::vector<std::pair<int, int>>{{0, 20}}));

    struct Case {
        const char* name;
        std::optional<std::string> meanwhile;  // nullopt: the file was taken away
        std::string after;
    };
    const Case cases[] = {
        {"a longer time", Time(0, 50), Time(0, 50)},
        {"a tenth longer", Time(0, 21), Time(0, 21)},
        {"a minute, in fewer tenths", Time(1, 0), Time(1, 0)},
        {"the highest minutes", Time(32767, 0), Time(32767, 0)},
        {"the same time", Time(0, 20), Time(0, 20)},
        {"a tenth shorter", Time(0, 19), Time(0, 20)},
        {"negative minutes, many tenths", Time(-1, 900), Time(0, 20)},
        {"a longer time in a longer file", Time(0, 50) + kTail, Time(0, 50) + kTail},
        {"a shorter time in a longer file", Time(0, 10) + kTail, Time(0, 20) + kTail},
        {"a file too short for a record", std::string("\x50\x00", 2), Time(0, 20)},
        {"an empty file", std::string(), Time(0, 20)},
        {"no file", std::nullopt, Time(0, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = PlayAgainst(c.meanwhile);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.record, c.after);
        // What the game showed and played is as it was without the other copy.
        EXPECT_EQ(o.saved, alone.saved);
        EXPECT_EQ(o.tones, alone.tones);
    }
}

// Two real programs at once on one file, as tests/race_record.sh runs them for 200 trials or
// more: here a few, so that every test run tries it.
TEST(SharedRecord, TwoProgramsSavingAtOnceLeaveTheLongerTime) {
    const std::string command = std::string("TRIALS=20 bash '") + NAJCAS_SOURCE_DIR +
                                "/tests/race_record.sh' '" + NAJCAS_BINARY + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
}  // namespace naj::testing
