#include "runtime/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"

namespace naj {

void PrintTo(const Tone& t, std::ostream* os) {
    *os << "{" << t.divisor << ", " << t.soundTicks << ", " << t.silenceTicks << "}";
}

namespace {

// Sound-clock ticks.

TEST(SoundClock, TicksToNanosIsExactAndRoundsDown) {
    // One tick is 2048 / 1193182 s = 1716418.3 ns.
    EXPECT_EQ(SoundTicksToNanos(0), 0);
    EXPECT_EQ(SoundTicksToNanos(1), 1716418);
    // 1193182 ticks are exactly 2048 s; an hour's worth of those does not overflow.
    EXPECT_EQ(SoundTicksToNanos(1193182), 2048LL * 1000000000);
    EXPECT_EQ(SoundTicksToNanos(1193182LL * 3600), 2048LL * 3600 * 1000000000);
    EXPECT_EQ(SoundTicksToNanos(1193182LL * 3600 + 1), 2048LL * 3600 * 1000000000 + 1716418);
}

// Note strings.

struct NoteCase {
    const char* text;
    std::vector<Tone> tones;
    int octave;  // afterwards
};

std::vector<Tone> Parse(std::string_view text, SoundState& state) {
    std::vector<Tone> out;
    ParseNoteString(text, state, out);
    return out;
}

int TotalTicks(const std::vector<Tone>& tones) {
    int total = 0;
    for (const Tone& t : tones) total += t.soundTicks + t.silenceTicks;
    return total;
}

TEST(NoteString, TheGamesStringsFromTheStartState) {
    SoundState state;
    const std::vector<Tone> click = Parse("O5C64", state);
    EXPECT_EQ(click, (std::vector<Tone>{{564, 16, 2}}));
    EXPECT_EQ(TotalTicks(click), 18);
    EXPECT_FALSE(state.background);
    EXPECT_EQ(state.octave, 5);

    const std::vector<Tone> hit = Parse("MBO6C64O1C16", state);
    EXPECT_EQ(hit, (std::vector<Tone>{{282, 16, 2}, {9039, 63, 9}}));
    EXPECT_EQ(TotalTicks(hit), 90);
    EXPECT_TRUE(state.background);
    EXPECT_EQ(state.octave, 1);
    EXPECT_EQ(state.length, 4);
    EXPECT_EQ(state.tempo, 120);
}

// From octave 4, length 4, tempo 120: W = 1165, a quarter note N = 291, S = 36.
TEST(NoteString, DivisorsLengthsDotsAndSharps) {
    const NoteCase cases[] = {
        {"C", {{1129, 255, 36}}, 4},
        {"O0CDEFGAB",
         {{18078, 255, 36},
          {16070, 255, 36},
          {14463, 255, 36},
          {13559, 255, 36},
          {12052, 255, 36},
          {10847, 255, 36},
          {9642, 255, 36}},
         0},
        {"O6B", {{150, 255, 36}}, 6},
        // Sharps take the next of the twelve steps, flats the one before.
        {"O0C#C+D-F#G#A#",
         {{17016, 255, 36},
          {17016, 255, 36},
          {17016, 255, 36},
          {12761, 255, 36},
          {11418, 255, 36},
          {10220, 255, 36}},
         0},
        {"O0E#B-", {{13559, 255, 36}, {10220, 255, 36}}, 0},
        // Past either end of the octave: B sharp is the C above, C flat the B below.
        {"B#C-", {{564, 255, 36}, {1205, 255, 36}}, 4},
        // Each dot adds half of what the one before added: 291 + 145 + 72 + 36.
        {"C.", {{1129, 382, 54}}, 4},
        {"C..", {{1129, 445, 63}}, 4},
        {"C4...", {{1129, 476, 68}}, 4},
        {"C64.", {{1129, 24, 3}}, 4},
        {"C1", {{1129, 1020, 145}}, 4},
        {"C3", {{1129, 340, 48}}, 4},
        // Tempo and default length: W = 139825 div tempo.
        {"T255L64C", {{1129, 7, 1}}, 4},
        {"T32C1", {{1129, 3823, 546}}, 4},
        {"L8CC2", {{1129, 127, 18}, {1129, 510, 72}}, 4},
        // Lower case and blanks between commands.
        {"mb o5 c64", {{564, 16, 2}}, 5},
        {"MNMFO5C64", {{564, 16, 2}}, 5},
        {"O3", {}, 3},
        {"", {}, 4},
    };
    for (const NoteCase& c : cases) {
        SoundState state;
        EXPECT_EQ(Parse(c.text, state), c.tones) << c.text;
        EXPECT_EQ(state.octave, c.octave) << c.text;
    }
}

TEST(NoteString, StateCarriesFromOneStringToTheNext) {
    SoundState state;
    Parse("MBO6L8T240", state);
    // W = 139825 div 240 = 582, an eighth 72, in octave 6 and in the background.
    EXPECT_EQ(Parse("C", state), (std::vector<Tone>{{282, 63, 9}}));
    EXPECT_TRUE(state.background);
    EXPECT_EQ(state.length, 8);
    EXPECT_EQ(state.tempo, 240);
    // A note's own length does not change the default one.
    Parse("C16", state);
    EXPECT_EQ(Parse("C", state), (std::vector<Tone>{{282, 63, 9}}));
    Parse("MF", state);
    EXPECT_FALSE(state.background);
}

TEST(NoteString, RefusesUnknownCommandsAndNumbersOutOfRange) {
    const char* refused[] = {"X",
                             "O7",
                             "O",
                             "C0",
                             "C65",
                             "T31",
                             "T256",
                             "T",
                             "L0",
                             "L65",
                             "L",
                             "MX",
                             "M",
                             "ML",
                             "MS",
                             "C 64",
                             "H",
                             "P4",
                             "C.5",
                             "O5.",
                             "#C",
                             "O99999999999999",
                             "C99999999999999"};
    for (const char* text : refused) {
        SoundState state;
        try {
            std::vector<Tone> out;
            ParseNoteString(text, state, out);
            ADD_FAILURE() << text << " was accepted";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.code(), kIllegalCall) << text;
            EXPECT_EQ(std::string(e.what()), "illegal function call (error 5) in PlayNoteString(" +
                                                 std::string(text) + ")");
        }
    }
}

// The tone queue.

ScheduledTone Numbered(int n) {
    return ScheduledTone{Tone{n, 1, 0}, n};
}

TEST(ToneQueue, FirstInFirstOutUpToItsCapacity) {
    ToneQueue q;
    ScheduledTone t;
    EXPECT_TRUE(q.empty());
    EXPECT_FALSE(q.Pop(t));
    EXPECT_FALSE(q.Peek(t));
    for (int round = 0; round < 3; ++round) {  // the ring wraps
        for (int i = 0; i < static_cast<int>(ToneQueue::kCapacity); ++i) {
            EXPECT_TRUE(q.Push(Numbered(round * 100 + i)));
        }
        EXPECT_FALSE(q.Push(Numbered(-1)));
        ASSERT_TRUE(q.Peek(t));
        EXPECT_EQ(t.tone.divisor, round * 100);
        for (int i = 0; i < static_cast<int>(ToneQueue::kCapacity); ++i) {
            ASSERT_TRUE(q.Pop(t));
            EXPECT_EQ(t.tone.divisor, round * 100 + i);
        }
        EXPECT_TRUE(q.empty());
    }
}

TEST(ToneQueue, ProducerAndConsumerOnTwoThreadsLoseNothing) {
    ToneQueue q;
    constexpr int kCount = 20000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) {
            while (!q.Push(Numbered(i))) std::this_thread::yield();
        }
    });
    int expected = 0;
    ScheduledTone t;
    while (expected < kCount) {
        if (!q.Pop(t)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(t.tone.divisor, expected);
        ASSERT_EQ(t.startNanos, expected);
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(q.empty());
}

// The speaker.

constexpr int kRate = 48000;

// Sample number at run time `nanos` (the first at or after it).
int64_t SampleAt(int64_t nanos) {
    return (nanos * kRate + 999999999) / 1000000000;
}

std::vector<int16_t> RenderAll(const std::vector<ScheduledTone>& tones, size_t count,
                               float level = 0.25f) {
    ToneQueue q;
    for (const ScheduledTone& t : tones) EXPECT_TRUE(q.Push(t));
    SquareSynth synth(kRate, level);
    std::vector<int16_t> out(count, 12345);
    synth.Render(q, out.data(), count);
    EXPECT_EQ(synth.position(), static_cast<int64_t>(count));
    return out;
}

double Pitch(int divisor) {
    return 1193182.0 / divisor;
}

// Frequency from the rising zero crossings in samples [from, to).
double MeasurePitch(const std::vector<int16_t>& s, int64_t from, int64_t to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (int64_t n = from + 1; n < to; ++n) {
        const double a = s[static_cast<size_t>(n - 1)], b = s[static_cast<size_t>(n)];
        if (a < 0 && b >= 0) {
            const double at = static_cast<double>(n - 1) + (-a) / (b - a);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * kRate / (last - first);
}

struct GameTone {
    int divisor;
    int soundTicks;
};
// The click, the two notes of the hit sound and the beep.
constexpr GameTone kGameTones[] = {{564, 16}, {282, 16}, {9039, 63}, {1492, 144}};

TEST(SquareSynth, EachOfTheGamesTonesSoundsAtItsPitchForItsTicks) {
    for (const GameTone& g : kGameTones) {
        const int64_t start = 3000000;  // 3 ms of silence first
        const ScheduledTone t{Tone{g.divisor, g.soundTicks, 5}, start};
        const int64_t soundSamples = SampleAt(SoundTicksToNanos(g.soundTicks));
        const std::vector<int16_t> s =
            RenderAll({t}, static_cast<size_t>(SampleAt(t.endNanos()) + 2000));

        // Pitch over the steady part, away from the fades at the ends.
        const int64_t a = SampleAt(start), b = SampleAt(t.soundEndNanos());
        const double hz = MeasurePitch(s, a + 200, b - 200);
        EXPECT_NEAR(hz / Pitch(g.divisor), 1.0, 0.001) << g.divisor;

        // Sounding from the tone's start to the end of its sound ticks, silent around it.
        int64_t firstSound = -1, lastSound = -1;
        for (size_t n = 0; n < s.size(); ++n) {
            if (s[n] != 0) {
                if (firstSound < 0) firstSound = static_cast<int64_t>(n);
                lastSound = static_cast<int64_t>(n);
            }
        }
        const int64_t quarterTick = kRate * 2048 / 1193182 / 4;
        EXPECT_NEAR(static_cast<double>(firstSound), static_cast<double>(a),
                    static_cast<double>(quarterTick))
            << g.divisor;
        EXPECT_NEAR(static_cast<double>(lastSound - firstSound + 1),
                    static_cast<double>(soundSamples), static_cast<double>(quarterTick))
            << g.divisor;
        EXPECT_GE(firstSound, a);
        EXPECT_LT(lastSound, b);

        // `level` is the peak as a fraction of full scale.
        int peak = 0;
        for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_LE(peak, 0.25 * 32767 + 1) << g.divisor;
        EXPECT_GE(peak, 0.98 * 0.25 * 32767) << g.divisor;
    }
}

TEST(SquareSynth, HitSoundNotesFollowEachOtherWithSilenceBetweenAndAfter) {
    // "MBO6C64O1C16" queued back to back, as the platform places them.
    const ScheduledTone first{Tone{282, 16, 2}, 10000000};
    const ScheduledTone second{Tone{9039, 63, 9}, first.endNanos()};
    const std::vector<int16_t> s =
        RenderAll({first, second}, static_cast<size_t>(SampleAt(second.endNanos()) + 4800));

    auto silent = [&](int64_t from, int64_t to) {
        for (int64_t n = from; n < to; ++n) {
            if (s[static_cast<size_t>(n)] != 0) return false;
        }
        return true;
    };
    EXPECT_TRUE(silent(0, SampleAt(first.startNanos)));
    EXPECT_TRUE(silent(SampleAt(first.soundEndNanos()), SampleAt(second.startNanos)));
    EXPECT_TRUE(silent(SampleAt(second.soundEndNanos()), static_cast<int64_t>(s.size())));
    EXPECT_FALSE(silent(SampleAt(first.startNanos), SampleAt(first.soundEndNanos())));
    EXPECT_NEAR(
        MeasurePitch(s, SampleAt(second.startNanos) + 200, SampleAt(second.soundEndNanos()) - 200) /
            Pitch(9039),
        1.0, 0.001);
}

TEST(SquareSynth, RestIsSilent) {
    const ScheduledTone rest{Tone{0, 100, 10}, 0};
    const std::vector<int16_t> s = RenderAll({rest}, 10000);
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; }));
}

