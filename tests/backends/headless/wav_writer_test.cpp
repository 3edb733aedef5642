/*
 * Checks the WAV writer by reading its files back byte by byte, and the rendering of scheduled
 * speaker tones into samples. The file tests decode header fields at fixed offsets with small
 * little-endian helpers, or provoke a failed write and compare the error's code and text. The
 * rendering tests stay in memory and turn nanoseconds into sample indices at 48000 per second.
 */
#include "backends/headless/wav_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "support/files.h"

namespace naj {
namespace {

// Making the bytes unsigned matters to Le: where char is signed, 0xFF would otherwise widen to -1
// and spoil the higher bits.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string bytes = testing::ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

// Starts at the highest byte and shifts the rest in below it: 80 BB 00 00 gives 0xBB80, or 48000.
// At most four bytes fit the result, and the caller must keep the range inside `b`.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

std::string Tag(const std::vector<uint8_t>& b, size_t at) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

TEST(WavWriter, HeaderAndSamplesReadBack) {
    const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234, -4321};
    const testing::ScratchDir scratch("najcas-wav");
    for (int rate : {48000, 22050}) {
        const std::string path = scratch.path() + "/" + std::to_string(rate) + ".wav";
        WriteWav(path, samples, rate);
        const std::vector<uint8_t> b = ReadBytes(path);
        const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
        // Asserted, not just expected, because the fixed offsets below are read unchecked. Seven
        // samples make 14 data bytes and a file of 58.
        ASSERT_EQ(b.size(), 44 + dataBytes);
        EXPECT_EQ(Tag(b, 0), "RIFF");
        EXPECT_EQ(Le(b, 4, 4), 36 + dataBytes);  // the rest of the file
        EXPECT_EQ(Tag(b, 8), "WAVE");
        EXPECT_EQ(Tag(b, 12), "fmt ");
        EXPECT_EQ(Le(b, 16, 4), 16u);
        EXPECT_EQ(Le(b, 20, 2), 1u);  // PCM
        EXPECT_EQ(Le(b, 22, 2), 1u);  // mono
        EXPECT_EQ(Le(b, 24, 4), static_cast<uint32_t>(rate));
        EXPECT_EQ(Le(b, 28, 4), static_cast<uint32_t>(rate) * 2);
        EXPECT_EQ(Le(b, 32, 2), 2u);
        EXPECT_EQ(Le(b, 34, 2), 16u);
        EXPECT_EQ(Tag(b, 36), "data");
        EXPECT_EQ(Le(b, 40, 4), dataBytes);
        std::vector<int16_t> back;
        for (size_t i = 0; i < samples.size(); ++i) {
            // The cast restores the sign: 0xFFFF becomes -1.
            back.push_back(static_cast<int16_t>(Le(b, 44 + 2 * i, 2)));
        }
        EXPECT_EQ(back, samples);
    }
}

TEST(WavWriter, FailureNamesTheFileAndTheReason) {
    const testing::ScratchDir scratch("najcas-wav");
    const std::string path = scratch.path() + "/no-such-directory/out.wav";
    try {
        WriteWav(path, {1, 2, 3});
        // Reached only if WriteWav returns without throwing.
        FAIL();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), kFileFailure);
        EXPECT_EQ(std::string(e.what()), path + ": write failed: No such file or directory");
    }
}

TEST(WavWriter, AFullDiskIsError61) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    try {
        WriteWav("/dev/full", std::vector<int16_t>(48000, 100));
        FAIL();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), kDiskFull);
        EXPECT_EQ(std::string(e.what()),
                  "/dev/full: write failed: No space left on device (disk full, error 61)");
    }
}

TEST(RenderSpeaker, CoversTheRunToItsEnd) {
    // Sample n lies at n / 48000 s: one second holds 48000 of them, a nanosecond more one more.
    EXPECT_EQ(RenderSpeaker({}, 1000000000).size(), 48000u);
    EXPECT_EQ(RenderSpeaker({}, 1000000001).size(), 48001u);
    // The end itself is excluded, so not even sample 0 is made.
    EXPECT_EQ(RenderSpeaker({}, 0).size(), 0u);
}

TEST(RenderSpeaker, PlaysMoreTonesThanTheQueueHolds) {
    // 100 short notes back to back, each 7 ticks sounding and 1 silent.
    std::vector<ScheduledTone> tones;
    int64_t at = 0;
    for (int i = 0; i < 100; ++i) {
        // The divisor differs from note to note, so a failure message identifies its note.
        tones.push_back({Tone{1129 + i, 7, 1}, at});
        at = tones.back().endNanos();
    }
    // The extra 10 ms add 480 samples of silence for the last loop to check.
    const std::vector<int16_t> s = RenderSpeaker(tones, at + 10000000);
    auto sample = [](int64_t nanos) { return static_cast<size_t>(nanos * 48000 / 1000000000); };
    for (const ScheduledTone& t : tones) {
        bool sounded = false;
        // The middle of each note sounds, the middle of its silent tick does not.
        for (size_t n = sample(t.startNanos) + 100; n < sample(t.soundEndNanos()) - 100; ++n) {
            sounded = sounded || s[n] != 0;
        }
        EXPECT_TRUE(sounded) << t.tone.divisor;
        const size_t quiet = (sample(t.soundEndNanos()) + sample(t.endNanos())) / 2;
        EXPECT_EQ(s[quiet], 0) << t.tone.divisor;
    }
    // sample() rounds down, so its result may still lie within the last note's time; one further
    // is past the end.
    for (size_t n = sample(at) + 1; n < s.size(); ++n) ASSERT_EQ(s[n], 0);
}

}  // namespace
}  // namespace naj
