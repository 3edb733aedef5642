// A live session on a busy machine, kept as a demo and replayed: the game is played in-process on a
// simulated real clock that stalls at random (a descheduled process, a slow frame, a late wake-up
// from a wait), with a speaker that is heard some milliseconds late or a sound device that wakes
// up late, and keys typed at random moments; the session recorder writes it as a demo, and the
// real program replays the demo headless. The replay's trace must be the live trace, byte for
// byte, for every machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "base/error.h"
#include "game/game.h"
#include "game/trace.h"
#include "replay/demo_text.h"
#include "replay/session_recorder.h"
#include "runtime/keys.h"
#include "support/fake_speaker.h"
#include "support/run_program.h"

namespace naj {
namespace {

constexpr int64_t kMs = 1000000;

// How busy the simulated machine is.
struct Machine {
    const char* name;
    unsigned seed;
    int64_t callCost;          // every clock reading is this much later than the last
    double stallChance;        // per clock reading: the process is descheduled ...
    int64_t stallMax;          // ... for up to this long
    int64_t wakeLateMax;       // a wait returns up to this late
    double longWakeChance;     // and now and then much later
    int64_t soundLatency;      // the speaker is heard this long after its run time
    int64_t seconds;           // of play before Esc (or the window is closed)
    bool closeWindow;          // end by closing the window instead of Esc
    int64_t speakerWakes = 0;  // the sound device takes nothing before this run time
};

void PrintTo(const Machine& m, std::ostream* os) {
    *os << m.name;
}

// The machine as a back end: real time that moves on its own, a keyboard typed by a script.
class BusyMachine : public HeadlessBackend {
  public:
    BusyMachine(const Machine& m, int64_t start)
        : HeadlessBackend(start), m_(m), rng_(m.seed), time_(0) {
        sound_.latency = [this] { return m_.soundLatency; };
        sound_.taken = [this](int64_t t) { return time_ >= std::max(t, m_.speakerWakes); };
        // Keys at random moments: arrows to steer, letters that start games and leave the
        // rings; Esc or a closed window at the end.
        std::uniform_int_distribution<int64_t> gap(30 * kMs, 700 * kMs);
        std::uniform_int_distribution<int> which(0, 5);
        const std::string kinds[] = {
            std::string("\0M", 2), std::string("\0K", 2), "x", " ", std::string("\0H", 2), "q"};
        for (int64_t t = 400 * kMs; t < m.seconds * 1000 * kMs; t += gap(rng_)) {
            typed_.push_back({t, kinds[which(rng_)]});
        }
        // Esc in the rings' first half only leaves them for the title screen: once more then.
        for (int i = 0; i < 10 && !m.closeWindow; ++i) {
            typed_.push_back({(m.seconds * 1000 + 1500 * i) * kMs, "\x1B"});
        }
    }

    bool RealTime() const override { return true; }
    int64_t Now() override {
        time_ += m_.callCost;
        if (Chance(m_.stallChance)) time_ += Uniform(m_.stallMax);
        HeadlessBackend::WaitUntil(time_);
        return time_;
    }
    void WaitUntil(int64_t deadline) override {
        time_ = std::max(time_, deadline) + Uniform(m_.wakeLateMax);
        if (Chance(m_.longWakeChance)) time_ += Uniform(150 * kMs);
        HeadlessBackend::WaitUntil(time_);
    }
    void TakeKeys(int64_t, std::vector<std::string>& codes) override {
        for (; next_ < typed_.size() && typed_[next_].first <= time_; ++next_) {
            codes.push_back(typed_[next_].second);
        }
    }
    bool QuitRequested() override { return m_.closeWindow && time_ >= m_.seconds * 1000 * kMs; }
    Speaker& speaker() override { return sound_; }

  private:
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int64_t Uniform(int64_t max) {
        return max > 0 ? std::uniform_int_distribution<int64_t>(0, max)(rng_) : 0;
    }