TEST(SquareSynth, TakesEachToneOffTheQueueWhenItStarts) {
    ToneQueue q;
    const ScheduledTone t{Tone{564, 16, 2}, 100000000};  // at 0.1 s
    ASSERT_TRUE(q.Push(t));
    SquareSynth synth(kRate);
    std::vector<int16_t> out(4800);
    synth.Render(q, out.data(), out.size());  // up to exactly 0.1 s
    EXPECT_FALSE(q.empty());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
    synth.Render(q, out.data(), out.size());
    EXPECT_TRUE(q.empty());
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t v) { return v != 0; }));
}

TEST(SquareSynth, RenderingInPiecesGivesTheSameSamples) {
    const std::vector<ScheduledTone> tones = {{Tone{564, 16, 2}, 1234567},
                                              {Tone{9039, 63, 9}, 40000000}};
    const size_t total = 9000;
    const std::vector<int16_t> whole = RenderAll(tones, total);
    for (size_t piece : {size_t{1}, size_t{37}, size_t{480}}) {
        ToneQueue q;
        for (const ScheduledTone& t : tones) q.Push(t);
        SquareSynth synth(kRate);
        std::vector<int16_t> out(total);
        for (size_t done = 0; done < total; done += piece) {
            synth.Render(q, out.data() + done, std::min(piece, total - done));
        }
        EXPECT_EQ(out, whole) << piece;
    }
}

