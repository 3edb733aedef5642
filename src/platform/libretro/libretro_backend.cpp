#include "platform/libretro/libretro_backend.h"

#include <cstdint>
#include <utility>

namespace naj::libretro {

// The speaker.

void FrameSpeaker::Reached(int64_t now) {
    NullSpeaker::TakeStarted(queue_, now, [this](const ScheduledTone& t) { renderer_.Add(t); });
}

void FrameSpeaker::Render(int64_t end, std::vector<int16_t>& stereo) {
    Reached(end);
    stereo.clear();
    renderer_.RenderUntil(end, [&](const int16_t* samples, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            stereo.push_back(samples[i]);
            stereo.push_back(samples[i]);
        }
    });
}

void FrameSpeaker::SkipTo(int64_t nanos) {
    Reached(nanos);
    renderer_.SkipTo(nanos);
}

// The back end.

LibretroBackend::LibretroBackend(int64_t startNanosSinceMidnight)
    : clock_(startNanosSinceMidnight),
      edges_(startNanosSinceMidnight),
      shown_(std::make_unique<ScreenSurface>()) {
    SetGraphicsMode(*shown_);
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
    try {
        self->program_();
    } catch (...) {
        // The session reports its own failures; nothing may leave the coroutine's stack.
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

void LibretroBackend::Replay(std::vector<DemoKey> keys, std::optional<int64_t> breakTick) {
    replay_ = std::move(keys);
    nextReplay_ = 0;
    replayBreak_ = breakTick;
}

void LibretroBackend::TakeKeys(int64_t tick, std::vector<std::string>& codes) {
    keysTick_ = tick;
    for (; nextReplay_ < replay_.size() && replay_[nextReplay_].tick <= tick; ++nextReplay_) {
        codes.push_back(replay_[nextReplay_].code);
    }
    keys_.Take(codes);
}

bool LibretroBackend::TakeBreak() {
    const bool live = keys_.TakeBreak();
    if (replayBreak_ && keysTick_ >= *replayBreak_) {
        replayBreak_.reset();
        return true;
    }
    return live;
}

void LibretroBackend::Present(const ScreenSurface& surface, bool changed) {
    if (!changed && live_) return;
    live_ = &surface;
    changed_ = true;
}

void LibretroBackend::Finish(int /*status*/, int64_t tick) {
    tick_ = tick;
    // The platform and its surface go with the run; the last picture stays.
    if (live_) *shown_ = *live_;
    live_ = nullptr;
}

}  // namespace naj::libretro
