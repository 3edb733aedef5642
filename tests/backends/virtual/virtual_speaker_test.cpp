// The speaker of a virtual clock: the samples do not depend on where the run is cut into pieces,
// and a run played again unheard up to a moment (a saved state picked up) goes on with the very
// samples the run had from there, a tone sounding across the moment included.
#include "backends/virtual/virtual_speaker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace naj {
namespace {

constexpr int64_t kMs = 1000000;

// The hit sound's two notes and the beep, queued as the platform queues them, heard to 900 ms
// with the clock reaching `step` at a time.
std::vector<int16_t> Heard(int64_t step, int64_t silentUntil = -1) {
    std::vector<int16_t> samples;
    VirtualSpeaker speaker(
        [&](const int16_t* s, size_t n) { samples.insert(samples.end(), s, s + n); }, false);
    if (silentUntil >= 0) speaker.SilentUntil(silentUntil);
    const ScheduledTone tones[] = {
        {{1140, 2, 0}, 10 * kMs}, {{18242, 4, 0}, 120 * kMs}, {{1491, 4, 0}, 400 * kMs}};
    for (const ScheduledTone& t : tones) EXPECT_TRUE(speaker.tones().Push(t));
    for (int64_t now = 0; now < 900 * kMs; now += step) speaker.Reached(now);
    speaker.Reached(900 * kMs);
    return samples;
}

TEST(VirtualSpeaker, TheSoundIsTheSameHoweverTheRunIsCut) {
    const std::vector<int16_t> whole = Heard(900 * kMs);
    ASSERT_EQ(whole.size(), static_cast<size_t>(SampleAtOrAfter(900 * kMs, kSampleRate)));
    EXPECT_EQ(Heard(kMs * 55 / 3), whole);
    EXPECT_EQ(Heard(7 * kMs), whole);
}

TEST(VirtualSpeaker, AfterAnUnheardStretchTheRunSoundsAsItDidThere) {
    const std::vector<int16_t> whole = Heard(7 * kMs);
    // In silence, in the middle of the low note, and at the start of the beep.
    for (const int64_t until : {int64_t{60} * kMs, int64_t{150} * kMs, int64_t{400} * kMs}) {
        SCOPED_TRACE(until / kMs);
        const std::vector<int16_t> picked = Heard(7 * kMs, until);
        const size_t from = static_cast<size_t>(SampleAtOrAfter(until, kSampleRate));
        ASSERT_EQ(picked.size(), whole.size() - from);
        EXPECT_TRUE(std::equal(picked.begin(), picked.end(),
                               whole.begin() + static_cast<std::ptrdiff_t>(from)));
    }
}

}  // namespace
}  // namespace naj
