/*
 * Turns scheduled tones into samples and samples into a WAV file. On a seekable output a header
 * with zero sizes goes first, Append writes its samples at once and Finish overwrites the header.
 * On any other output Append collects the samples and Finish writes the header and then the
 * samples. Once the stream is closed, both do nothing.
 */
#include "backends/headless/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/error.h"

namespace naj {

namespace {

// Low byte first, as RIFF wants its numbers: 36 in 4 bytes gives 36, 0, 0, 0.
void PutLe(std::string& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
}

std::string Header(int sampleRate, uint32_t dataBytes) {
    std::string h;
    h += "RIFF";
    PutLe(h, static_cast<uint32_t>(kWavHeaderBytesInSize) + dataBytes, 4);
    h += "WAVE";
    h += "fmt ";
    PutLe(h, 16, 4);                                 // size of the format chunk
    PutLe(h, 1, 2);                                  // PCM
    PutLe(h, 1, 2);                                  // mono
    PutLe(h, static_cast<uint32_t>(sampleRate), 4);  // samples a second
    PutLe(h, static_cast<uint32_t>(sampleRate * kWavBytesPerSample), 4);  // bytes a second
    PutLe(h, kWavBytesPerSample, 2);                                      // bytes a frame
    PutLe(h, 16, 2);                                                      // bits a sample
    h += "data";
    PutLe(h, dataBytes, 4);
    return h;
}

}  // namespace

WavStream::WavStream(const std::string& path, const std::string& label, int sampleRate)
    : out_(path, label), label_(label), rate_(sampleRate) {
    // Holds the header's place, so that samples land behind it; Finish's header has the same
    // length and covers it exactly.
    if (out_.seekable()) out_.Write(Header(rate_, 0));
}

void WavStream::Append(const int16_t* samples, size_t count) {
    if (closed()) return;
    // Tested before counting, so samples_ stays within the limit and Finish's 32-bit sizes cannot
    // wrap.
    if (samples_ + static_cast<int64_t>(count) > kMaxWavSamples) {
        out_.GiveUp();
        FileFailure(kFileFailure, label_, "write",
                    "the sound is longer than a WAV file holds (" +
                        std::to_string(kMaxWavSamples / rate_) + " s)");
    }
    samples_ += static_cast<int64_t>(count);
    std::string& to = out_.seekable() ? bytes_ : held_;
    // Only the current block is kept here, while held_ must keep growing until Finish.
    if (out_.seekable()) bytes_.clear();
    for (size_t i = 0; i < count; ++i)
        PutLe(to, static_cast<uint16_t>(samples[i]), kWavBytesPerSample);
    if (out_.seekable()) out_.Write(bytes_);
}

void WavStream::Finish() {
    if (closed()) return;
    const uint32_t dataBytes = static_cast<uint32_t>(samples_ * kWavBytesPerSample);
    if (out_.seekable()) {
        out_.WriteAt(0, Header(rate_, dataBytes));
    } else {
        out_.Write(Header(rate_, dataBytes));
        out_.Write(held_);
    }
    out_.Commit();
}

void WriteWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate) {
    WavStream wav(path, path, sampleRate);
    wav.Append(samples.data(), samples.size());
    wav.Finish();
}

std::vector<int16_t> RenderSpeaker(const std::vector<ScheduledTone>& tones, int64_t endNanos,
                                   int sampleRate) {
    std::vector<int16_t> samples;
    // A negative count cast to size_t would ask for a huge reserve, hence the floor of 0.
    samples.reserve(
        static_cast<size_t>(std::max<int64_t>(0, SampleAtOrAfter(endNanos, sampleRate))));
    SpeakerRenderer renderer(sampleRate);
    // All tones are added before the single render call, which hands its samples over in blocks.
    for (const ScheduledTone& t : tones) renderer.Add(t);
    renderer.RenderUntil(
        endNanos, [&](const int16_t* s, size_t n) { samples.insert(samples.end(), s, s + n); });
    return samples;
}

}  // namespace naj
