// Number pictures on every double. The first byte picks the picture: the game's three, one built
// from the next bytes (literals around a field of '#' and at most one '.'), or the raw rest of the
// input. Bytes 1-8 are the double, any bit pattern. Built pictures and the game's are checked
// against a slow reference that rounds the exact decimal expansion of the double half away from
// zero; raw pictures and values that are not numbers only have to come back without harm.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/error.h"
#include "runtime/format.h"

namespace {

struct Picture {
    std::string text;
    std::string prefix, suffix;  // the literals around the field
    int integerPlaces = 0;
    int decimalPlaces = 0;
    bool hasPoint = false;
};

[[noreturn]] void Fail(const Picture& picture, double x, const std::string& got,
                       const std::string& expected) {
    std::fprintf(stderr, "fuzz_format_number: \"%s\" of %.17g (%a): got \"%s\", expected \"%s\"\n",
                 picture.text.c_str(), x, x, got.c_str(), expected.c_str());
    std::abort();
}

// Literals that are neither a digit place nor a point.
constexpr char kLiterals[] = "0: x9A%";

// A literal run of 0..3 characters from two bits of length and the byte after for the choice.
std::string Literal(uint8_t shape, uint8_t choice) {
    std::string text;
    for (int k = 0; k < (shape & 3); ++k) {
        text += kLiterals[(choice >> (2 * k)) % (sizeof kLiterals - 1)];
    }
    return text;
}

Picture Built(const uint8_t* b) {
    Picture p;
    p.prefix = Literal(b[0], b[1]);
    p.integerPlaces = b[2] % 24;
    p.hasPoint = b[3] & 1;
    p.decimalPlaces = p.hasPoint ? (b[3] >> 1) % 24 : 0;
    p.suffix = Literal(b[0] >> 2, b[4]);
    if (p.integerPlaces == 0 && p.decimalPlaces == 0) p.integerPlaces = 1;  // a field is needed
    p.text = p.prefix + std::string(static_cast<size_t>(p.integerPlaces), '#');
    if (p.hasPoint) p.text += '.' + std::string(static_cast<size_t>(p.decimalPlaces), '#');
    p.text += p.suffix;
    return p;
}

Picture Game(int which) {
    Picture p;
    p.integerPlaces = 2;
    switch (which) {
        case 0:
            p.suffix = ":";
            break;
        case 1:
            p.hasPoint = true;
            p.decimalPlaces = 1;
            break;
        default:
            p.prefix = "0";
            p.integerPlaces = 1;
            p.hasPoint = true;
            p.decimalPlaces = 1;
            break;
    }
    p.text = p.prefix + std::string(static_cast<size_t>(p.integerPlaces), '#');
    if (p.hasPoint) p.text += '.' + std::string(static_cast<size_t>(p.decimalPlaces), '#');
    p.text += p.suffix;
    return p;
}

// |x| with d decimals, rounded half away from zero, as the integer part and the decimals. The
// expansion printed is exact: a double has at most 1074 decimals and 309 integer digits.
void Reference(double ax, int d, std::string& whole, std::string& decimals) {
    static char text[1500];
    std::snprintf(text, sizeof text, "%.1100f", ax);
    const char* point = std::strchr(text, '.');
    std::string digits(text, static_cast<size_t>(point - text));
    digits.append(point + 1, static_cast<size_t>(d));
    if (point[1 + d] >= '5') {  // the dropped part is at least one half
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
        } else {
            ++digits[i - 1];
        }
    }
    whole = digits.substr(0, digits.size() - static_cast<size_t>(d));
    decimals = digits.substr(digits.size() - static_cast<size_t>(d));
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
}

std::string Expected(const Picture& p, double x) {
    std::string whole, decimals;
    Reference(std::fabs(x), p.decimalPlaces, whole, decimals);
    // The single 0 of an integer part of 0 needs a place to stand in.
    if (whole == "0" && p.integerPlaces == 0) whole.clear();
    const std::string number = (x < 0 ? "-" : "") + whole;
    std::string field;
    const bool overflow = number.size() > static_cast<size_t>(p.integerPlaces);
    if (overflow) {
        field = number;
    } else {
        field = std::string(static_cast<size_t>(p.integerPlaces) - number.size(), ' ') + number;
    }
    if (p.hasPoint) field += "." + decimals;
    // "%" stands in front of the whole result, literals included.
    return (overflow ? "%" : "") + p.prefix + field + p.suffix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t head[14] = {};
    std::memcpy(head, data, size < sizeof head ? size : sizeof head);
    double x;
    std::memcpy(&x, head + 1, sizeof x);
    const int mode = head[0] % 5;

    if (mode == 4) {
        // Any picture at all: a refusal is fine, a crash or undefined behaviour is not.
        const std::string_view picture =
            size > 9 ? std::string_view(reinterpret_cast<const char*>(data) + 9, size - 9)
                     : std::string_view();
        try {
            (void)naj::FormatNumber(picture, x);
        } catch (const naj::PlatformError& e) {
            if (e.code() != naj::kIllegalCall) std::abort();
        }
        return 0;
    }

    const Picture picture = mode == 3 ? Built(head + 9) : Game(mode);
    std::string got;
    try {
        got = naj::FormatNumber(picture.text, x);
    } catch (const naj::PlatformError& e) {
        // Only a value that is not a number has no digits to write.
        if (e.code() != naj::kIllegalCall || std::isfinite(x)) Fail(picture, x, e.what(), "");
        return 0;
    }
    if (!std::isfinite(x)) return 0;  // whatever it writes for them
    const std::string expected = Expected(picture, x);
    if (got != expected) Fail(picture, x, got, expected);
    return 0;
}
