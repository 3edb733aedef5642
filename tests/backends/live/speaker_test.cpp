// The live speaker against a simulated sound device: the device asks for buffers by its own
// clock (late at first, fast or slow, with the jitter of a busy thread, stalling once), the game
// queues its sounds as it does in play, and the tones are found again in the samples the device
// got: each must be there whole, as the synthesiser renders it on time, near its time.
#include "backends/live/speaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/sound.h"

namespace naj {
namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = 512;
constexpr int kDeviceLatency = 2 * kBuffer;
constexpr int64_t kMs = 1000000;
constexpr int64_t kSecond = 1000 * kMs;
// A silence longer than this ends a tone; a tone's zero crossings are far shorter.
constexpr int64_t kGap = kRate / 1000;
// The lag the speaker keeps, and how far it lets it stray.
constexpr int64_t kTarget = kBuffer;
constexpr int64_t kBand = kBuffer / 4;

std::vector<Tone> Notes(const char* text, SoundState& state) {
    std::vector<Tone> out;
    ParseNoteString(text, state, out);
    return out;
}

// The game's sounds, parsed as the game parses them.
struct GameSounds {
    SoundState state;
    std::vector<Tone> click = Notes("O5C64", state);
    std::vector<Tone> hit = Notes("MBO6C64O1C16", state);
    std::vector<Tone> beep = {Tone{kBeepDivisor, kBeepSoundTicks, 0}};
};
const GameSounds kSounds;

// The game's side: tones queued at run time `at`, each after the one before as the platform
// places them.
struct Queued {
    int64_t at;
    ScheduledTone tone;
};
class Game {
  public:
    void Play(int64_t at, const std::vector<Tone>& tones) {
        for (const Tone& t : tones) {
            const ScheduledTone st{t, std::max(at, soundEnd_)};
            soundEnd_ = st.endNanos();
            queued_.push_back(Queued{at, st});
        }
    }
    const std::vector<Queued>& queued() const { return queued_; }

  private:
    int64_t soundEnd_ = 0;
    std::vector<Queued> queued_;
};

// The device: how much faster than run time its clock runs, when it first asks, the jitter of
// its callbacks, whether it asks for two buffers at once, and a stall.
struct Device {
    double fast = 0;
    int64_t first = 0;
    int64_t jitter = 0;
    bool pairs = false;
    int64_t stallAt = -1;  // run time at which it stops asking, for `stall`
    int64_t stall = 0;
};

// Run time at which device sample `d` is due by the device's clock.
double DeviceClock(const Device& dev, double d) {
    double t = static_cast<double>(dev.first) + d * 1e9 / (kRate * (1 + dev.fast));
    if (dev.stallAt >= 0 && t >= static_cast<double>(dev.stallAt))
        t += static_cast<double>(dev.stall);
    return t;
}

// The device sample playing when run time is at `nanos`: the one a tone due then maps to.
double DeviceSampleAt(const Device& dev, int64_t nanos) {
    double t = static_cast<double>(nanos);
    if (dev.stallAt >= 0 && nanos >= dev.stallAt) {
        t = std::max(static_cast<double>(dev.stallAt), t - static_cast<double>(dev.stall));
    }
    return std::max(0.0, (t - static_cast<double>(dev.first)) * kRate * (1 + dev.fast) / 1e9);
}

// The tones in what the device got: runs of samples that are not zero, zero crossings and all.
struct Heard {
    int64_t at;  // device sample of the first that is not zero
    std::vector<int16_t> samples;
};
class Listener {
  public:
    void Take(const int16_t* s, size_t n) {
        size_t i = 0;
        while (i < n) {
            if (!inTone_) {
                const int16_t* nz = std::find_if(s + i, s + n, [](int16_t v) { return v != 0; });
                i = static_cast<size_t>(nz - s);
                if (i == n) break;
                inTone_ = true;
                heard_.push_back(Heard{heardUpTo_ + static_cast<int64_t>(i), {}});
                zeros_ = 0;
            }
            for (; i < n && inTone_; ++i) {
                if (s[i] == 0) {
                    if (++zeros_ > kGap) inTone_ = false;
                    continue;
                }
                heard_.back().samples.insert(heard_.back().samples.end(),
                                             static_cast<size_t>(zeros_), int16_t{0});
                heard_.back().samples.push_back(s[i]);
                zeros_ = 0;
            }
        }
        heardUpTo_ += static_cast<int64_t>(n);
    }
    const std::vector<Heard>& heard() const { return heard_; }