// A synthesiser that remembers the tones it has rendered gives, for every tone heard again, the
// samples it gave the first time, which are the ones summed afresh: the same pitch for another
// length (another fade-out), more tones than it keeps (one forgotten and summed again), in pieces
// of any size.
TEST(SquareSynth, AToneHeardAgainIsTheSameAsSummedAfresh) {
    std::vector<ScheduledTone> tones;
    int64_t at = 1000000;
    auto add = [&](int divisor, int soundTicks) {
        tones.push_back({Tone{divisor, soundTicks, 3}, at});
        at = tones.back().endNanos() + 777777;
    };
    for (int round = 0; round < 3; ++round) {
        for (const GameTone& g : kGameTones) add(g.divisor, g.soundTicks);
        add(9039, 40);                                        // the hit's low note, shorter
        for (int d = 0; d < 5; ++d) add(1000 + 100 * d, 12);  // more tones than are kept
    }
    const size_t total = static_cast<size_t>(SampleAt(at) + 100);
    const std::vector<int16_t> fresh = RenderAll(tones, total);
    for (size_t piece : {size_t{1}, size_t{800}, total}) {
        SCOPED_TRACE(piece);
        ToneQueue q;
        for (const ScheduledTone& t : tones) ASSERT_TRUE(q.Push(t));
        SquareSynth synth(kRate, kSynthLevel, /*remember=*/true);
        std::vector<int16_t> out(total);
        for (size_t done = 0; done < total; done += piece)
            synth.Render(q, out.data() + done, std::min(piece, total - done));
        EXPECT_EQ(out, fresh);
    }
}

