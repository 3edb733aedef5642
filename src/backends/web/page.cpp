#include "backends/web/page.h"

#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "backends/picture/sharp_picture.h"
#include "backends/picture/true_colour.h"
#include "runtime/clock.h"

namespace naj::web {

namespace {

// clang-format off
EM_JS(int, page_request_flags, (), {
    const r = najcasPage.request;
    return (r.fast ? 1 : 0) | (r.trace ? 2 : 0) | (r.demoText !== null ? 4 : 0) |
           (Number.isInteger(r.dailyStart) ? 8 : 0);
});
// Today's run's start, in whole seconds after midnight.
EM_JS(double, page_request_daily_start, (), { return najcasPage.request.dailyStart; });
EM_JS(char*, page_request_text, (int which), {
    const r = najcasPage.request;
    const s = which === 0 ? r.demoText : r.demoName;
    const n = lengthBytesUTF8(s) + 1;
    const p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});
EM_JS(void, page_draw, (const void* rgba, const void* colours, double tick, int x, int y, int w, int h, const void* rows), {
    najcasPage.draw(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4), HEAPU8.subarray(colours, colours + 640 * 480), tick, [x, y, w, h],
                    HEAPU16.subarray(rows >> 1, (rows >> 1) + 2 * 480));
});
EM_JS(void, page_put, (const void* canvas, int width, int height, const void* parts, int count), {
    najcasPage.put(HEAPU8.subarray(canvas, canvas + width * height * 4), width, height,
                   HEAP32.subarray(parts >> 2, (parts >> 2) + 4 * count));
});
EM_JS(int, page_key_character, (const char* code, const char* key, int shift, int alt), {
    return najcasPage.keyCharacter(UTF8ToString(code), UTF8ToString(key), shift, alt);
});
EM_JS(int, page_audio_rate, (), { return najcasPage.audioRate(); });
EM_JS(double, page_audio_now, (), { return najcasPage.audioNow(); });
EM_JS(double, page_audio_latency, (), { return najcasPage.audioLatency(); });
EM_JS(void, page_audio_suspend, (), { najcasPage.audioSuspend(); });
EM_JS(void, page_audio_resume, (), { najcasPage.audioResume(); });
EM_JS(void, page_play, (const int16_t* samples, int count, double at), {
    najcasPage.play(HEAP16.subarray(samples >> 1, (samples >> 1) + count), at);
});
EM_JS(void, page_sound_stalled, (double at), { najcasPage.soundStalled(at); });
EM_JS(char*, page_storage_get, (const char* key, int* state), {
    // state: 0 there, 1 not there, 2 refused (the reason is the text)
    let v;
    try {
        v = window.localStorage.getItem(UTF8ToString(key));
        HEAP32[state >> 2] = v === null ? 1 : 0;
    } catch (e) {
        v = String(e && e.message || e);
        HEAP32[state >> 2] = 2;
    }
    if (v === null) return 0;
    const n = lengthBytesUTF8(v) + 1;
    const p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
});
EM_JS(char*, page_storage_set, (const char* key, const char* value), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
        return 0;
    } catch (e) {
        const v = String(e && e.name === "QuotaExceededError" ? "no room left in local storage"
                                                               : e && e.message || e);
        const n = lengthBytesUTF8(v) + 1;
        const p = _malloc(n);
        stringToUTF8(v, p, n);
        return p;
    }
});
EM_JS(double, page_now, (), { return performance.now(); });
EM_JS(void, page_set_text, (int which, const char* text), {
    najcasPage.setText(which, UTF8ToString(text));
});
EM_JS(void, page_finished, (int status), { najcasPage.finished(status); });
EM_JS(void, page_damaged_record, (const char* key, const char* text), {
    najcasPage.damagedRecord(UTF8ToString(key), UTF8ToString(text));
});
EM_JS(void, page_paused, (int paused), { najcasPage.paused(paused !== 0); });
EM_JS(void, page_event, (const char* name, double tick), {
    najcas.events.push({event : UTF8ToString(name), tick : tick});
});
EM_JS(void, page_game_over, (double tick, int minutes, const char* seconds), {
    const shown = UTF8ToString(seconds);
    // The time as the best time keeps it: minutes x 600 + tenths.
    najcas.events.push({event : "gameover", tick : tick, time : minutes + ":" + shown.trim().padStart(4, "0"),
                        tenths : minutes * 600 + Math.round(parseFloat(shown) * 10)});
});
EM_JS(void, page_frame, (int faceX), { najcas.faceX = faceX; });
// clang-format on

std::string TakeString(char* p) {
    std::string s = p ? p : "";
    std::free(p);
    return s;
}

// The picture shown, and its words for the canvas.
ScreenSurface shown;
std::array<uint32_t, kScreenWidth * kScreenHeight> shownRgba;
std::array<RowChange, kScreenHeight> changedRows;
bool anyShown = false;
// The canvas's own picture when the page shows it at another size than 640x480 (else the canvas
// takes the picture's words as they are), and the parts of it to put on the canvas.
std::optional<SharpPicture> sharp;
std::vector<PictureChange> madeParts;
// The page reads the parts as four whole numbers each: x, y, width, height.
static_assert(sizeof(PictureChange) == 4 * sizeof(int32_t) && sizeof(int) == sizeof(int32_t) &&
              offsetof(PictureChange, height) == 3 * sizeof(int32_t));
