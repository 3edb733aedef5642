// The speaker's output of a headless run as a WAV file: the scheduled tones rendered on the run's
// time line and written as 16-bit mono PCM, streamed to the file as the run goes, so that the
// memory it takes does not grow with the length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/virtual/speaker_renderer.h"
#include "base/output_file.h"
#include "runtime/sound.h"

namespace naj {

// A sample's bytes in the file: 16-bit mono.
inline constexpr int kWavBytesPerSample = 2;
// The header's bytes that the file's RIFF size counts besides the samples.
inline constexpr int kWavHeaderBytesInSize = 36;
// The most samples a WAV file holds: its sizes are 32-bit counts of bytes (about 12.4 hours of
// 48 kHz mono).
inline constexpr int64_t kMaxWavSamples =
    (int64_t{0xFFFFFFFF} - kWavHeaderBytesInSize) / kWavBytesPerSample;

// A WAV file written as its samples come. A file gets its header's sizes at the end; a stream that
// cannot be written back (a pipe) is held in memory and written whole at the end. Failures end
// the program with a report naming `label`; the file is then given up, and takes nothing more.
class WavStream {
  public:
    WavStream(const std::string& path, const std::string& label, int sampleRate = kSampleRate);
    void Append(const int16_t* samples, size_t count);
    // The file whole, with its sizes.
    void Finish();
    int64_t samples() const { return samples_; }
    // Finished, or given up after a failed write: it takes nothing more.
    bool closed() const { return out_.closed(); }

  private:
    OutputFile out_;
    std::string label_;
    int rate_;
    int64_t samples_ = 0;
    std::string held_;  // the samples of a stream, until the end
    std::string bytes_;
};

// Writes `samples` as a 16-bit mono PCM WAV file; a failure ends the program with a report
// naming the file.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples,
              int sampleRate = kSampleRate);

// The speaker from run time 0 to `endNanos`: every sample n with n / rate s before the end.
std::vector<int16_t> RenderSpeaker(const std::vector<ScheduledTone>& tones, int64_t endNanos,
                                   int sampleRate = kSampleRate);

}  // namespace naj
