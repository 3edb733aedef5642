// Shape strings from anywhere, from any 16-bit starting point (the first 4 bytes: x and y, low
// byte first). A bad string is refused with error 5; a good one leaves the pen where the sum of
// its moves says, draws only on the surface and in the pen colour, and never takes long.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "runtime/shapes.h"
#include "runtime/surface.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "fuzz_shape_string: %s in \"%.*s\"\n", what, static_cast<int>(text.size()),
                 text.data());
    std::abort();
}

int16_t Int16At(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

struct Offset {
    int64_t x = 0;
    int64_t y = 0;
    uint32_t colours = 1u << 15;  // the pen colours the string may draw in, 15 to begin with
};

// Where the moves of a string the runner accepted take the pen: each move letter with the digits
// right after it (1 when there are none); C's digits are its colour.
Offset Displacement(std::string_view text) {
    Offset sum;
    size_t p = 0;
    while (p < text.size()) {
        char c = text[p++];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        int64_t n = 0;
        bool digits = false;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
            n = n * 10 + (text[p++] - '0');
            digits = true;
            if (n > 1000000) return {INT64_MAX, INT64_MAX};  // cannot have been accepted
        }
        if (!digits) n = 1;
        if (c == 'C') sum.colours |= 1u << (n & 15);
        // The eight moves and their directions; anything else is a blank between commands.
        constexpr std::string_view kMoves = "UDLREFGH";
        constexpr int kDx[] = {0, 0, -1, 1, 1, 1, -1, -1};
        constexpr int kDy[] = {-1, 1, 0, 0, -1, 1, 1, -1};
        if (const size_t m = kMoves.find(c); m != std::string_view::npos) {
            sum.x += kDx[m] * n;
            sum.y += kDy[m] * n;
        }
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto surface = std::make_unique<naj::ScreenSurface>();
    naj::ScreenSurface& s = *surface;
    naj::SetGraphicsMode(s);
    uint8_t start[4] = {0, 0, 0, 0};
    std::memcpy(start, data, size < 4 ? size : 4);
    const naj::Point from{Int16At(start), Int16At(start + 2)};
    s.state.lastPoint = from;
    const std::string_view text =
        size > 4 ? std::string_view(reinterpret_cast<const char*>(data) + 4, size - 4)
                 : std::string_view();
    try {
        naj::RunShapeString(s, text);
    } catch (const naj::PlatformError& e) {
        if (e.code() != naj::kIllegalCall) Fail("a refusal other than error 5", text);
        return 0;
    }
    const Offset moved = Displacement(text);
    if (s.state.lastPoint.x != from.x + moved.x || s.state.lastPoint.y != from.y + moved.y) {
        Fail("the pen ended away from the sum of the moves", text);
    }
    // Every pixel is black from the graphics mode or in one of the string's pen colours.
    const uint32_t allowed = moved.colours | 1u;
    for (const uint8_t pixel : s.pixels) {
        if (pixel > 15 || !(allowed >> pixel & 1u)) Fail("a pixel in a colour never chosen", text);
    }
    return 0;
}