  private:
    std::vector<Heard> heard_;
    bool inTone_ = false;
    int64_t zeros_ = 0;
    int64_t heardUpTo_ = 0;
};

// A tone as the synthesiser renders it on time: from its first sample that is not zero to its
// last, and how far into the tone that first one lies.
struct Reference {
    int64_t lead = 0;
    std::vector<int16_t> samples;
};
Reference Render(const ScheduledTone& st) {
    // The same tone whole seconds earlier starts on the same fraction of a sample.
    ScheduledTone early = st;
    early.startNanos %= kSecond;
    const int64_t start = SampleAtOrAfter(early.startNanos, kRate);
    ToneQueue q;
    EXPECT_TRUE(q.Push(early));
    SquareSynth synth(kRate);
    std::vector<int16_t> s(static_cast<size_t>(SampleAtOrAfter(early.soundEndNanos(), kRate)));
    synth.Render(q, s.data(), s.size());
    s.erase(s.begin(), s.begin() + start);
    const auto first = std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; });
    const auto last = std::find_if(s.rbegin(), s.rend(), [](int16_t v) { return v != 0; }).base();
    Reference r;
    r.lead = first - s.begin();
    if (first < last) r.samples.assign(first, last);
    return r;
}
// The samples depend on the tone and on how many samples it sounds for, not on when it starts.
const Reference& OnTime(const ScheduledTone& st) {
    static std::map<std::pair<int, int64_t>, Reference> known;
    const int64_t length =
        SampleAtOrAfter(st.soundEndNanos(), kRate) - SampleAtOrAfter(st.startNanos, kRate);
    const std::pair<int, int64_t> key{st.tone.divisor, length};
    auto it = known.find(key);
    if (it == known.end()) it = known.emplace(key, Render(st)).first;
    return it->second;
}

struct Played {
    std::vector<Heard> heard;
    // Run time at which the speaker said, when it was queued, each tone would have been heard.
    std::vector<int64_t> heardBy;
    // Run time of the fill after which the speaker said it had taken each tone to its end.
    std::vector<int64_t> taken;
    int64_t asked = 0;  // device samples
    int64_t position = 0;
    int64_t latencyNanos = 0;
};

// The device asking for buffers until run time `end`, the game queueing its tones meanwhile.
Played Simulate(const Device& dev, const Game& game, int64_t end) {
    ToneQueue queue;
    LiveSpeaker speaker(queue, kRate, kBuffer, kDeviceLatency);
    Listener listener;
    Played run;
    std::vector<int16_t> buffer(kBuffer);
    const std::vector<Queued>& queued = game.queued();
    size_t next = 0;
    uint32_t random = 12345;
    int64_t last = 0;
    for (int64_t k = 0;; ++k) {
        const int64_t asks = dev.pairs ? k & ~int64_t{1} : k;
        random = random * 1664525u + 1013904223u;
        const int64_t jitter = dev.jitter > 0 ? (random >> 8) % dev.jitter : 0;
        const int64_t now = std::max(
            last,
            static_cast<int64_t>(DeviceClock(dev, static_cast<double>(asks * kBuffer))) + jitter);
        last = now;
        if (now > end) break;
        while (next < queued.size() && queued[next].at <= now) {
            EXPECT_TRUE(queue.Push(queued[next].tone));
            // Before the device has asked at all, or with a stall to come, it cannot know.
            const bool knowable = k > 0 && dev.stallAt < 0;
            run.heardBy.push_back(knowable ? speaker.HeardBy(queued[next].tone.soundEndNanos())
                                           : -1);
            ++next;
        }
        speaker.Fill(buffer.data(), buffer.size(), now);
        listener.Take(buffer.data(), buffer.size());
        while (run.taken.size() < next &&
               speaker.Reached(queued[run.taken.size()].tone.endNanos())) {
            run.taken.push_back(now);
        }
        run.asked += kBuffer;
    }
    run.heard = listener.heard();
    run.position = speaker.position();
    run.latencyNanos = speaker.latencyNanos();
    return run;
}

