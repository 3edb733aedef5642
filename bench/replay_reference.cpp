// The pixel work of a replay without the game: for every frame of play in a trace (`najcas
// --trace`), the drawing operations that frame makes, at its places and with its sizes, straight
// on a surface (the same operations the services run for the game, with images and glyphs of the
// same sizes), and nothing else. Its speed is the machine's speed at this work at the moment it
// runs: the replay's speed divided by it, the two taken in turn, is a figure that a busy machine
// does not decide. It is what the game and its services cost on top of their pixels.
//
//   najcas_replay_reference TRACE
//
// prints "reference: N frames in S s: F frames/s (U us/frame), picture SUM".
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/surface.h"

namespace {

// What a frame of play draws with, from its line of the trace.
struct Frame {
    int level, ballX, ballY, faceX, gridOffset, clockMinutes;
    char seconds[8];
};

// The number after "name": in a trace line, or -1 when there is none.
int Field(const std::string& line, const char* name) {
    const std::string key = std::string("\"") + name + "\":";
    const size_t at = line.find(key);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + key.size());
}

std::vector<Frame> ReadFrames(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "replay_reference: cannot read %s\n", path);
        std::exit(1);
    }
    std::vector<Frame> frames;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("\"result\":") == std::string::npos) continue;  // an event, not a frame
        Frame f{};
        f.level = Field(line, "level");
        f.ballX = Field(line, "ballX");
        f.ballY = Field(line, "ballY");
        f.faceX = Field(line, "faceX");
        f.gridOffset = Field(line, "gridOffset");
        f.clockMinutes = Field(line, "clockMinutes");
        const size_t at = line.find("\"secondsText\":\"");
        std::snprintf(f.seconds, sizeof f.seconds, "%.4s",
                      at == std::string::npos ? "00.0" : line.c_str() + at + 15);
        frames.push_back(f);
    }
    return frames;
}

using Surface = naj::ScreenSurface;
using naj::LineForm;
using naj::Point;
using naj::PutAction;
using Image = std::vector<int16_t>;

// A capture of a disc or a box in `colour`, its pixels in other colours here and there (what the
// sprites look like, near enough).
Image MakeImage(int w, int h, bool disc, int colour) {
    auto s = std::make_unique<Surface>();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int dx = 2 * x - (w - 1);
            const int dy = 2 * y - (h - 1);
            if (disc && dx * dx + dy * dy > (w - 1) * (w - 1)) continue;
            naj::PlotPoint(*s, x, y, (x + y) % 7 == 0 ? 14 : colour);
        }
    }
    Image im(static_cast<size_t>(naj::SpriteBytes(w, h) / 2));
    naj::CaptureSprite(*s, 0, 0, w - 1, h - 1, im);
    return im;
}

void Put(Surface& s, int x, int y, const Image& im, bool exclusiveOr) {
    naj::PutSprite(s, x, y, im, exclusiveOr ? PutAction::Xor : PutAction::Copy);
}

void Box(Surface& s, int x1, int y1, int x2, int y2, int c) {
    naj::DrawLine(s, Point{x1, y1}, {x2, y2}, c, LineForm::FilledBox);
}

void Line(Surface& s, int x1, int y1, int x2, int y2, int c) {
    naj::DrawLine(s, Point{x1, y1}, {x2, y2}, c);
}

// A text at the game's sizes: 8x16 glyphs (large false) or 16x48 (true), as the text renderer
// draws them. The glyphs' rows come from the characters' codes, as many set bits as a digit has,
// and their last rows are blank, so the text ends with the line that sets the last point.
void Text(Surface& s, int x, int y, const char* text, bool large, int c) {
    for (; *text; ++text, x += large ? 16 : 8) {
        std::array<uint16_t, 16> rows{};
        for (int r = 2; r < 12; ++r) {
            const int v = (0x7C ^ (*text * (r + 3))) & 0xFE;
            int wide = 0;
            for (int j = 0; j < 8; ++j) wide |= ((v >> j) & 1) * (3 << (2 * j));
            rows[static_cast<size_t>(r)] = static_cast<uint16_t>(large ? wide : v << 8);
        }
        naj::DrawGlyph(s, x, y, rows, large ? 3 : 1, static_cast<uint8_t>(c));
    }
    const int bottom = y + (large ? 47 : 15);
    naj::DrawLine(s, Point{x - 8, bottom}, {x - 1, bottom}, c, LineForm::Line, 0);
}

