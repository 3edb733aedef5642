// What it costs SDL alone to show a 640x480 picture 18.2 times a second: the window back end's
// renderer path (streaming ARGB texture, nearest-neighbour scale, whole scale factor, vsync off),
// a new picture uploaded at every tick edge, and nothing of the game. Compare its CPU with the
// game's in the same window size:
//
//   najcas_live_baseline [--scale N] [--seconds S] [--startup]
//
// prints the renderer, the frames shown and the CPU time used. With --startup it ends at its first
// picture instead, and prints "live_baseline: first picture N us after exec" when it was started
// with NAJCAS_STARTUP_PROBE set to the CLOCK_MONOTONIC nanoseconds at exec (bench/measure_run.cpp
// --probe), as the game does: what a window of SDL's takes to show a picture, the baseline of the
// game's start-up.
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int64_t kNanos = 1000000000;

int64_t Monotonic() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNanos + ts.tv_nsec;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Tick edge k of the 1193180 / 65536 Hz clock, in nanoseconds after the start.
int64_t EdgeNanos(int64_t k) {
    return (k * 65536 * kNanos + 1193179) / 1193180;
}

}  // namespace

int main(int argc, char** argv) {
    int scale = 0;
    double seconds = 30;
    bool startup = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--startup") == 0) {
            startup = true;
        } else if (i + 1 < argc && std::strcmp(argv[i], "--scale") == 0) {
            scale = std::atoi(argv[++i]);
        } else if (i + 1 < argc && std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atof(argv[++i]);
        }
    }
    const char* probe = std::getenv("NAJCAS_STARTUP_PROBE");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "live_baseline: no display (%s)\n", SDL_GetError());
        return 1;
    }
    if (scale <= 0) {
        SDL_Rect usable{};
        scale = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 2 * kWidth &&
                        usable.h >= 2 * kHeight + 30
                    ? 2
                    : 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("live baseline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         kWidth * scale, kHeight * scale, SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture = renderer
                               ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                   SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                               : nullptr;
    if (!texture) {
        std::fprintf(stderr, "live_baseline: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);

    // Two pictures shown in turn, so every upload is a new picture.
    std::vector<uint32_t> pictures(2 * kWidth * kHeight);
    for (int p = 0; p < 2; ++p) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool on = ((x / 32 + y / 32 + p) & 1) != 0;
                pictures[static_cast<size_t>((p * kHeight + y) * kWidth + x)] =
                    on ? 0xFFAA5500u : 0xFF0000AAu;
            }
        }
    }

    const int64_t start = Monotonic();
    const double cpuStart = CpuSeconds();
    int64_t frames = 0;
    bool quit = false;
    while (!quit && EdgeNanos(frames) < static_cast<int64_t>(seconds * 1e9)) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) quit = quit || e.type == SDL_QUIT;

        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
            const uint32_t* src = pictures.data() + (frames & 1) * kWidth * kHeight;
            for (int y = 0; y < kHeight; ++y) {
                std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch,
                            src + y * kWidth, kWidth * 4);
            }
            SDL_UnlockTexture(texture);
        }
        int w = 0;
        int h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        const int k = std::max(1, std::min(w / kWidth, h / kHeight));
        const SDL_Rect dst{(w - kWidth * k) / 2, (h - kHeight * k) / 2, kWidth * k, kHeight * k};
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, &dst);
        SDL_RenderPresent(renderer);
        ++frames;
        if (startup) {
            if (probe) {
                std::fprintf(stderr, "live_baseline: first picture %lld us after exec\n",
                             static_cast<long long>((Monotonic() - std::atoll(probe)) / 1000));
            }
            break;
        }

        const int64_t next = start + EdgeNanos(frames);
        const timespec at{static_cast<time_t>(next / kNanos), static_cast<long>(next % kNanos)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
        }
    }
    const double wall = static_cast<double>(Monotonic() - start) / 1e9;
    const double cpu = CpuSeconds() - cpuStart;
    std::printf(
        "live_baseline: renderer %s, %dx scale, %lld frames in %.2f s (%.2f/s), CPU %.3f s "
        "(%.1f%% of one core)\n",
        info.name, scale, static_cast<long long>(frames), wall, static_cast<double>(frames) / wall,
        cpu, 100.0 * cpu / wall);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