    Machine m_;
    testing::FakeSpeaker sound_;
    std::mt19937_64 rng_;
    int64_t time_;
    std::vector<std::pair<int64_t, std::string>> typed_;
    size_t next_ = 0;
};

std::string ReadStream(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    return text;
}

struct LiveRun {
    std::string trace;
    Demo demo;
};

// The game played live on `m`, with the best time 0:01.0 at the start.
LiveRun PlayLive(const Machine& m, const std::string& recordPath) {
    const std::string record("\0\0\12\0", 4);
    {
        std::FILE* f = std::fopen(recordPath.c_str(), "wb");
        std::fwrite(record.data(), 1, record.size(), f);
        std::fclose(f);
    }
    const int64_t start = 36000 * kNanosPerSecond + 12345678;  // 10:00:00.012345678
    BusyMachine machine(m, start);
    Platform p(machine, recordPath);
    SessionRecorder recorder(machine.StartNanosSinceMidnight(), record);
    p.AddObserver(&recorder);
    std::FILE* trace = std::tmpfile();
    {
        TraceWriter tracer(trace);
        Game g(p, &tracer);
        try {
            RunProgram(g);
        } catch (const ProgramEnd&) {
        }
        tracer.Ended(p.ticksSinceStart());
    }
    std::fflush(trace);
    LiveRun run{ReadStream(trace), recorder.demo()};
    std::fclose(trace);
    return run;
}

class BusyMachines : public ::testing::TestWithParam<Machine> {};

TEST_P(BusyMachines, AKeptSessionReplaysToTheSameTrace) {
    const Machine& m = GetParam();
    testing::ScratchDir scratch;
    const LiveRun live = PlayLive(m, scratch.path() + "/NAJ.CAS");
    const std::string demoText = FormatDemo(live.demo);

    // The machine really was busy: the clock moved on its own outside waits, and (where the
    // speaker is late enough) waits for a sound went on for it.
    size_t late = 0, waits = 0;
    for (const DemoClock& c : live.demo.clock) (c.kind == DemoClock::Kind::Late ? late : waits)++;
    if (m.stallChance > 0) {
        EXPECT_GT(late, 0u) << demoText;
    }
    if (m.soundLatency >= 60 * kMs || m.speakerWakes > 0) {
        EXPECT_GT(waits, 0u) << demoText;
    }
    EXPECT_NE(live.trace.find("\"event\":\"gameover\""), std::string::npos);

    const testing::RunResult replay = testing::RunDemo(demoText);
    ASSERT_EQ(replay.status, 0) << replay.err;
    const std::string replayed = testing::ReadFile(replay.dir + "/trace.jsonl");
    ASSERT_FALSE(live.trace.empty());
    if (replayed != live.trace) {
        // Name the first line that differs.
        size_t line = 1, i = 0;
        for (; i < std::min(replayed.size(), live.trace.size()) && replayed[i] == live.trace[i];
             ++i) {
            line += replayed[i] == '\n';
        }
        ADD_FAILURE() << "the replay's trace differs from line " << line
                      << "\nlive:   " << live.trace.substr(live.trace.rfind('\n', i) + 1, 300)
                      << "\nreplay: " << replayed.substr(replayed.rfind('\n', i) + 1, 300);
    }

    // Without the clock's own moments the same keys give another game.
    if (!live.demo.clock.empty()) {
        Demo keysOnly = live.demo;
        keysOnly.clock.clear();
        const testing::RunResult other = testing::RunDemo(FormatDemo(keysOnly));
        EXPECT_NE(testing::ReadFile(other.dir + "/trace.jsonl"), live.trace);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Load, BusyMachines,
    ::testing::Values(
        // A quiet machine whose waits wake a little late.
        Machine{"quiet", 1, 20000, 0.0, 0, 2 * kMs, 0.0, 20 * kMs, 40, false},
        // Stalls everywhere, in frames and in waits; a speaker heard late.
        Machine{"loaded", 2, 50000, 0.001, 200 * kMs, 5 * kMs, 0.02, 70 * kMs, 60, false},
        // A process stopped for seconds now and then, ended by closing the window.
        Machine{"stopped", 3, 30000, 0.0002, 3000 * kMs, 3 * kMs, 0.01, 30 * kMs, 60, true},
        // A very slow machine: every reading is late, a sound device with a long buffer.
        Machine{"slow", 4, 2 * kMs, 0.002, 100 * kMs, 10 * kMs, 0.05, 250 * kMs, 45, false},
        // A sound device asleep at the start, which plays the click only two seconds later.
        Machine{"sleeping_sink", 5, 20000, 0.0, 0, 2 * kMs, 0.0, 20 * kMs, 40, false, 2000 * kMs}),
    [](const ::testing::TestParamInfo<Machine>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace naj