// The hit sound's two notes at 10 ms, rendered on time.
const std::vector<ScheduledTone> kHitAt10ms = {
    {Tone{282, 16, 2}, 10000000}, {Tone{9039, 63, 9}, 10000000 + SoundTicksToNanos(18)}};

TEST(SquareSynth, ToneTakenPastItsStartSoundsWholeAndTheNextKeepsItsDistance) {
    // The speaker has rendered 20 ms when the hit sound due at 10 ms arrives: it sounds from
    // there, fade-in and all, and its second note follows at the distance it has on time.
    const std::vector<int16_t> onTime = RenderAll(kHitAt10ms, 12000);
    const size_t due = static_cast<size_t>(SampleAt(kHitAt10ms[0].startNanos));
    const size_t late = 960;
    ToneQueue q;
    SquareSynth synth(kRate);
    std::vector<int16_t> out(12000 - due + late);
    synth.Render(q, out.data(), late);
    for (const ScheduledTone& t : kHitAt10ms) ASSERT_TRUE(q.Push(t));
    synth.Render(q, out.data() + late, out.size() - late);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + late, [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::equal(out.begin() + late, out.end(), onTime.begin() + due));
    // The position went back to the first note's start and moved on from there.
    EXPECT_EQ(synth.position(), 12000);
}