// Every tone queued is heard in one piece, sample for sample as on time, beginning with its
// fade-in, and within two buffers of its time by the device's clock, or of the end of the tone
// before when that one held it up; the speaker's estimate of when it has been heard holds.
// Returns the device sample at which each tone starts.
std::vector<int64_t> ExpectEveryToneWhole(const Device& dev, const Game& game, const Played& run) {
    std::vector<int64_t> starts;
    const std::vector<Queued>& queued = game.queued();
    int failures = 0;
    int64_t previousEnd = 0;
    size_t next = 0;  // the heard tone to look at next
    Heard rest;       // what is left of it when a tone followed the one before without a break
    for (size_t i = 0; i < queued.size() && failures < 5; ++i) {
        if (rest.samples.empty()) {
            if (next == run.heard.size()) {
                ADD_FAILURE() << "tone " << i << " of " << queued.size() << " never heard";
                return starts;
            }
            rest = run.heard[next++];
        }
        const ScheduledTone& st = queued[i].tone;
        const Reference& ref = OnTime(st);
        Heard h = rest;
        rest = {};
        if (h.samples.size() > ref.samples.size()) {
            auto after = h.samples.begin() + static_cast<std::ptrdiff_t>(ref.samples.size());
            const auto resumes =
                std::find_if(after, h.samples.end(), [](int16_t v) { return v != 0; });
            rest.at = h.at + (resumes - h.samples.begin());
            rest.samples.assign(resumes, h.samples.end());
            h.samples.erase(after, h.samples.end());
        }
        const int64_t start = h.at - ref.lead;
        starts.push_back(start);
        const std::string what = "tone " + std::to_string(i) + " (divisor " +
                                 std::to_string(st.tone.divisor) + ") due at " +
                                 std::to_string(st.startNanos) + " ns";
        bool ok = true;
        if (h.samples != ref.samples) {
            ADD_FAILURE() << what << ": heard " << h.samples.size() << " samples, on time "
                          << ref.samples.size();
            ok = false;
        }
        // The fade-in: the first samples a small fraction of the tone's level.
        const size_t ramp = kRate * 15 / 10000;
        if (h.samples.size() > ramp) {
            EXPECT_LT(std::abs(h.samples[0]), 32767 / 4 / 50) << what;
            EXPECT_LT(std::abs(h.samples[ramp / 4]), 32767 / 4 / 4) << what;
        }
        const double due =
            std::max(DeviceSampleAt(dev, st.startNanos), static_cast<double>(previousEnd));
        const double late = static_cast<double>(start) - due;
        previousEnd =
            start + SampleAtOrAfter(st.endNanos(), kRate) - SampleAtOrAfter(st.startNanos, kRate);
        if (std::abs(late) > 2 * kBuffer + 2 * kGap) {
            ADD_FAILURE() << what << ": starts " << late << " samples after its time";
            ok = false;
        }
        if (run.heardBy[i] >= 0) {
            // When its last sample is heard, by the device's clock and its latency.
            const double last = static_cast<double>(h.at) + static_cast<double>(h.samples.size());
            const double heard =
                DeviceClock(dev, last) + static_cast<double>(kDeviceLatency) * 1e9 / kRate;
            const double margin = static_cast<double>(kBand + 2 * kGap) * 1e9 / kRate;
            // Told when the tone was queued, it may be early by what a fast device gains by then.
            const double early =
                3 * kBuffer * 1e9 / kRate +
                std::abs(dev.fast) * static_cast<double>(st.soundEndNanos() - queued[i].at);
            if (heard > static_cast<double>(run.heardBy[i]) + margin ||
                heard < static_cast<double>(run.heardBy[i]) - early) {
                ADD_FAILURE() << what << ": heard by " << heard << ", estimated " << run.heardBy[i];
                ok = false;
            }
        }
        if (!ok) ++failures;
    }
    EXPECT_TRUE(rest.samples.empty() && next == run.heard.size()) << "more heard than queued";
    return starts;
}

