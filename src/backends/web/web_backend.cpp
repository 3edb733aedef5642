#include "backends/web/web_backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

#include "backends/input/dom_key_map.h"
#include "backends/input/key_press.h"
#include "backends/input/pc_keyboard.h"
#include "backends/web/page.h"

namespace naj::web {

namespace {

// While paused, how often the game looks whether a key has come; a browser's sleep ends only
// when its time is up.
constexpr int kPausedPollMillis = 50;
// Milliseconds between two top-ups of the sound at most; the sound scheduled ahead lasts twice
// that, since the browser's timers come late.
constexpr int kLongestSleepWithSound = 50;
// Run time with no tone waiting after which no more silence is scheduled: longer than any tone.
// The audio clock itself runs on, though stopping it would save the browser's sound work: a
// browser can take seconds to start it again (Firefox with a sound server took up to 2 s where
// Chromium and WebKit take 7 ms, and how long it took at first does not tell which), and the
// next tone would come late or not at all.
constexpr int64_t kQuietNanos = 2000000000;
// The sound goes to the browser in buffers of a fortieth of a second (25 ms), and this many of
// them are kept scheduled ahead of the audio clock.
constexpr int kBuffersASecond = 40;
constexpr double kBuffersAhead = 4.0;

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
    return running->KeyDown(e->code, e->key, e->shiftKey, e->ctrlKey, e->altKey, e->metaKey,
                            e->repeat)
               ? EM_TRUE
               : EM_FALSE;
}

EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void*) {
    if (running) running->FocusLost();
    return EM_FALSE;
}

EM_BOOL OnVisibilityChange(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (running && e->hidden) running->FocusLost();
    return EM_FALSE;
}

}  // namespace

WebBackend::WebBackend(std::optional<int64_t> startOfDay, bool playingDemo) {
    running = this;
    SetClockSleep(&SleepUntil);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKeyDown);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnBlur);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibilityChange);
    clock_.Start(startOfDay);
    demo_ = playingDemo && startOfDay.has_value();
}

WebBackend::~WebBackend() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
    if (running == this) running = nullptr;
}

// The clock and the waits.

void WebBackend::WaitUntil(int64_t deadline) {
    if (!demo_) {
        clock_.WaitUntil(deadline, *this);
        return;
    }
    replay_.WaitUntil(deadline, *this);
}

void WebBackend::SetSpeed(int speed) {
    if (demo_) replay_.SetSpeed(speed);
}

bool WebBackend::HandleEvents() {
    if (router_.paused()) StandPaused();
    TopUpSound();
    return quit_;
}

// The clock asks for a sleep that ends a millisecond or two before its deadline, to sleep the rest
// more finely; a browser's timers are no finer than that and wake late, so this one sleeps to
// the deadline at once and saves a wake-up.
void WebBackend::WaitForEvents(int millis) {
    millis += 2;
    Yield(sound_.playing() ? std::min(millis, kLongestSleepWithSound) : millis);
    TopUpSound();
}

// Keys and touch.

bool WebBackend::KeyDown(const std::string& domCode, const std::string& domKey, bool shift,
                         bool ctrl, bool alt, bool meta, bool repeat) {
    if (meta) return false;  // the system's and the browser's own
    const PcKey key = PcKeyFromDomCode(domCode);
    if (key == PcKey::None) return false;
    // A key of the typing block gives what the player's layout prints on it, as on a PC set up
    // for that layout; where the browser does not say what that is, the US layout's.
    const int32_t character =
        UsCharacter(key) != 0 ? KeyCharacter(domCode.c_str(), domKey.c_str(), shift, alt) : -1;
    PressMeaning press = ClassifyPress(DomKeyPress(domCode, domKey, shift, ctrl, alt, character));
    // Full screen and screenshots are the page's own, as F11 is. The browser keeps its reload,
    // its developer tools, full screen and its shortcuts, and a key that gives the game nothing.
    if (press.hotkey == Hotkey::ToggleFullscreen || press.hotkey == Hotkey::Screenshot) {
        return false;
    }
    if (press.hotkey == Hotkey::None &&
        (key == PcKey::F5 || key == PcKey::F11 || key == PcKey::F12 || ctrl || !press.code)) {
        return false;
    }
    KeyRoute route = router_.Key(std::move(press), repeat);
    switch (route.action) {
        case KeyAction::Game:
            keys_.Arrive(std::move(route.code));
            break;
        case KeyAction::Break:
            keys_.Break();
            break;
        case KeyAction::Quit:
            quit_ = true;
            break;
        default:  // a pause starts at the game's next wait, and ends there
            break;
    }
    return true;
}

