#include "runtime/sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "base/error.h"
#include "runtime/clock.h"

namespace naj {

namespace {

// floor(a * b / c) for c > 0 and b >= 0 without overflow: a = q c + r with 0 <= r < c, so
// a b / c = q b + r b / c, and r b fits as long as b c does.
int64_t MulDivFloor(int64_t a, int64_t b, int64_t c) {
    int64_t q = a / c;
    int64_t r = a % c;
    if (r < 0) {
        r += c;
        --q;
    }
    return q * b + r * b / c;
}

int64_t MulDivCeil(int64_t a, int64_t b, int64_t c) {
    return -MulDivFloor(-a, b, c);
}

}  // namespace

int64_t SoundTicksToNanos(int64_t ticks) {
    return MulDivFloor(ticks, kSoundTickDivisor * kNanosPerSecond, kSpeakerHz);
}

int64_t SampleAtOrAfter(int64_t nanos, int rate) {
    return MulDivCeil(nanos, rate, kNanosPerSecond);
}

// Note strings.

namespace {

// The octave-0 divisors of the twelve steps from C to B; a higher octave halves them.
constexpr std::array<int, 12> kStepDivisors = {18078, 17016, 16070, 15225, 14463, 13559,
                                               12761, 12052, 11418, 10847, 10220, 9642};
// Where each letter A..G stands among the twelve steps.
constexpr std::array<int, 7> kLetterSteps = {9, 11, 0, 2, 4, 5, 7};

constexpr int kMaxOctave = 6;
constexpr int kMaxLength = 64;
constexpr int kMinTempo = 32;
constexpr int kMaxTempo = 255;
constexpr int kWholeNoteTicksAtOneQuarterPerMinute = 139825;
// Past every bound a command's number has: a longer number stops growing here, out of range.
constexpr int kNumberCeiling = 1000000;

class NoteParser {
  public:
    NoteParser(std::string_view text, SoundState& state, std::vector<Tone>& out)
        : text_(text), state_(state), out_(out) {}

    void Run() {
        while (true) {
            while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
            if (pos_ >= text_.size()) return;
            const char c = Upper(text_[pos_++]);
            switch (c) {
                case 'M':
                    Mode();
                    break;
                case 'O':
                    state_.octave = Required(0, kMaxOctave);
                    break;
                case 'T':
                    state_.tempo = Required(kMinTempo, kMaxTempo);
                    break;
                case 'L':
                    state_.length = Required(1, kMaxLength);
                    break;
                default:
                    if (c >= 'A' && c <= 'G') {
                        Note(kLetterSteps[static_cast<size_t>(c - 'A')]);
                    } else {
                        Refuse();
                    }
            }
        }
    }

  private:
    static char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

    [[noreturn]] void Refuse() { IllegalCall("PlayNoteString", text_); }

    // The decimal number right after a command letter, if one is written there. Digits past
    // any sensible value keep it out of range rather than letting it wrap.
    std::optional<int> Number() {
        if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') return std::nullopt;
        int value = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            value = std::min(value * 10 + (text_[pos_] - '0'), kNumberCeiling);
            ++pos_;
        }
        return value;
    }

    int Required(int low, int high) {
        const std::optional<int> n = Number();
        if (!n || *n < low || *n > high) Refuse();
        return *n;
    }

    void Mode() {
        if (pos_ >= text_.size()) Refuse();
        switch (Upper(text_[pos_++])) {
            case 'B':
                state_.background = true;
                break;
            case 'F':
                state_.background = false;
                break;
            case 'N':
                break;  // normal articulation, the only one kept
            default:
                Refuse();
        }
    }

    void Note(int step) {
        if (pos_ < text_.size() && (text_[pos_] == '#' || text_[pos_] == '+')) {
            ++step;
            ++pos_;
        } else if (pos_ < text_.size() && text_[pos_] == '-') {
            --step;
            ++pos_;
        }
        // B sharp is the next octave's C and C flat the B below.
        int octave = state_.octave;
        if (step > 11) {
            step -= 12;
            ++octave;
        } else if (step < 0) {
            step += 12;
            --octave;
        }
        const int base = kStepDivisors[static_cast<size_t>(step)];
        const int divisor = octave >= 0 ? base >> octave : base << -octave;

        int length = state_.length;
        if (const std::optional<int> n = Number()) {
            if (*n < 1 || *n > kMaxLength) Refuse();
            length = *n;
        }
        const int whole = kWholeNoteTicksAtOneQuarterPerMinute / state_.tempo;
        int ticks = whole / length;
        // Each dot adds half of what the one before it added.
        int added = ticks;
        while (pos_ < text_.size() && text_[pos_] == '.') {
            added /= 2;
            ticks += added;
            ++pos_;
        }
        const int silence = ticks / 8;  // normal articulation: the last eighth is silent
        out_.push_back(Tone{divisor, ticks - silence, silence});
    }

