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
// The rate at which every speaker of the program renders its samples, live or in a WAV file.
constexpr int kSampleRate = 48000;
// The peak of the speaker's square wave, as a fraction of full scale.
constexpr float kSynthLevel = 0.25f;

// Run-time nanoseconds of `ticks` sound-clock ticks.
int64_t SoundTicksToNanos(int64_t ticks);

// The first sample at or after run time `nanos`, sample n lying at n / rate s; exact for any run
// length.
int64_t SampleAtOrAfter(int64_t nanos, int rate);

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
// The synthesiser stands at a position on the run's time line, sample n lying at run time
// n / rate s, and renders the samples that follow it in order. Each tone sounds whole, from its
// fade-in to its fade-out, one after the other: a tone taken when its start has already been
// rendered past sounds from the position on, and the position goes back to its start, so the
// tones after it keep their places behind it; a tone due while another still sounds waits for its
// end. The live speaker moves the position on only where nothing sounds (`SkipSilence`).
class SquareSynth {
  public:
    // With `remember`, the samples of the last few tones are kept as they are rendered, and a
    // tone heard again (the same pitch and length: a hit, a beep) is copied instead of summed
    // again, sample for sample the same. It allocates as it keeps: for a speaker rendered on the
    // game's side, not on a sound device's thread.
    explicit SquareSynth(int sampleRate = kSampleRate, float level = kSynthLevel,
                         bool remember = false);
    // current_ points into the synthesiser's own list.
    SquareSynth(const SquareSynth&) = delete;
    SquareSynth& operator=(const SquareSynth&) = delete;
    // Fills `out` with the samples that follow the position, taking tones from `queue` as their
    // times come.
    void Render(ToneQueue& queue, int16_t* out, size_t count);
    // The run-time sample that the next rendered sample stands for.
    int64_t position() const { return position_; }

    // True between tones: no tone is sounding or in its silent tail at the position.
    bool Idle() const { return !haveTone_ || position_ >= toneEnd_; }
    // How many of the next samples, up to `limit`, lie in silence between tones: 0 unless idle,
    // else up to the start of the next queued tone.
    int64_t SilenceAhead(const ToneQueue& queue, int64_t limit) const;
    // Samples until the synthesiser is idle again: the rest of the tone it plays, or the whole of
    // the tone due at the position, which it would take next; 0 when idle with nothing due.
    int64_t BusyAhead(const ToneQueue& queue) const;
    // Moves the position on over up to `limit` samples of silence between tones without
    // rendering them; returns how many.
    int64_t SkipSilence(const ToneQueue& queue, int64_t limit);
    // Places a synthesiser that sounds no tone at `sample`, without rendering what lies before:
    // the speaker of a run picked up part way.
    void MoveTo(int64_t sample) {
        if (Idle()) position_ = sample;
    }

  private:
    void Take(const ScheduledTone& t, int64_t start);
    // The current tone's sample `i` samples after its sounding part starts.
    int16_t SampleAt(int64_t i) const;

    // A tone's samples from its start, as far as they have been rendered, and what they are of.
    struct Remembered {
        double cyclesPerSample = 0;
        int64_t length = 0, ramp = 0;
        int harmonics = 0;
        std::vector<int16_t> samples;
        uint64_t used = 0;  // when it was last taken, for the one to forget
    };
    static constexpr size_t kRememberedTones = 6;
    // The longest stretch of a tone kept: ten seconds.
    static constexpr int64_t kRememberedSamples = 10 * kSampleRate;

    int sampleRate_;
    float level_;
    int64_t position_ = 0;
    bool haveTone_ = false;
    double cyclesPerSample_ = 0;  // the current tone's pitch
    // The current tone's sounding part as sample numbers [start, end), where its silence ends,
    // its ramp and its harmonics with the factor that brings their sum's peak to `level`.
    int64_t soundStart_ = 0;
    int64_t soundEnd_ = 0;
    int64_t toneEnd_ = 0;
    int64_t ramp_ = 0;
    int harmonics_ = 0;
    double scale_ = 0;
    bool remember_ = false;
    std::vector<Remembered> remembered_;
    Remembered* current_ = nullptr;  // the current tone's, when it is kept (in remembered_)
    uint64_t taken_ = 0;
};

}  // namespace naj