// An hour of play on devices that keep their own time, the first request a second late.
struct HourCase {
    const char* name;
    double fast;
    bool pairs;
};

TEST(LiveSpeaker, AnHourOfTonesOnADeviceClockAreAllHeardWholeAndOnTime) {
    const HourCase cases[] = {
        {"5% fast", 0.05, false},
        {"250 ppm fast", 250e-6, false},
        {"50 ppm slow", -50e-6, false},
        {"250 ppm fast, two buffers at a time", 250e-6, true},
    };
    constexpr int64_t kHour = 3600 * kSecond;
    // The click at start, then a game over every 25 to 45 seconds at varying phases: the hit alone,
    // the hit with the beep queued while it sounds, or the beep after a short silence.
    Game game;
    game.Play(5 * kMs, kSounds.click);
    uint32_t random = 7;
    for (int64_t at = 3 * kSecond; at < kHour - 2 * kSecond;) {
        random = random * 1664525u + 1013904223u;
        game.Play(at, kSounds.hit);
        if (random % 3 == 1) game.Play(at + 60 * kMs, kSounds.beep);
        if (random % 3 == 2) game.Play(at + 200 * kMs, kSounds.beep);
        at += 25 * kSecond + static_cast<int64_t>(random >> 8) % (20 * kSecond);
    }
    for (const HourCase& c : cases) {
        SCOPED_TRACE(c.name);
        Device dev;
        dev.fast = c.fast;
        dev.first = kSecond;
        dev.jitter = 1500000;
        dev.pairs = c.pairs;
        const Played run = Simulate(dev, game, kHour);
        ExpectEveryToneWhole(dev, game, run);
        // After the first second, the device takes each tone within a couple of buffers of its
        // end (the lag the speaker keeps, the device's jitter).
        ASSERT_EQ(run.taken.size(), game.queued().size());
        int64_t longest = 0;
        for (size_t i = 1; i < run.taken.size(); ++i) {
            longest = std::max(longest, run.taken[i] - game.queued()[i].tone.endNanos());
        }
        EXPECT_LE(longest, (2 * kBuffer + kBand) * kSecond / kRate + dev.jitter);
        // The speaker stayed in step with run time: inserted or skipped silence makes up for the
        // device's clock.
        const double drift = static_cast<double>(run.asked - run.position) / kRate;
        EXPECT_NEAR(drift, 3599 * c.fast - 1, 0.03);
    }
}

// Device sample distance between tone i and tone j, and the same on time.
int64_t Apart(const std::vector<int64_t>& starts, size_t i, size_t j) {
    return starts[j] - starts[i];
}
int64_t ApartOnTime(const Game& game, size_t i, size_t j) {
    return SampleAtOrAfter(game.queued()[j].tone.startNanos, kRate) -
           SampleAtOrAfter(game.queued()[i].tone.startNanos, kRate);
}