    std::string_view text_;
    SoundState& state_;
    std::vector<Tone>& out_;
    size_t pos_ = 0;
};

}  // namespace

void ParseNoteString(std::string_view text, SoundState& state, std::vector<Tone>& out) {
    NoteParser(text, state, out).Run();
}

// The tone queue. Only the producer writes slots and the tail, only the consumer writes the
// head; the release stores publish a slot's contents (or its release) to the other side. The
// producer may peek too: the oldest slot is one it wrote itself.

bool ToneQueue::Push(const ScheduledTone& t) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    const size_t head = head_.load(std::memory_order_acquire);
    if (tail - head >= kCapacity) return false;
    ring_[tail % kCapacity] = t;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

bool ToneQueue::Pop(ScheduledTone& t) {
    if (!Peek(t)) return false;
    head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return true;
}

bool ToneQueue::Peek(ScheduledTone& t) const {
    const size_t head = head_.load(std::memory_order_acquire);
    const size_t tail = tail_.load(std::memory_order_acquire);
    if (head == tail) return false;
    t = ring_[head % kCapacity];
    return true;
}

bool ToneQueue::empty() const {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
}

// The speaker.

namespace {

// Harmonics stop below this fraction of the sample rate, leaving the band edge clear.
constexpr double kBandEdge = 0.45;
// Length of the raised-cosine fade at each end of a tone: long enough to avoid a click, short
// enough to leave the tone's length and attack as they are.
constexpr int64_t kRampNanos = 1500 * kNanosPerMicrosecond;

// Peak of sin t + sin 3t / 3 + ... over h odd harmonics: the partial sum's tallest lobe is the
// first one after the step, at t = pi / 2h.
double PartialSquarePeak(int h) {
    const double t = std::numbers::pi / (2.0 * h);
    double sum = 0;
    for (int j = 0; j < h; ++j) {
        const double k = 2 * j + 1;
        sum += std::sin(k * t) / k;
    }
    return sum;
}

}  // namespace

SquareSynth::SquareSynth(int sampleRate, float level, bool remember)
    : sampleRate_(sampleRate), level_(level), remember_(remember) {}

void SquareSynth::Take(const ScheduledTone& t, int64_t start) {
    // A tone whose start has been rendered past starts here instead, the position going back to
    // its start: it is heard whole, with its fade-in, and its followers keep their distance.
    position_ = std::min(position_, start);
    haveTone_ = true;
    soundStart_ = start;
    soundEnd_ = SampleAtOrAfter(t.soundEndNanos(), sampleRate_);
    toneEnd_ = std::max(soundEnd_, SampleAtOrAfter(t.endNanos(), sampleRate_));
    ramp_ = std::min(sampleRate_ * kRampNanos / kNanosPerSecond, (soundEnd_ - soundStart_) / 2);
    const double hz = t.tone.divisor > 0 ? static_cast<double>(kSpeakerHz) / t.tone.divisor : 0.0;
    cyclesPerSample_ = hz / sampleRate_;
    harmonics_ = 0;
    if (hz > 0 && cyclesPerSample_ < 0.5) {
        harmonics_ =
            std::max(1, static_cast<int>(std::ceil((kBandEdge * sampleRate_ / hz - 1.0) / 2.0)));
    }
    scale_ = harmonics_ > 0 ? level_ * 32767.0 / PartialSquarePeak(harmonics_) : 0.0;

    current_ = nullptr;
    if (!remember_ || harmonics_ == 0) return;
    // The samples of a tone follow from its pitch, its length and its ramp alone.
    const int64_t length = soundEnd_ - soundStart_;
    Remembered* oldest = nullptr;
    for (Remembered& r : remembered_) {
        if (r.cyclesPerSample == cyclesPerSample_ && r.length == length && r.ramp == ramp_ &&
            r.harmonics == harmonics_) {
            current_ = &r;
            break;
        }
        if (!oldest || r.used < oldest->used) oldest = &r;
    }
    if (!current_) {
        if (remembered_.size() < kRememberedTones) {
            // Never more than reserved: current_ stays where it points.
            remembered_.reserve(kRememberedTones);
            current_ = &remembered_.emplace_back();
        } else {
            current_ = oldest;
        }
        *current_ = Remembered{cyclesPerSample_, length, ramp_, harmonics_, {}, 0};
        current_->samples.reserve(static_cast<size_t>(std::min(length, kRememberedSamples)));
    }
    current_->used = ++taken_;
}

