// Writes the desktop icon from the game's own face: najcas_icon SIZE FILE. The face sprite is
// built as at start-up and framed on a transparent square; the black corners outside the head stay
// transparent. Sizes from the face's own 49 pixels up scale it by whole pixels; smaller sizes
// average it down. A FILE ending in .cpp gets the pixels as a C++ source for the window's icon
// instead of a PNG.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/sprites.h"
#include "backends/headless/headless_backend.h"
#include "runtime/platform.h"

namespace {

constexpr int kFace = 49;

// The face at 1x as RGBA, transparent outside the head.
std::vector<uint8_t> FacePixels() {
    naj::HeadlessBackend backend;
    naj::Platform p(backend, "/nonexistent/NAJ.CAS");
    naj::Sprites sprites;
    naj::BuildSprites(p, sprites);
    p.ClearScreen();
    p.PutSprite(0, 0, sprites.FaceLookUp, naj::PutAction::Copy);
    const naj::ScreenSurface& s = p.surface();
    std::vector<uint8_t> rgba(kFace * kFace * 4, 0);
    for (int y = 0; y < kFace; ++y) {
        for (int x = 0; x < kFace; ++x) {
            const int dx = x - 24, dy = y - 24;
            // The corners outside the rim stay transparent; black inside is the pupils.
            const uint8_t colour = s.at(x, y);
            if (dx * dx + dy * dy > 24 * 24 + 24 || (colour == 0 && dx * dx + dy * dy > 400))
                continue;
            const naj::Rgb c = naj::PaletteRgb(s.palette[colour]);
            uint8_t* px = &rgba[static_cast<size_t>((y * kFace + x) * 4)];
            px[0] = c.r;
            px[1] = c.g;
            px[2] = c.b;
            px[3] = 255;
        }
    }
    return rgba;
}

// The face on a `size` square: by whole pixels where it fits, else averaged down (the colours
// weighted by how much of each face pixel is opaque).
std::vector<uint8_t> Icon(int size) {
    const std::vector<uint8_t> face = FacePixels();
    std::vector<uint8_t> rgba(static_cast<size_t>(size * size * 4), 0);
    if (size >= kFace) {
        const int scale = size / kFace;
        const int offset = (size - kFace * scale) / 2;
        for (int y = 0; y < kFace * scale; ++y) {
            for (int x = 0; x < kFace * scale; ++x) {
                const uint8_t* from =
                    &face[static_cast<size_t>(((y / scale) * kFace + x / scale) * 4)];
                uint8_t* to = &rgba[static_cast<size_t>(((y + offset) * size + x + offset) * 4)];
                for (int i = 0; i < 4; ++i) to[i] = from[i];
            }
        }
        return rgba;
    }
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The face pixels this icon pixel covers, each by the part of it inside.
            const double x0 = double(x) * kFace / size, x1 = double(x + 1) * kFace / size;
            const double y0 = double(y) * kFace / size, y1 = double(y + 1) * kFace / size;
            double sum[4] = {0, 0, 0, 0};
            double area = 0;
            for (int fy = int(y0); fy < kFace && fy < y1; ++fy) {
                for (int fx = int(x0); fx < kFace && fx < x1; ++fx) {
                    const double w = (std::min<double>(fx + 1, x1) - std::max<double>(fx, x0)) *
                                     (std::min<double>(fy + 1, y1) - std::max<double>(fy, y0));
                    const uint8_t* px = &face[static_cast<size_t>((fy * kFace + fx) * 4)];
                    const double a = px[3] / 255.0;
                    for (int i = 0; i < 3; ++i) sum[i] += w * a * px[i];
                    sum[3] += w * a;
                    area += w;
                }
            }
            uint8_t* to = &rgba[static_cast<size_t>((y * size + x) * 4)];
            if (sum[3] <= 0) continue;
            for (int i = 0; i < 3; ++i) to[i] = static_cast<uint8_t>(sum[i] / sum[3] + 0.5);
            to[3] = static_cast<uint8_t>(255 * sum[3] / area + 0.5);
        }
    }
    return rgba;
}

bool WritePng(const char* path, int size, const std::vector<uint8_t>& rgba) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
        png_write_row(png, const_cast<uint8_t*>(&rgba[static_cast<size_t>(y * size * 4)]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// The source the window module sets its icon from (see backends/sdl/window_icon.h).
bool WriteSource(const char* path, int size, const std::vector<uint8_t>& rgba) {
    std::FILE* f = std::fopen(path, "w");
    if (!f) return false;
    std::fprintf(f,
                 "// Made by najcas_icon from the face sprite; not to be edited.\n"
                 "#include \"backends/sdl/window_icon.h\"\n\n"
                 "namespace naj {\n\n"
                 "const int kWindowIconSize = %d;\n"
                 "const unsigned char kWindowIconRgba[] = {",
                 size);
    for (size_t i = 0; i < rgba.size(); ++i) {
        std::fprintf(f, "%s%d,", i % 24 == 0 ? "\n    " : "", rgba[i]);
    }
    std::fprintf(f, "\n};\n\n}  // namespace naj\n");
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: najcas_icon SIZE FILE\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    const std::vector<uint8_t> rgba = Icon(size);
    const std::string file = argv[2];
    const bool source = file.size() > 4 && file.compare(file.size() - 4, 4, ".cpp") == 0;
    return (source ? WriteSource(argv[2], size, rgba) : WritePng(argv[2], size, rgba)) ? 0 : 1;
}