TEST(LiveSpeaker, ADeviceThatStartsLatePlaysWhatIsDueAtOnceThenCatchesUp) {
    // The device first asks a second after start: the click and the hit sound queued before
    // that are played at once, the silence between them skipped, the notes of the hit as far
    // apart as on time; the beep queued later is back on time.
    Game game;
    game.Play(5 * kMs, kSounds.click);
    game.Play(300 * kMs, kSounds.hit);
    game.Play(2 * kSecond, kSounds.beep);
    Device dev;
    dev.first = kSecond;
    const Played run = Simulate(dev, game, 3 * kSecond);
    const std::vector<int64_t> starts = ExpectEveryToneWhole(dev, game, run);
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(starts[0], 0);
    const ScheduledTone& click = game.queued()[0].tone;
    EXPECT_EQ(starts[1],
              SampleAtOrAfter(click.endNanos(), kRate) - SampleAtOrAfter(click.startNanos, kRate));
    EXPECT_EQ(Apart(starts, 1, 2), ApartOnTime(game, 1, 2));
    const double late = static_cast<double>(starts[3]) - DeviceSampleAt(dev, 2 * kSecond);
    EXPECT_GE(late, kTarget - kBand);
    EXPECT_LE(late, kTarget + kBand);
    // Until the device asked, it had taken nothing: the click, due at 5 ms, is taken at the
    // third request, 1 s later.
    ASSERT_EQ(run.taken.size(), 4u);
    EXPECT_GE(run.taken[0], dev.first + 2 * kBuffer * kSecond / kRate);
    EXPECT_LT(run.taken[0], dev.first + 3 * kBuffer * kSecond / kRate);
    // Heard a buffer and the device's latency after their time.
    EXPECT_NEAR(static_cast<double>(run.latencyNanos),
                static_cast<double>(kTarget + kDeviceLatency) * 1e9 / kRate,
                static_cast<double>(kBand) * 1e9 / kRate);
}

// Sounds that keep the speaker busy: `hits` hit sounds and a beep, queued at once.
void Busy(Game& game, int64_t at, int hits) {
    for (int i = 0; i < hits; ++i) game.Play(at, kSounds.hit);
    game.Play(at, kSounds.beep);
}

TEST(LiveSpeaker, AFastDeviceGetsSilenceInsertedOnlyBetweenTones) {
    // Three hit sounds and a beep back to back, 0.7 s of sound, on a device 5% fast: the device
    // gains 35 ms on run time over them, and nothing may be inserted until they are over. The
    // click 2 s later is on time again.
    Game game;
    Busy(game, 500 * kMs, 3);
    game.Play(3 * kSecond, kSounds.click);
    Device dev;
    dev.fast = 0.05;
    const Played run = Simulate(dev, game, 4 * kSecond);
    const std::vector<int64_t> starts = ExpectEveryToneWhole(dev, game, run);
    ASSERT_EQ(starts.size(), 8u);
    for (size_t i = 1; i < 7; ++i) EXPECT_EQ(Apart(starts, 0, i), ApartOnTime(game, 0, i)) << i;
    const double late = static_cast<double>(starts[7]) - DeviceSampleAt(dev, 3 * kSecond);
    EXPECT_GE(late, kTarget - kBand);
    EXPECT_LE(late, kTarget + kBand);
    EXPECT_GT(run.asked, run.position);
}

TEST(LiveSpeaker, ADeviceThatFallsBehindSkipsOnlySilence) {
    // A device 5% slow that stalls for 0.3 s in the middle of the beep: the beep goes on where
    // it stopped, the hit sound queued meanwhile follows, the notes as far apart as on time, and
    // the click 2 s later is on time again.
    Game game;
    game.Play(1 * kSecond, kSounds.beep);
    game.Play(1300 * kMs, kSounds.hit);
    game.Play(4 * kSecond, kSounds.click);
    Device dev;
    dev.fast = -0.05;
    dev.stallAt = 1100 * kMs;
    dev.stall = 300 * kMs;
    const Played run = Simulate(dev, game, 5 * kSecond);
    const std::vector<int64_t> starts = ExpectEveryToneWhole(dev, game, run);
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(Apart(starts, 1, 2), ApartOnTime(game, 1, 2));
    const double late = static_cast<double>(starts[3]) - DeviceSampleAt(dev, 4 * kSecond);
    EXPECT_GE(late, kTarget - kBand);
    EXPECT_LE(late, 2 * kBuffer);
    EXPECT_LT(run.asked, run.position);
}

}  // namespace
}  // namespace naj