int16_t SquareSynth::SampleAt(int64_t i) const {
    double cycles = static_cast<double>(i) * cyclesPerSample_;
    cycles -= std::floor(cycles);
    const double t = 2.0 * std::numbers::pi * cycles;
    // The odd harmonics sin kt by the recurrence sin (k+2)t = 2 cos 2t sin kt - sin (k-2)t.
    const double s1 = std::sin(t);
    const double twoCos2 = 2.0 * std::cos(2.0 * t);
    double prev = -s1;
    double cur = s1;
    double sum = s1;
    for (int j = 1; j < harmonics_; ++j) {
        const double nextSin = twoCos2 * cur - prev;
        prev = cur;
        cur = nextSin;
        sum += cur / (2 * j + 1);
    }
    double gain = 1.0;
    const int64_t edge = std::min(i, soundEnd_ - soundStart_ - 1 - i);
    if (edge < ramp_) {
        gain = 0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(edge) + 0.5) /
                                    static_cast<double>(ramp_));
    }
    const double v = std::clamp(std::round(sum * scale_ * gain), -32768.0, 32767.0);
    return static_cast<int16_t>(v);
}

void SquareSynth::Render(ToneQueue& queue, int16_t* out, size_t count) {
    auto sounding = [this] { return haveTone_ && position_ < soundEnd_; };
    int64_t left = static_cast<int64_t>(count);
    while (left > 0) {
        // The speaker takes each tone when its time comes and the one before has been heard.
        ScheduledTone next;
        while (!sounding() && queue.Peek(next)) {
            const int64_t start = SampleAtOrAfter(next.startNanos, sampleRate_);
            if (start > position_) break;
            queue.Pop(next);
            Take(next, start);
        }
        // A stretch that either sounds throughout or is silent throughout.
        int64_t until = position_ + left;
        if (sounding()) {
            until = std::min(until, soundEnd_);
        } else if (queue.Peek(next)) {
            until = std::min(until, SampleAtOrAfter(next.startNanos, sampleRate_));
        }
        const int64_t n = until - position_;
        if (!sounding() || harmonics_ == 0 || position_ < soundStart_) {
            std::fill(out, out + n, int16_t{0});
            out += n;
            position_ = until;
        }
        for (; position_ < until; ++position_, ++out) {
            const int64_t i = position_ - soundStart_;
            if (!current_) {
                *out = SampleAt(i);
                continue;
            }
            std::vector<int16_t>& kept = current_->samples;
            if (i < static_cast<int64_t>(kept.size())) {
                *out = kept[static_cast<size_t>(i)];
            } else {
                *out = SampleAt(i);
                if (i == static_cast<int64_t>(kept.size()) && i < kRememberedSamples)
                    kept.push_back(*out);
            }
        }
        left -= n;
    }
}

int64_t SquareSynth::SilenceAhead(const ToneQueue& queue, int64_t limit) const {
    if (!Idle()) return 0;
    ScheduledTone next;
    if (queue.Peek(next)) {
        limit = std::min(limit, SampleAtOrAfter(next.startNanos, sampleRate_) - position_);
    }
    return std::max<int64_t>(limit, 0);
}

int64_t SquareSynth::BusyAhead(const ToneQueue& queue) const {
    if (!Idle()) return toneEnd_ - position_;
    ScheduledTone next;
    if (!queue.Peek(next)) return 0;
    const int64_t start = SampleAtOrAfter(next.startNanos, sampleRate_);
    if (start > position_) return 0;
    const int64_t end = std::max(SampleAtOrAfter(next.soundEndNanos(), sampleRate_),
                                 SampleAtOrAfter(next.endNanos(), sampleRate_));
    return end - start;
}

int64_t SquareSynth::SkipSilence(const ToneQueue& queue, int64_t limit) {
    const int64_t n = SilenceAhead(queue, limit);
    position_ += n;
    return n;
}

}  // namespace naj