TEST(SquareSynth, ToneDueWhileAnotherSoundsWaitsForItsEnd) {
    const ScheduledTone beep{Tone{kBeepDivisor, 20, 0}, 0};
    const ScheduledTone click{Tone{564, 16, 2}, SoundTicksToNanos(10)};
    ToneQueue q;
    ASSERT_TRUE(q.Push(beep));
    ASSERT_TRUE(q.Push(click));
    SquareSynth synth(kRate);
    std::vector<int16_t> both(6000);
    synth.Render(q, both.data(), both.size());
    // The beep whole, then the click whole from where the beep ends.
    const std::vector<int16_t> beepAlone = RenderAll({beep}, 6000);
    const std::vector<int16_t> clickAlone = RenderAll({click}, 6000);
    const size_t beepEnd = static_cast<size_t>(SampleAt(beep.soundEndNanos()));
    const size_t clickStart = static_cast<size_t>(SampleAt(click.startNanos));
    EXPECT_TRUE(std::equal(both.begin(), both.begin() + beepEnd, beepAlone.begin()));
    EXPECT_TRUE(std::equal(both.begin() + beepEnd, both.end(), clickAlone.begin() + clickStart));
}

TEST(SquareSynth, SilenceIsSkippedBetweenTonesOnly) {
    // The hit sound's first note sounds over samples [480, 1798) and ends its silence at 1963;
    // the second starts there.
    const int64_t first = SampleAt(kHitAt10ms[0].startNanos);
    const int64_t sounded = SampleAt(kHitAt10ms[0].soundEndNanos());
    const int64_t ended = SampleAt(kHitAt10ms[1].startNanos);
    ASSERT_LT(first, sounded);
    ASSERT_LT(sounded, ended);
    struct Case {
        int64_t at;         // rendered up to here
        int64_t limit;      // asked to skip
        int64_t skipped;    // expected
        bool secondQueued;  // the second note in the queue as well
    };
    const Case cases[] = {
        {0, 100000, first, true},         // up to the first note
        {100, 50, 50, true},              // as far as asked
        {first, 100000, 0, true},         // the note is due
        {first + 10, 100000, 0, true},    // it sounds
        {sounded + 10, 100000, 0, true},  // its silent tail
        {ended, 100000, 0, true},         // the second note is due
        {ended, 100000, 100000, false},   // nothing more queued
    };
    for (const Case& c : cases) {
        ToneQueue q;
        ASSERT_TRUE(q.Push(kHitAt10ms[0]));
        if (c.secondQueued) {
            ASSERT_TRUE(q.Push(kHitAt10ms[1]));
        }
        SquareSynth synth(kRate);
        std::vector<int16_t> out(static_cast<size_t>(c.at) + 1);
        synth.Render(q, out.data(), static_cast<size_t>(c.at));
        EXPECT_EQ(synth.SilenceAhead(q, c.limit), c.skipped) << c.at;
        EXPECT_EQ(synth.SkipSilence(q, c.limit), c.skipped) << c.at;
        EXPECT_EQ(synth.position(), c.at + c.skipped) << c.at;
    }
    // Skipping silence changes nothing that is heard.
    const std::vector<int16_t> through = RenderAll(kHitAt10ms, 12000);
    ToneQueue q;
    for (const ScheduledTone& t : kHitAt10ms) ASSERT_TRUE(q.Push(t));
    SquareSynth synth(kRate);
    std::vector<int16_t> out(12000, 1);
    while (synth.position() < 12000) {
        const int64_t from = synth.position();
        const int64_t skipped = synth.SkipSilence(q, 12000 - from);
        std::fill(out.begin() + from, out.begin() + from + skipped, int16_t{0});
        const int64_t n =
            std::min<int64_t>(std::max<int64_t>(synth.BusyAhead(q), 1), 12000 - synth.position());
        synth.Render(q, out.data() + synth.position(), static_cast<size_t>(n));
    }
    EXPECT_EQ(out, through);
}