void WebBackend::Touched(Touch touch) {
    if (touch == Touch::Quit) {
        quit_ = true;
    } else if (router_.Button() == KeyAction::Game) {  // paused, a tap goes on, as a key does
        keys_.Arrive(*PcKeyCode(touch == Touch::Left ? PcKey::Left : PcKey::Right, {}));
    }
}

// The pause starts now, not when the game next looks at its events: a browser wakes a page out
// of sight a second or more late, and that time is the player's, not the game's. The clock and
// the sound stop here; the game stands still from its next wait on.
void WebBackend::FocusLost() {
    router_.FocusLost();
    if (!router_.paused()) return;  // an ended game is not paused
    clock_.Pause();
    if (!suspended_) SuspendAudio();
    ShowPaused(true);
}

void WebBackend::TakeKeys(int64_t /*tick*/, std::vector<std::string>& codes) {
    keys_.Take(codes);
}

// Pause.

void WebBackend::StandPaused() {
    clock_.Pause();
    ShowPaused(true);
    // The speaker stands where run time stands; the sound scheduled ahead waits with the audio
    // clock.
    if (!suspended_) SuspendAudio();
    while (router_.paused() && !quit_) Yield(kPausedPollMillis);
    router_.EndPause();
    ShowPaused(false);
    clock_.Resume();
    if (!suspended_) ResumeAudio();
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
    // Faster than real time nothing is heard; the sound starts afresh at real time.
    if (replay_.speed() != 1) {
        if (sound_.playing()) sound_.Stop();
        if (!suspended_) SuspendAudio();
        suspended_ = true;
        return;
    }
    if (!sound_.playing()) {
        if (quiet_) {
            if (sound_.tones().empty()) return;
            quiet_ = false;  // a tone: the speaker starts afresh on the running clock
        }
        if (suspended_) {
            if (sound_.tones().empty()) return;
            // A tone waits for the audio clock to start again, but not for one that does not.
            suspended_ = false;
            sound_.Starting(Now());
            ResumeAudio();
        }
        rate_ = AudioRate();
        if (rate_ <= 0) return;
        // A fresh speaker each time the device starts: it begins behind run time and skips the
        // silence up to now, and a tone that came while the device was starting sounds whole.
        chunk_ = rate_ / kBuffersASecond;
        lead_ = kBuffersAhead * chunk_ / rate_;
        const int latency = static_cast<int>(std::lround((lead_ + AudioOutputLatency()) * rate_));
        sound_.Start(rate_, chunk_, latency);
        samples_.resize(static_cast<size_t>(chunk_));
        audioOrigin_ = AudioNow();
        runOrigin_ = Now();
        lagOrigin_ = ReplayLag();
        nextAt_ = audioOrigin_ + lead_;
        lastTone_ = runOrigin_;
    }
    if (!sound_.tones().empty()) {
        lastTone_ = Now();
    } else if (Now() - lastTone_ > kQuietNanos) {
        sound_.Stop();
        quiet_ = true;
        return;
    }
    const double now = AudioNow();
    // The page stalled (a tab in the background, a busy machine) and the buffers ran out: on
    // from now.
    if (nextAt_ < now + 0.002) {
        nextAt_ = now + lead_;
        SoundStalled(nextAt_);
    }
    while (nextAt_ < now + lead_) {
        // The buffer is asked for when the audio clock is a lead before its start.
        const int64_t asked =
            runOrigin_ - (ReplayLag() - lagOrigin_) +
            std::llround((nextAt_ - lead_ - audioOrigin_) * static_cast<double>(kNanosPerSecond));
        sound_.Fill(samples_.data(), samples_.size(), asked);
        PlaySamples(samples_.data(), chunk_, nextAt_);
        nextAt_ += static_cast<double>(chunk_) / rate_;
    }
}

void WebBackend::Finish(int /*status*/, int64_t /*tick*/) {
    finished_ = true;  // what is scheduled plays out
    router_.Finish();
}

}  // namespace naj::web

extern "C" EMSCRIPTEN_KEEPALIVE void najcas_speed(int speed) {
    if (naj::web::running) naj::web::running->SetSpeed(speed);
}

extern "C" EMSCRIPTEN_KEEPALIVE void najcas_touch(int touch) {
    if (naj::web::running && touch >= 0 && touch <= 2) {
        naj::web::running->Touched(static_cast<naj::web::Touch>(touch));
    }
}
