/*
 * Packs a screen two pixels to a byte and has libpng write it as a 4-bit palette image, and reads
 * palette images back to one index a byte. WritePng and ReadPng hold the buffers and open the
 * file; WriteRows and ReadRows make the libpng calls. A libpng error goes through OnPngError,
 * which stores the text in the PngFailure and jumps back to the setjmp; the row function then
 * returns false and its caller reports the text.
 */
#include "backends/picture/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/output_file.h"

namespace naj {
namespace {

// libpng reports errors by a long jump; the message waits here until the jump has landed.
struct PngFailure {
    // Good only while the function that called setjmp is still running, so WriteRows and ReadRows
    // destroy their libpng structs before they return.
    std::jmp_buf jump;
    char message[256];
    int error = 0;  // errno of a failed write
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    // Copied before the jump, since the text may lie in a libpng frame that the jump abandons.
    // Longer text is cut to 255 characters.
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    std::longjmp(failure->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The file's writes through our own hands, so that a failed one keeps the system's reason.
struct PngOutput {
    std::FILE* file;
    PngFailure* failure;
};

void OnPngWrite(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    // A short write need not set errno, and an older value left there would pass for its reason;
    // with none set, EIO stands in.
    errno = 0;
    if (std::fwrite(data, 1, length, out->file) != length) {
        out->failure->error = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

// Empty rather than a null pointer: given null, libpng would use its own flush, which takes the io
// pointer for a FILE, and here it is a PngOutput.
void OnPngFlush(png_structp) {}

void SetMessage(PngFailure& failure, const char* message) {
    std::snprintf(failure.message, sizeof failure.message, "%s", message);
}

// The frames between here and libpng hold no object with a destructor, so the jump skips none.
bool WriteRows(std::FILE* file, const png_color* palette, png_bytep* rows, PngFailure& failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
    if (png == nullptr) {
        SetMessage(failure, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        SetMessage(failure, "out of memory");
        return false;
    }
    // Returns 0 when first called and 1 when OnPngError jumps here, with the message already
    // stored. png and info are set before this and not changed until they are destroyed, so their
    // values still hold after the jump.
    if (setjmp(failure.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    PngOutput output{file, &failure};
    png_set_write_fn(png, &output, OnPngWrite, OnPngFlush);
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// `rows` is the caller's vector, though only used here, so that a jump out of libpng passes over
// no destructor in this function.
bool ReadRows(std::FILE* file, PngImage& image, std::vector<png_bytep>& rows, PngFailure& failure) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
    if (png == nullptr) {
        SetMessage(failure, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        SetMessage(failure, "out of memory");
        return false;
    }
    if (setjmp(failure.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
        png_destroy_read_struct(&png, &info, nullptr);
        SetMessage(failure, "not an indexed-colour image");
        return false;
    }
    png_set_packing(png);  // one byte a pixel whatever the bit depth
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &palette, &entries);
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.palette.clear();
    for (int k = 0; k < entries; ++k) {
        // Copied out because the palette belongs to libpng and goes when the read struct is
        // destroyed.
        image.palette.push_back({palette[k].red, palette[k].green, palette[k].blue});
    }
    image.indices.resize(static_cast<size_t>(width) * height);
    rows.resize(height);
    // Row y starts y * width bytes in, as packing gives a byte a pixel. The pointers lead into
    // image.indices, which must not be resized until the rows are read.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.indices.data() + y * width;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

void WritePng(const std::string& path, const ScreenSurface& s) {
    constexpr const char* kOperation = "write screenshot";
    std::vector<png_color> palette;
    for (uint8_t value : s.palette) {
        const Rgb c = PaletteRgb(value);
        palette.push_back({c.r, c.g, c.b});
    }
    // Two pixels a byte, the left one in the high half.
    constexpr int kRowBytes = kScreenWidth / 2;
    std::vector<png_byte> packed(static_cast<size_t>(kRowBytes) * kScreenHeight);
    std::vector<png_bytep> rows(kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y) {
        png_byte* row = packed.data() + y * kRowBytes;
        rows[static_cast<size_t>(y)] = row;
        for (int x = 0; x < kScreenWidth; x += 2) {
            // Colours 3 and 10 make the byte 0x3A. The masks keep a value above 15 from spilling
            // into its neighbour's half.
            row[x / 2] = static_cast<png_byte>((s.at(x, y) & 15) << 4 | (s.at(x + 1, y) & 15));
        }
    }
    OutputFile out(path, path, kOperation);
    PngFailure failure{};
    const bool written = WriteRows(out.stream(), palette.data(), rows.data(), failure);
    // Set only by a short write in OnPngWrite, so a system error is told by its number and other
    // libpng errors by their message.
    if (!written && failure.error != 0) out.Fail(failure.error);
    if (!written) {
        out.GiveUp();
        FileFailure(kFileFailure, path, kOperation, failure.message);
    }
    out.Commit();
}

PngImage ReadPng(const std::string& path) {
    constexpr const char* kOperation = "read image";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) FileFailure(kFileFailure, path, kOperation, std::strerror(errno));
    PngImage image;
    std::vector<png_bytep> rows;
    PngFailure failure{};
    const bool read = ReadRows(file, image, rows, failure);
    std::fclose(file);
    if (!read) FileFailure(kFileFailure, path, kOperation, failure.message);
    return image;
}

}  // namespace naj
