#include "backends/libretro/libretro_backend.h"

#include <cstdint>
#include <exception>
#include <utility>

namespace naj::libretro {

namespace {

__extension__ typedef __int128 Int128;

// Nanoseconds after midnight of the quarter `q` of a tick since midnight, rounded up as the edges
// are: quarter 4k is edge k.
int64_t QuarterNanos(int64_t q) {
    const Int128 num = static_cast<Int128>(q) * (kTickDivisor / 4) * kNanosPerSecond;
    return static_cast<int64_t>((num + kTimerHz - 1) / kTimerHz);
}

}  // namespace

FramePacing::FramePacing(Pacing pacing, int64_t startNanosSinceMidnight)
    : pacing_(pacing), startNanos_(startNanosSinceMidnight) {
    firstQuarter_ = 4 * TickAt(startNanosSinceMidnight);
    while (QuarterNanos(firstQuarter_ + 1) <= startNanos_) ++firstQuarter_;
}

int64_t FramePacing::End(int64_t n) const {
    if (pacing_ == Pacing::Sixty) return FrameEnd(n);
    if (n <= 0) return 0;
    return QuarterNanos(firstQuarter_ + n) - startNanos_;
}

double FramePacing::framesPerSecond() const {
    return pacing_ == Pacing::Sixty ? static_cast<double>(kFramesPerSecond)
                                    : 4.0 * static_cast<double>(kTimerHz) / kTickDivisor;
}

// The back end.

LibretroBackend::LibretroBackend(int64_t startNanosSinceMidnight)
    : clock_(startNanosSinceMidnight),
      edges_(startNanosSinceMidnight),
      speaker_(
          [this](const int16_t* samples, size_t count) {
              const size_t at = sound_.size();
              sound_.resize(at + 2 * count);
              int16_t* stereo = sound_.data() + at;
              for (size_t i = 0; i < count; ++i) stereo[2 * i] = stereo[2 * i + 1] = samples[i];
          },
          /*keep=*/false),
      shown_(std::make_unique<ScreenSurface>()) {
    SetGraphicsMode(*shown_);
    // The frontend's picture may be another run's.
    drawn_.MarkAll();
}

LibretroBackend::~LibretroBackend() {
    Stop();
}

// An address sanitizer must be told of each switch between the stacks.
#if defined(__SANITIZE_ADDRESS__)
#define NAJCAS_FIBERS_NEED_TELLING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NAJCAS_FIBERS_NEED_TELLING 1
#endif
#endif
#ifdef NAJCAS_FIBERS_NEED_TELLING
extern "C" void __sanitizer_start_switch_fiber(void** fake_stack_save, const void* bottom,
                                               size_t size);
extern "C" void __sanitizer_finish_switch_fiber(void* fake_stack_save, const void** bottom_old,
                                                size_t* size_old);
#endif

namespace {

// The game's stack: the game's own frames are small; a sanitizer's are larger.
constexpr size_t kGameStackBytes = size_t{4} << 20;

}  // namespace

void LibretroBackend::Start(std::function<void()> program) {
    program_ = std::move(program);
    stack_.assign(kGameStackBytes, 0);
    getcontext(&game_);
    game_.uc_stack.ss_sp = stack_.data();
    game_.uc_stack.ss_size = stack_.size();
    game_.uc_link = &frontend_;
    // The back end reaches the coroutine's first function as two halves of its address.
    const auto self = reinterpret_cast<uintptr_t>(this);
    makecontext(&game_, reinterpret_cast<void (*)()>(&LibretroBackend::Enter), 2,
                static_cast<unsigned>(self >> 32), static_cast<unsigned>(self & 0xFFFFFFFFu));
    started_ = true;
}

void LibretroBackend::Enter(unsigned high, unsigned low) {
    auto* self = reinterpret_cast<LibretroBackend*>(uintptr_t{high} << 32 | low);
#ifdef NAJCAS_FIBERS_NEED_TELLING
    __sanitizer_finish_switch_fiber(nullptr, &self->frontendStack_, &self->frontendStackSize_);
#endif
    // Nothing may unwind past the coroutine's first frame: what the program throws is kept and
    // thrown again on the frontend's side, where the game was entered.
    try {
        self->program_();
    } catch (...) {
        self->failure_ = std::current_exception();
    }
    self->ended_ = true;
#ifdef NAJCAS_FIBERS_NEED_TELLING
    __sanitizer_start_switch_fiber(nullptr, self->frontendStack_, self->frontendStackSize_);
#endif
    // Returning goes back to the frontend (uc_link).
}

void LibretroBackend::GiveToGame() {
    if (!started_ || ended_) return;
#ifdef NAJCAS_FIBERS_NEED_TELLING
    __sanitizer_start_switch_fiber(&fakeStack_, stack_.data(), stack_.size());
#endif
    swapcontext(&frontend_, &game_);
#ifdef NAJCAS_FIBERS_NEED_TELLING
    __sanitizer_finish_switch_fiber(fakeStack_, nullptr, nullptr);
#endif
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void LibretroBackend::YieldToFrontend() {
#ifdef NAJCAS_FIBERS_NEED_TELLING
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, frontendStack_, frontendStackSize_);
#endif
    swapcontext(&game_, &frontend_);
#ifdef NAJCAS_FIBERS_NEED_TELLING
    __sanitizer_finish_switch_fiber(fake, &frontendStack_, &frontendStackSize_);
#endif
}

void LibretroBackend::RunUntil(int64_t end) {
    frameEnd_ = end;
    GiveToGame();
}

void LibretroBackend::Stop() {
    if (!started_) return;
    stopping_ = true;
    GiveToGame();
    started_ = false;
}

void LibretroBackend::WaitUntil(int64_t deadline) {
    waitingFor_ = deadline;
    // The frame ends before the deadline: the frontend has it, and the game waits for the next.
    while (!stopping_ && deadline > frameEnd_) YieldToFrontend();
    clock_.WaitUntil(deadline);
}

void LibretroBackend::TakeSound(int64_t end, std::vector<int16_t>& stereo) {
    speaker_.Reached(end);
    stereo.swap(sound_);
    sound_.clear();
}

void LibretroBackend::Present(const ScreenSurface& surface, bool changed) {
    drawn_.Add(surface.drawn);
    if (!changed && live_) return;
    live_ = &surface;
    changed_ = true;
}

void LibretroBackend::Finish(int /*status*/, int64_t tick) {
    tick_ = tick;
    // The platform and its surface go with the run; the last picture stays.
    if (live_) *shown_ = *live_;
    live_ = nullptr;
    drawn_.MarkAll();
}

}  // namespace naj::libretro
