#include "platform/web/web_backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/input/dom_key_map.h"
#include "platform/input/pc_keyboard.h"
#include "platform/web/page.h"

namespace naj::web {

namespace {

constexpr size_t kMaxArrivedKeys = 64;  // a keyboard buffer holds far fewer
// Milliseconds between two top-ups of the sound at most; the sound scheduled ahead lasts twice
// that, since the browser's timers come late.
constexpr int kLongestSleepWithSound = 50;
// Run time with no tone waiting after which the audio clock is stopped: longer than any tone.
constexpr int64_t kQuietNanos = 2000000000;
// How long a tone waits for the audio clock to start again.
constexpr int64_t kResumeNanos = 1000000000;

WebBackend* running = nullptr;

// The browser's waits are in milliseconds and come late rather than early: the last part of a
// wait sleeps again until the time has come.
bool SleepUntil(int64_t monotonicNanos) {
    for (;;) {
        const int64_t left = monotonicNanos - MonotonicNanos();
        if (left <= 0) return true;
        Yield(static_cast<int>((left + 999999) / 1000000));
    }
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
    if (!running) return EM_FALSE;
    return running->KeyDown(e->code, e->key, e->shiftKey, e->ctrlKey, e->altKey, e->metaKey)
               ? EM_TRUE
               : EM_FALSE;
}

// The lock states are not in the event; the key it names tells them where they matter.
PcModifiers ModifiersOf(const std::string& code, const std::string& key, bool shift, bool ctrl,
                        bool alt) {
    PcModifiers m;
    m.shift = shift;
    m.ctrl = ctrl;
    m.alt = alt;
    if (code.rfind("Numpad", 0) == 0) {
        m.numLock = key.size() == 1 && (std::isdigit(static_cast<unsigned char>(key[0])) ||
                                        key[0] == '.' || key[0] == ',');
    }
    if (code.size() == 4 && code.rfind("Key", 0) == 0 && key.size() == 1 &&
        std::isalpha(static_cast<unsigned char>(key[0]))) {
        m.capsLock = (std::isupper(static_cast<unsigned char>(key[0])) != 0) != shift;
    }
    return m;
}

}  // namespace

WebBackend::WebBackend(std::optional<int64_t> startOfDay) {
    arrived_.reserve(kMaxArrivedKeys);
    running = this;
    SetClockSleep(&SleepUntil);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKeyDown);
    clock_.Start(startOfDay);
}

WebBackend::~WebBackend() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    if (running == this) running = nullptr;
}

// The clock and the waits.

void WebBackend::WaitUntil(int64_t deadline) {
    clock_.WaitUntil(deadline, *this);
    // With no sound device the tones pass unheard; one that is to start the device waits for it,
    // but not for a device that does not start.
    if (!speaker_ && (!resuming_ || Now() - resumedAt_ > kResumeNanos)) DropStartedTones();
}

bool WebBackend::HandleEvents() {
    TopUpSound();
    return quit_;
}

// The clock asks for a sleep that ends a millisecond or two before its deadline, to sleep the rest
// more finely; a browser's timers are no finer than that and wake late, so this one sleeps to
// the deadline at once and saves a wake-up.
void WebBackend::WaitForEvents(int millis) {
    millis += 2;
    Yield(speaker_ ? std::min(millis, kLongestSleepWithSound) : millis);
    TopUpSound();
}

// Keys and touch.

bool WebBackend::KeyDown(const std::string& domCode, const std::string& domKey, bool shift,
                         bool ctrl, bool alt, bool meta) {
    if (meta) return false;  // the system's and the browser's own
    const PcKey key = PcKeyFromDomCode(domCode);
    if (key == PcKey::None) return false;
    const PcModifiers mods = ModifiersOf(domCode, domKey, shift, ctrl, alt);
    // A key of the typing block gives what the player's layout prints on it, as on a PC set up
    // for that layout; where the browser does not say what that is, the US layout's.
    std::optional<char32_t> character;
    if (UsCharacter(key) != 0) {
        const int32_t c = KeyCharacter(domCode.c_str(), domKey.c_str(), shift, alt);
        if (c >= 0) character = static_cast<char32_t>(c);
    }
    const Hotkey hotkey = character ? LayoutHotkey(key, *character, mods) : PcHotkey(key, mods);
    switch (hotkey) {
        case Hotkey::ToggleFullscreen:  // the page's own, as F11 is
        case Hotkey::Screenshot:
            return false;
        case Hotkey::Break:
            break_ = true;  // noticed at the next tick edge, as keys are
            return true;
        case Hotkey::Quit:
            quit_ = true;
            return true;
        case Hotkey::None:
            break;
    }
    // The browser keeps its reload, its developer tools, full screen and its shortcuts.
    if (key == PcKey::F5 || key == PcKey::F11 || key == PcKey::F12 || ctrl) return false;
    std::optional<std::string> code =
        character ? LayoutKeyCode(key, *character, mods) : PcKeyCode(key, mods);
    if (!code) return false;
    if (arrived_.size() < kMaxArrivedKeys) arrived_.push_back(std::move(*code));
    return true;
}

