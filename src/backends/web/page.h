// The web page as the back ends see it: what it asked for in its address, the canvas, Web Audio,
// local storage and the page object that tests and players read (window.najcas). Each call is a
// few lines of the page's script (web/page.js holds the rest); nothing here knows the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/surface.h"

namespace naj::web {

// What the address asked for: ?demo=URL (fetched by the page before the program starts), &fast,
// &trace; or today's run (?daily), a live game whose clock starts at the day's start time of day.
struct PageRequest {
    std::optional<std::string> demoText;
    std::string demoName;
    // Today's run: the time of day its clock starts at, in nanoseconds after midnight (a played
    // demo brings its own start, and takes none of this).
    std::optional<int64_t> dailyStart;
    bool fast = false;
    bool trace = false;
};
PageRequest ReadRequest();

// The character the keyboard's layout prints on the key `domCode` unshifted, from the press's
// `domKey` and what the browser tells of the layout; 0 when it prints none, -1 when unknown.
int32_t KeyCharacter(const char* domCode, const char* domKey, bool shift, bool alt);

// Shows `surface` on the canvas and keeps its colour numbers for window.najcas.picture();
// `tick`: the last tick edge passed before it is shown.
void ShowPicture(const ScreenSurface& surface, int64_t tick);
// The canvas shows the picture at `width` x `height` device pixels: as it is at 640x480, else
// enlarged `factor` times by whole pixels and drawn smoothly at that size. Draws it all anew.
void ShowAt(int factor, int width, int height);

// Web Audio, which the page starts at the first key or tap. The rate is 0 until it runs.
int AudioRate();
// The audio clock now, and the time the next scheduled samples start (after the last ones).
double AudioNow();
double AudioOutputLatency();
// Stops the audio clock while there is nothing to hear (a running audio device costs the
// browser its time), and starts it again; the rate is 0 until it runs again.
void SuspendAudio();
void ResumeAudio();
// Plays `count` samples from audio clock time `at`.
void PlaySamples(const int16_t* samples, int count, double at);
// The page stalled past the sound scheduled ahead: the samples go on from audio clock time `at`,
// after a gap that was silence to the ear.
void SoundStalled(double at);

// Local storage; nullopt for a key that is not there. False with `error` when the browser refused.
std::optional<std::string> StorageGet(const std::string& key, std::string& error);
bool StorageSet(const std::string& key, const std::string& value, std::string& error);

// The stored record under `key` is damaged (`text` is no record file's bytes): the page says where
// it lives and offers to start with none.
void ReportDamagedRecord(const std::string& key, const std::string& text);

// The page says whether the game stands paused (outside the picture, and in window.najcas.paused).
void ShowPaused(bool paused);

// Milliseconds of the page's clock.
double PageNow();
// Gives the thread to the browser for `millis` (0: only for what is waiting).
void Yield(int millis);

// What the game is doing, for window.najcas: an event ("title", "play", "gameover", "saved")
// at tick `tick`, and the face's place after each frame of play.
void GameEvent(const char* name, int64_t tick);
// A game ended by a hit at tick `tick`, its clock at `minutes` and `seconds` as the game shows
// them.
void GameOver(int64_t tick, int minutes, const std::string& seconds);
void FrameDone(int faceX);

// The end of the run: the page object's trace and session demo, the status, a fatal error.
void SetTrace(const std::string& text);
void SetSession(const std::string& text);
void ShowFatal(const std::string& report);
void Finished(int status);

}  // namespace naj::web
