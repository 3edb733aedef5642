// Writes the desktop icon from the game's own face: najcas_icon SIZE FILE. The face sprite is
// built as at start-up, scaled up by whole pixels and framed on a transparent square; the black
// corners outside the head stay transparent.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "assets/sprites.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: najcas_icon SIZE FILE\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    naj::HeadlessBackend backend;
    naj::Platform p(backend, "/nonexistent/NAJ.CAS");
    naj::Sprites sprites;
    naj::BuildSprites(p, sprites);
    p.ClearScreen();
    p.PutSprite(0, 0, sprites.FaceLookUp, naj::PutAction::Copy);
    const naj::ScreenSurface& s = p.surface();
    const int scale = size / 49;
    const int offset = (size - 49 * scale) / 2;
    std::vector<uint8_t> rgba(static_cast<size_t>(size * size * 4), 0);
    for (int y = 0; y < 49 * scale; ++y) {
        for (int x = 0; x < 49 * scale; ++x) {
            const int sx = x / scale, sy = y / scale;
            const int dx = sx - 24, dy = sy - 24;
            // The corners outside the rim stay transparent; black inside is the pupils.
            const uint8_t colour = s.at(sx, sy);
            if (dx * dx + dy * dy > 24 * 24 + 24 || (colour == 0 && dx * dx + dy * dy > 400))
                continue;
            const naj::Rgb c = naj::PaletteRgb(s.palette[colour]);
            uint8_t* px = &rgba[static_cast<size_t>(((y + offset) * size + x + offset) * 4)];
            px[0] = c.r;
            px[1] = c.g;
            px[2] = c.b;
            px[3] = 255;
        }
    }
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f) return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) return 1;
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, &rgba[static_cast<size_t>(y * size * 4)]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 ? 0 : 1;
}
