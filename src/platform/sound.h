// Note strings, the beep and the tone queue. Parsing turns a note string into tones with the
// sound state carried from one string to the next; the platform schedules them on the sound
// clock (2048 / 1193182 s a tick) and the speaker back end plays the schedule.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

namespace naj {

constexpr int64_t kSpeakerHz = 1193182;      // the tone divider's input: pitch = 1193182 / d
constexpr int64_t kSoundTickDivisor = 2048;  // one sound tick = 2048 / 1193182 s
constexpr int kBeepDivisor = 1492;
constexpr int kBeepSoundTicks = 144;
constexpr int kBeepWaitEdges = 8;
// A tone started after the queue has stood empty this long first waits for a clock edge.
constexpr int kIdleSoundTicks = 58;
// In foreground mode a note string returns when its last note has this much left to sound.
constexpr int kForegroundTailTicks = 10;

// Run-time nanoseconds of `ticks` sound-clock ticks.
int64_t SoundTicksToNanos(int64_t ticks);

struct Tone {
    int divisor = 0;  // 0 is a rest
    int soundTicks = 0;
    int silenceTicks = 0;
    bool operator==(const Tone&) const = default;
};

// Carried over from one note string to the next for the whole run.
struct SoundState {
    int octave = 4;
    int length = 4;
    int tempo = 120;
    bool background = false;
};

// Parses a note string (MB MF O n, A..G with length, dots and sharps), appending one tone per
// note and updating the state. Unknown commands and numbers out of range are refused (error 5).
void ParseNoteString(std::string_view text, SoundState& state, std::vector<Tone>& out);

// A tone placed on the run's time line.
struct ScheduledTone {
    Tone tone;
    int64_t startNanos = 0;  // run time at which it starts to sound
    int64_t soundEndNanos() const { return startNanos + SoundTicksToNanos(tone.soundTicks); }
    int64_t endNanos() const {
        return startNanos + SoundTicksToNanos(tone.soundTicks + tone.silenceTicks);
    }
};

// One producer (the game) and one consumer (the speaker), safe when both run at once.
class ToneQueue {
  public:
    static constexpr size_t kCapacity = 64;
    bool Push(const ScheduledTone& t);  // false when full
    bool Pop(ScheduledTone& t);         // false when empty
    bool Peek(ScheduledTone& t) const;  // the oldest without removing it
    bool empty() const;

  private:
    std::array<ScheduledTone, kCapacity> ring_{};
    std::atomic<size_t> head_{0};  // next to pop, written by the consumer
    std::atomic<size_t> tail_{0};  // next to push, written by the producer
};

// Renders the speaker: a band-limited square wave of the scheduled tones, silence between them.
// Samples are produced in order; sample n is at run time n / rate seconds.
class SquareSynth {
  public:
    explicit SquareSynth(int sampleRate = 48000, float level = 0.25f);
    // Fills `out` with the samples that follow the last rendered one, taking tones from `queue`
    // as their times come.
    void Render(ToneQueue& queue, int16_t* out, size_t count);
    int64_t samplesRendered() const { return position_; }

  private:
    int sampleRate_;
    float level_;
    int64_t position_ = 0;
    bool haveTone_ = false;
    ScheduledTone current_{};
    double cyclesPerSample_ = 0;  // the current tone's pitch
    // The current tone's sounding part as sample numbers [start, end), its ramp and its
    // harmonics with the factor that brings their sum's peak to `level`.
    int64_t soundStart_ = 0;
    int64_t soundEnd_ = 0;
    int64_t ramp_ = 0;
    int harmonics_ = 0;
    double scale_ = 0;
};

}  // namespace naj