struct Sprites {
    Image ball = MakeImage(45, 45, true, 12);
    Image face = MakeImage(49, 49, true, 1);
    Image horizontal = MakeImage(29, 7, false, 12);
    Image vertical = MakeImage(7, 37, false, 12);
    Image patch = MakeImage(73, 21, false, 6);
};

// The seven segments (horizontal or not, and where), and the segments of each digit in the order
// they are put.
constexpr int kSegment[7][3] = {{1, 523, 197}, {1, 523, 234}, {1, 523, 273}, {0, 517, 200},
                                {0, 517, 238}, {0, 550, 200}, {0, 550, 238}};
constexpr const char* kDigit[10] = {"453602", "56",     "45102", "56102",   "3615",
                                    "36102",  "436102", "560",   "4536102", "536102"};

void DrawFrame(Surface& s, const Sprites& sp, const Frame& f) {
    // The level indicator.
    Box(s, 477, 180, 582, 288, 0);
    if (f.level > 9) {
        Put(s, 495, 200, sp.vertical, true);
        Put(s, 495, 238, sp.vertical, true);
    }
    for (const char* seg = kDigit[f.level % 10]; *seg; ++seg) {
        const int* place = kSegment[*seg - '0'];
        Put(s, place[1], place[2], place[0] ? sp.horizontal : sp.vertical, true);
    }
    naj::DrawCircle(s, 570, 273, 4, 12);
    naj::FloodFill(s, 570, 273, 12);
    // The ball and the face under the grid.
    if (f.ballY <= 364) Put(s, f.ballX, f.ballY, sp.ball, false);
    Put(s, f.faceX, 320, sp.face, false);
    if (f.ballY > 355) Box(s, 178, 402, 443, 412, 1);
    for (int y = f.gridOffset; y <= f.gridOffset + 360; y += 40) Line(s, 190, y, 430, y, 7);
    for (int x = 210; x <= 410; x += 40) Line(s, x, 0, x, 400, 7);
    // The clocks.
    Put(s, 338, 448, sp.patch, false);
    Box(s, 331, 449, 370, 447, 1);
    Text(s, 341, 448, f.seconds, false, 14);
    Box(s, 78, 210, 155, 242, 8);
    char big[16];
    std::snprintf(big, sizeof big, "%2d:%s", f.clockMinutes % 100, f.seconds);
    Text(s, 32, 207, big, true, 12);
    // The moving images erased.
    if (f.ballY <= 364) Put(s, f.ballX, f.ballY, sp.ball, true);
    Put(s, f.faceX, 320, sp.face, true);
    for (int y = f.gridOffset; y <= f.gridOffset + 360; y += 40) Line(s, 190, y, 430, y, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: najcas_replay_reference TRACE\n");
        return 2;
    }
    const std::vector<Frame> frames = ReadFrames(argv[1]);
    if (frames.empty()) {
        std::fprintf(stderr, "replay_reference: %s has no frames of play\n", argv[1]);
        return 1;
    }
    auto surface = std::make_unique<Surface>();
    Surface& s = *surface;
    naj::SetGraphicsMode(s);
    const Sprites sprites;
    const auto start = std::chrono::steady_clock::now();
    for (const Frame& f : frames) DrawFrame(s, sprites, f);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The picture's sum, so that the drawing cannot be left out.
    unsigned sum = 0;
    for (const uint8_t c : s.pixels) sum = sum * 31 + c;
    const auto n = static_cast<double>(frames.size());
    std::printf("reference: %zu frames in %.3f s: %.0f frames/s (%.2f us/frame), picture %08x\n",
                frames.size(), secs, n / secs, secs * 1e6 / n, sum);
    return 0;
}
