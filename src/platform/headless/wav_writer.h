// The speaker's output of a headless run as a WAV file: the scheduled tones rendered on the run's
// time line and written as 16-bit mono PCM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound.h"

namespace naj {

// Writes `samples` as a 16-bit mono PCM WAV file; a failure ends the program with a report
// naming the file.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples,
              int sampleRate = kSampleRate);

// The speaker from run time 0 to `endNanos`: every sample n with n / rate s before the end.
std::vector<int16_t> RenderSpeaker(const std::vector<ScheduledTone>& tones, int64_t endNanos,
                                   int sampleRate = kSampleRate);

}  // namespace naj
