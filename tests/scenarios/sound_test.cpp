// The speaker of a whole session, from the WAV that headless playback writes: the click at the
// end of font loading on the first clock edge, the hit sound, and the best-time beep.
#include "runtime/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "scenarios/scenario_support.h"

namespace naj::testing {
namespace {

std::vector<double> WavSamples(const std::string& path) {
    const std::string bytes = ReadFile(path);
    std::vector<double> out;
    // The 44-byte header of a 16-bit mono PCM file, then the samples.
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, bytes.data() + i, 2);
        out.push_back(v / 32768.0);
    }
    return out;
}

// Amplitude of the frequency f in samples [from, to) at 48 kHz.
double Level(const std::vector<double>& s, double f, size_t from, size_t to) {
    double re = 0, im = 0;
    for (size_t n = from; n < to && n < s.size(); ++n) {
        const double w = 2 * std::numbers::pi * f * static_cast<double>(n) / 48000;
        re += s[n] * std::cos(w);
        im += s[n] * std::sin(w);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(to - from);
}

double Peak(const std::vector<double>& s, size_t from, size_t to) {
    double peak = 0;
    for (size_t n = from; n < to && n < s.size(); ++n) peak = std::max(peak, std::abs(s[n]));
    return peak;
}

size_t SampleAt(double seconds) {
    return static_cast<size_t>(seconds * 48000);
}

TEST(Speaker, TheClickHitSoundAndBeepAtTheirPitchesAndTimes) {
    // A start exactly on an edge: the click starts on the next one, a tick later.
    const int64_t start = 700001;
    const std::string demo = DemoText(std::to_string(start), "none", "key 5 space\nend 300\n");
    RunResult r = RunDemo(demo, {"--audio-out", "speaker.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<double> s = WavSamples(r.dir + "/speaker.wav");
    // The whole run: 300 ticks.
    EXPECT_NEAR(static_cast<double>(s.size()), 300 * kTickSeconds * 48000, 48000 * 0.2);

    const double tick = kTickSeconds;
    const double soundTick = 2048.0 / 1193182;
    // Silence until the first edge, then 16 sound ticks of 1193182 / 564 Hz.
    EXPECT_LT(Peak(s, 0, SampleAt(tick) - 10), 1e-4);
    const size_t clickFrom = SampleAt(tick + 2 * soundTick),
                 clickTo = SampleAt(tick + 14 * soundTick);
    EXPECT_GT(Level(s, 1193182.0 / 564, clickFrom, clickTo), 0.1);
    EXPECT_LT(Level(s, 1193182.0 / 1492, clickFrom, clickTo), 0.02);
    EXPECT_LT(Peak(s, SampleAt(tick + 17 * soundTick), SampleAt(tick + 200 * soundTick)), 1e-4);

    // At the hit (the hit sound waits for the edge after the hit frame): 16 ticks of C6, 2
    // silent, 63 of C1; then the beep of the new best time, 144 ticks of 1193182 / 1492 Hz.
    const double hit = static_cast<double>(r.events("gameover").at(0).num("tick")) * tick;
    const double c6 = 1193182.0 / 282, c1 = 1193182.0 / 9039, beep = 1193182.0 / 1492;
    EXPECT_GT(Level(s, c6, SampleAt(hit + 2 * soundTick), SampleAt(hit + 14 * soundTick)), 0.1);
    EXPECT_GT(Level(s, c1, SampleAt(hit + 20 * soundTick), SampleAt(hit + 78 * soundTick)), 0.1);
    EXPECT_LT(Peak(s, SampleAt(hit + 16.5 * soundTick), SampleAt(hit + 17.5 * soundTick)), 0.05);
    const double beepStart = hit + 90 * soundTick;
    EXPECT_GT(
        Level(s, beep, SampleAt(beepStart + 5 * soundTick), SampleAt(beepStart + 139 * soundTick)),
        0.1);
    EXPECT_LT(Peak(s, SampleAt(beepStart + 146 * soundTick), SampleAt(beepStart + 400 * soundTick)),
              1e-4);

    // An equal time saves nothing and sounds no beep.
    RunResult again = RunDemo(demo, {"--audio-out", "speaker.wav"}, std::string("\0\0\x14\0", 4));
    const std::vector<double> quiet = WavSamples(again.dir + "/speaker.wav");
    EXPECT_LT(Peak(quiet, SampleAt(beepStart), SampleAt(beepStart + 144 * soundTick)), 1e-4);
}

}  // namespace
}  // namespace naj::testing