void WebBackend::Touched(Touch touch) {
    if (touch == Touch::Quit) {
        quit_ = true;
        return;
    }
    const std::optional<std::string> code =
        PcKeyCode(touch == Touch::Left ? PcKey::Left : PcKey::Right, PcModifiers{});
    if (code && arrived_.size() < kMaxArrivedKeys) arrived_.push_back(*code);
}

void WebBackend::TakeKeys(int64_t /*tick*/, std::vector<std::string>& codes) {
    for (std::string& code : arrived_) codes.push_back(std::move(code));
    arrived_.clear();
}

bool WebBackend::TakeBreak() {
    const bool pressed = break_;
    break_ = false;
    return pressed;
}

// The picture.

void WebBackend::Present(const ScreenSurface& surface, bool changed) {
    if (!changed && shown_) return;  // a still picture costs nothing
    ShowPicture(surface, edge_);
    shown_ = true;
}

// The speaker.

void WebBackend::TopUpSound() {
    if (finished_) return;
    if (!speaker_) {
        if (suspended_) {
            if (tones_.empty()) return;
            suspended_ = false;
            resuming_ = true;
            resumedAt_ = Now();
            ResumeAudio();
        }
        rate_ = AudioRate();
        if (rate_ <= 0) return;
        // A fresh speaker each time the device starts: it begins behind run time and skips the
        // silence up to now, and a tone that came while the device was starting sounds whole.
        resuming_ = false;
        chunk_ = rate_ / 40;
        lead_ = 4.0 * chunk_ / rate_;
        const int latency = static_cast<int>(std::lround((lead_ + AudioOutputLatency()) * rate_));
        speaker_.emplace(tones_, rate_, chunk_, latency);
        samples_.resize(static_cast<size_t>(chunk_));
        audioOrigin_ = AudioNow();
        runOrigin_ = Now();
        nextAt_ = audioOrigin_ + lead_;
        lastTone_ = runOrigin_;
    }
    if (!tones_.empty()) {
        lastTone_ = Now();
    } else if (Now() - lastTone_ > kQuietNanos) {
        speaker_.reset();
        suspended_ = true;
        SuspendAudio();
        return;
    }
    const double now = AudioNow();
    // The page stalled (a tab in the background) and the buffers ran out: on from now.
    if (nextAt_ < now + 0.002) nextAt_ = now + lead_;
    while (nextAt_ < now + lead_) {
        // The buffer is asked for when the audio clock is a lead before its start.
        const int64_t asked = runOrigin_ + std::llround((nextAt_ - lead_ - audioOrigin_) * 1e9);
        speaker_->Fill(samples_.data(), samples_.size(), asked);
        PlaySamples(samples_.data(), chunk_, nextAt_);
        nextAt_ += static_cast<double>(chunk_) / rate_;
    }
}

void WebBackend::DropStartedTones() {
    const int64_t now = Now();
    ScheduledTone t;
    while (tones_.Peek(t) && t.startNanos <= now) tones_.Pop(t);
}

void WebBackend::Finish(int /*status*/, int64_t /*tick*/) {
    finished_ = true;  // what is scheduled plays out
}

}  // namespace naj::web

extern "C" EMSCRIPTEN_KEEPALIVE void najcas_touch(int touch) {
    if (naj::web::running && touch >= 0 && touch <= 2) {
        naj::web::running->Touched(static_cast<naj::web::Touch>(touch));
    }
}