// A put costs a browser about what this many more pixels in a put do.
constexpr int kPixelsAPut = 4096;

// Brings the canvas's picture up to date where the picture's `parts` changed and has the page put
// those on the canvas, parts near each other in one put.
void PutParts(const std::vector<PictureChange>& parts) {
    madeParts.clear();
    for (const PictureChange& part : parts) {
        const PictureChange r = sharp ? sharp->Update(shownRgba.data(), part) : part;
        if (r.width > 0 && r.height > 0) madeParts.push_back(r);
    }
    JoinNearParts(madeParts, kPixelsAPut);
    if (madeParts.empty()) return;
    page_put(sharp ? sharp->pixels() : shownRgba.data(), sharp ? sharp->width() : kScreenWidth,
             sharp ? sharp->height() : kScreenHeight, madeParts.data(),
             static_cast<int>(madeParts.size()));
}

}  // namespace

PageRequest ReadRequest() {
    const int flags = page_request_flags();
    PageRequest r;
    r.fast = flags & 1;
    r.trace = flags & 2;
    if (flags & 4) {
        r.demoText = TakeString(page_request_text(0));
        r.demoName = TakeString(page_request_text(1));
    } else if (flags & 8) {
        // Only a time of day: a start outside the day would be no day's run.
        const double seconds = page_request_daily_start();
        if (seconds >= 0 && seconds < static_cast<double>(kSecondsPerDay)) {
            r.dailyStart = static_cast<int64_t>(seconds) * kNanosPerSecond;
        }
    }
    return r;
}

// Only the part that changed is converted and handed to the page, row by row, which redraws
// only that.
void ShowPicture(const ScreenSurface& surface, int64_t tick) {
    PictureChange changed{0, 0, kScreenWidth, kScreenHeight};
    if (!anyShown) {
        SurfaceToAbgr(surface, shownRgba.data());
        shown.pixels = surface.pixels;
        shown.palette = surface.palette;
        changedRows.fill(RowChange{0, kScreenWidth});
        anyShown = true;
    } else {
        changed = UpdateAbgr(surface, shown, shownRgba.data(), changedRows.data());
    }
    static_assert(sizeof(RowChange) == 4);
    page_draw(shownRgba.data(), shown.pixels.data(), static_cast<double>(tick), changed.x,
              changed.y, changed.width, changed.height, changedRows.data());
    PutParts(ChangedParts(changedRows.data()));
}

void ShowAt(int factor, int width, int height) {
    if (width == kScreenWidth && height == kScreenHeight) {
        sharp.reset();
    } else if (factor >= 1 && width > 0 && height > 0) {
        sharp.emplace(factor, width, height);
    }
    if (anyShown) PutParts({{0, 0, kScreenWidth, kScreenHeight}});
}

int32_t KeyCharacter(const char* domCode, const char* domKey, bool shift, bool alt) {
    return page_key_character(domCode, domKey, shift, alt);
}

int AudioRate() {
    return page_audio_rate();
}
double AudioNow() {
    return page_audio_now();
}
double AudioOutputLatency() {
    return page_audio_latency();
}
void SuspendAudio() {
    page_audio_suspend();
}
void ResumeAudio() {
    page_audio_resume();
}
void PlaySamples(const int16_t* samples, int count, double at) {
    page_play(samples, count, at);
}
void SoundStalled(double at) {
    page_sound_stalled(at);
}

std::optional<std::string> StorageGet(const std::string& key, std::string& error) {
    int state = 0;
    std::string value = TakeString(page_storage_get(key.c_str(), &state));
    if (state == 1) return std::nullopt;
    if (state == 2) {
        error = value;
        return std::nullopt;
    }
    return value;
}

bool StorageSet(const std::string& key, const std::string& value, std::string& error) {
    char* refused = page_storage_set(key.c_str(), value.c_str());
    if (!refused) return true;
    error = TakeString(refused);
    return false;
}

void ReportDamagedRecord(const std::string& key, const std::string& text) {
    page_damaged_record(key.c_str(), text.c_str());
}

void ShowPaused(bool paused) {
    page_paused(paused ? 1 : 0);
}

double PageNow() {
    return page_now();
}
void Yield(int millis) {
    emscripten_sleep(static_cast<unsigned>(millis < 0 ? 0 : millis));
}

void GameEvent(const char* name, int64_t tick) {
    page_event(name, static_cast<double>(tick));
}
void GameOver(int64_t tick, int minutes, const std::string& seconds) {
    page_game_over(static_cast<double>(tick), minutes, seconds.c_str());
}
void FrameDone(int faceX) {
    page_frame(faceX);
}

void SetTrace(const std::string& text) {
    page_set_text(0, text.c_str());
}
void SetSession(const std::string& text) {
    page_set_text(1, text.c_str());
}
void ShowFatal(const std::string& report) {
    page_set_text(2, report.c_str());
}
void Finished(int status) {
    page_finished(status);
}

}  // namespace naj::web

// The page's canvas is `width` x `height` device pixels: the picture as it is (640x480), or
// enlarged `factor` times and drawn smoothly at that size. Called again at every new size.
extern "C" EMSCRIPTEN_KEEPALIVE void najcas_canvas(int factor, int width, int height) {
    naj::web::ShowAt(factor, width, height);
}