// Spectrum analysis: a Blackman-Harris window (side lobes below -92 dB) and an FFT.

std::vector<double> Spectrum(const std::vector<int16_t>& s, size_t from, size_t n) {
    std::vector<std::complex<double>> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double p = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        const double w =
            0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
        x[i] = w * s[from + i];
    }
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step =
            std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> mag(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) mag[k] = std::abs(x[k]);
    return mag;
}

struct SpectrumReport {
    double fundamental = 0;  // magnitude
    double third = 0;
    double worstOther = 0;  // the strongest component that is no odd harmonic
    double worstOtherHz = 0;
};

// Everything within `guard` Hz of an odd harmonic of `hz` counts as that harmonic.
SpectrumReport Analyse(const std::vector<int16_t>& s, size_t from, size_t n, double hz) {
    const std::vector<double> mag = Spectrum(s, from, n);
    const double binHz = static_cast<double>(kRate) / static_cast<double>(n);
    const double guard = 6 * binHz;
    SpectrumReport r;
    for (size_t k = 0; k < mag.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        const double order = std::round((f / hz - 1) / 2) * 2 + 1;  // nearest odd harmonic
        const bool harmonic = order >= 1 && std::abs(f - order * hz) <= guard;
        if (harmonic && order == 1) r.fundamental = std::max(r.fundamental, mag[k]);
        if (harmonic && order == 3) r.third = std::max(r.third, mag[k]);
        if (!harmonic && mag[k] > r.worstOther) {
            r.worstOther = mag[k];
            r.worstOtherHz = f;
        }
    }
    return r;
}

double Decibels(double a, double b) {
    return 20 * std::log10(a / b);
}

TEST(SquareSynth, NoAliasWithinFortyDecibelsOfTheFundamental) {
    constexpr size_t kWindow = 8192;
    for (const GameTone& g : kGameTones) {
        const ScheduledTone t{Tone{g.divisor, 300, 0}, 0};  // long enough for a fine spectrum
        const std::vector<int16_t> s = RenderAll({t}, static_cast<size_t>(SampleAt(t.endNanos())));
        const SpectrumReport r = Analyse(s, (s.size() - kWindow) / 2, kWindow, Pitch(g.divisor));
        EXPECT_LT(Decibels(r.worstOther, r.fundamental), -40)
            << g.divisor << ": " << r.worstOtherHz << " Hz";
        // A square wave: the third harmonic at a third of the fundamental.
        EXPECT_NEAR(r.third / r.fundamental, 1.0 / 3, 0.02) << g.divisor;
    }
}

TEST(SquareSynth, AliasCheckCatchesANaiveSquareWave) {
    // The same analysis finds the folded seventh harmonic (18383 Hz) of a plain 4231 Hz square.
    constexpr size_t kWindow = 8192;
    std::vector<int16_t> s(kWindow);
    for (size_t n = 0; n < kWindow; ++n) {
        const double phase = std::fmod(static_cast<double>(n) * Pitch(282) / kRate, 1.0);
        s[n] = phase < 0.5 ? 8000 : -8000;
    }
    const SpectrumReport r = Analyse(s, 0, kWindow, Pitch(282));
    EXPECT_GT(Decibels(r.worstOther, r.fundamental), -40);
}

}  // namespace
}  // namespace naj
