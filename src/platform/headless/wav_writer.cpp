/*
 * Renders scheduled tones into 16-bit samples and stores samples as a mono PCM WAV file. The file
 * is built whole in memory, so its sizes are known before anything is opened. A failed open, write
 * or close ends in FileFailure with the path and the system's error text.
 */
#include "platform/headless/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/error.h"

namespace naj {

namespace {

// Appends the low `bytes` bytes of `v`, lowest first whatever the machine's byte order: 48000
// (0xBB80) in 4 bytes becomes 80 BB 00 00.
void PutLe(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

[[noreturn]] void WriteFailed(const std::string& path) {
    // A zero errno would be reported as success, so EIO takes its place.
    const int error = errno != 0 ? errno : EIO;
    FileFailure(WriteFailureCode(error), path, "write", std::strerror(error));
}

}  // namespace

void WriteWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> file;
    file.reserve(44 + dataBytes);
    PutTag(file, "RIFF");
    // Leaves out the 8 bytes of this tag and size: 3 samples make 6 data bytes, a count of 42 and
    // a file of 50.
    PutLe(file, 36 + dataBytes, 4);
    PutTag(file, "WAVE");
    PutTag(file, "fmt ");
    PutLe(file, 16, 4);                                     // size of the format chunk
    PutLe(file, 1, 2);                                      // PCM
    PutLe(file, 1, 2);                                      // mono
    PutLe(file, static_cast<uint32_t>(sampleRate), 4);      // samples a second
    PutLe(file, static_cast<uint32_t>(sampleRate) * 2, 4);  // bytes a second
    PutLe(file, 2, 2);                                      // bytes a frame
    PutLe(file, 16, 2);                                     // bits a sample
    PutTag(file, "data");
    PutLe(file, dataBytes, 4);
    for (int16_t s : samples) PutLe(file, static_cast<uint16_t>(s), 2);

    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) WriteFailed(path);
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // Saved because fclose, which must run even after a failed write, can change errno.
    const int writeErrno = errno;
    errno = 0;
    // Buffered bytes may reach the disk only here, so a full disk can show up first in fclose.
    const bool closed = std::fclose(f) == 0;
    if (!written) {
        errno = writeErrno;
        WriteFailed(path);
    }
    if (!closed) WriteFailed(path);
}

std::vector<int16_t> RenderSpeaker(const std::vector<ScheduledTone>& tones, int64_t endNanos,
                                   int sampleRate) {
    const int64_t total = std::max<int64_t>(0, SampleAtOrAfter(endNanos, sampleRate));
    std::vector<int16_t> samples(static_cast<size_t>(total));
    SquareSynth synth(sampleRate);
    ToneQueue queue;
    size_t next = 0;
    int64_t done = 0;
    while (done < total) {
        while (next < tones.size() && queue.Push(tones[next])) ++next;
        // Render up to the next tone that did not fit, so the queue has room by then.
        int64_t until = total;
        if (next < tones.size()) {
            const int64_t start = SampleAtOrAfter(tones[next].startNanos, sampleRate);
            // At least one sample a pass, so the loop ends even if the waiting tone is already
            // due: done 100 and start 90 give 101.
            until = std::clamp<int64_t>(start, done + 1, total);
        }
        synth.Render(queue, samples.data() + done, static_cast<size_t>(until - done));
        done = until;
    }
    return samples;
}

}  // namespace naj
