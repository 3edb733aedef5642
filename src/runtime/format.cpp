#include "runtime/format.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/error.h"

namespace naj {
namespace {

// Wide enough for a 53-bit mantissa times 10^18 times 2^10.
__extension__ typedef unsigned __int128 u128;

// Where the numeric field lies in a picture: the first "#" (or a "." just before a "#") and the
// run of "#" and at most one "." that follows. Everything else is literal.
struct Field {
    size_t begin = 0;
    size_t end = 0;
    int integerPlaces = 0;
    int decimalPlaces = 0;
    bool hasPoint = false;
};

bool FindField(std::string_view picture, Field& field) {
    size_t p = 0;
    while (p < picture.size()) {
        if (picture[p] == '#') break;
        if (picture[p] == '.' && p + 1 < picture.size() && picture[p + 1] == '#') break;
        ++p;
    }
    if (p == picture.size()) return false;
    field.begin = p;
    for (; p < picture.size(); ++p) {
        const char c = picture[p];
        if (c == '#') {
            if (field.hasPoint) {
                ++field.decimalPlaces;
            } else {
                ++field.integerPlaces;
            }
        } else if (c == '.' && !field.hasPoint) {
            field.hasPoint = true;
        } else {
            break;
        }
    }
    field.end = p;
    return true;
}

void AppendDecimal(std::string& out, u128 value) {
    char digits[40];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    while (n > 0) out += digits[--n];
}

// The digits of |x| x 10^d rounded half away from zero, computed exactly on the double's
// mantissa: |x| = m x 2^e, so |x| x 10^d = m x 10^d x 2^e, and the bits shifted out decide.
// Covers every value the clocks and the best time can produce; false when it does not apply.
bool RoundedDigitsFast(double ax, int d, std::string& out) {
    if (d > 18 || !(ax < 9.2e18)) return false;
    if (ax == 0) {
        out = "0";
        return true;
    }
    int exponent = 0;
    const double fraction = std::frexp(ax, &exponent);  // ax = fraction x 2^exponent, 0.5 <= f < 1
    const auto m = static_cast<uint64_t>(std::ldexp(fraction, 53));
    const int e = exponent - 53;
    u128 scale = 1;
    for (int i = 0; i < d; ++i) scale *= 10;
    u128 value = static_cast<u128>(m) * scale;  // below 2^53 x 10^18 < 2^113
    if (e >= 0) {
        value <<= e;  // ax below 2^63: the product stays below 2^123
    } else {
        const int shift = -e;
        if (shift >= 120) {
            value = 0;  // below 2^113 / 2^120: far under one half
        } else {
            const u128 half = static_cast<u128>(1) << (shift - 1);
            const u128 rest = value & ((half << 1) - 1);
            value >>= shift;
            if (rest >= half) ++value;
        }
    }
    out.clear();
    AppendDecimal(out, value);
    return true;
}

// Any double and any number of decimals: the exact decimal expansion (a double has at most 1074
// decimals, so printing that many rounds nothing), cut after d decimals and rounded up when the
// first dropped digit is 5 or more.
void RoundedDigitsExact(double ax, int d, std::string& out) {
    const int precision = d + 1 > 1075 ? d + 1 : 1075;
    std::vector<char> text(static_cast<size_t>(precision) + 400);
    std::snprintf(text.data(), text.size(), "%.*f", precision, ax);
    const char* point = std::strchr(text.data(), '.');
    out.assign(text.data(), static_cast<size_t>(point - text.data()));
    out.append(point + 1, static_cast<size_t>(d));
    if (point[1 + d] >= '5') {
        size_t i = out.size();
        while (i > 0 && out[i - 1] == '9') out[--i] = '0';
        if (i == 0) {
            out.insert(out.begin(), '1');
        } else {
            ++out[i - 1];
        }
    }
    const size_t first = out.find_first_not_of('0');
    out.erase(0, first == std::string::npos ? out.size() - 1 : first);
}

}  // namespace

std::string FormatNumber(std::string_view picture, double x) {
    Field field;
    if (!FindField(picture, field)) {
        IllegalCall("FormatNumber", "picture without a number field");
    }
    if (!std::isfinite(x)) IllegalCall("FormatNumber", "a value that is not a number");

    const double ax = std::fabs(x);
    const int d = field.decimalPlaces;
    std::string digits;
    if (!RoundedDigitsFast(ax, d, digits)) RoundedDigitsExact(ax, d, digits);

    // Split the scaled digits into the integer part and the d decimals.
    std::string_view whole;
    std::string decimals;
    if (digits.size() > static_cast<size_t>(d)) {
        whole = std::string_view(digits).substr(0, digits.size() - static_cast<size_t>(d));
        decimals = digits.substr(digits.size() - static_cast<size_t>(d));
    } else {
        whole = "0";
        decimals.assign(static_cast<size_t>(d) - digits.size(), '0');
        decimals += digits;
    }
    // An integer part of 0 is the single digit 0, written only where there is a place for it.
    if (whole == "0" && field.integerPlaces == 0) whole = {};

    const bool negative = x < 0;
    const size_t needed = whole.size() + (negative ? 1 : 0);
    const auto places = static_cast<size_t>(field.integerPlaces);

    std::string result;
    result.reserve(picture.size() + needed + 2);
    // A number too long for its places is written whole, with "%" in front of everything.
    if (needed > places) result += '%';
    result.append(picture.substr(0, field.begin));
    if (needed <= places) result.append(places - needed, ' ');
    if (negative) result += '-';
    result.append(whole);
    if (field.hasPoint) {
        result += '.';
        result += decimals;
    }
    result.append(picture.substr(field.end));
    return result;
}

std::string ReplaceAny(std::string_view target, std::string_view fromChars,
                       std::string_view toChars) {
    if (fromChars.size() != toChars.size()) {
        IllegalCall("ReplaceAny", std::to_string(fromChars.size()) + " characters to replace, " +
                                      std::to_string(toChars.size()) + " replacements");
    }
    std::array<int, 256> map;
    map.fill(-1);
    for (size_t k = fromChars.size(); k-- > 0;) {
        map[static_cast<unsigned char>(fromChars[k])] = static_cast<unsigned char>(toChars[k]);
    }
    std::string result(target);
    for (char& c : result) {
        const int to = map[static_cast<unsigned char>(c)];
        if (to >= 0) c = static_cast<char>(to);
    }
    return result;
}

std::string Mid(std::string_view text, int start, int length) {
    if (start < 1 || length < 0) {
        IllegalCall("Mid", std::to_string(start) + ", " + std::to_string(length));
    }
    const auto from = static_cast<size_t>(start - 1);
    if (from >= text.size()) return {};
    return std::string(text.substr(from, static_cast<size_t>(length)));
}

int Find(int start, std::string_view text, std::string_view searched) {
    if (start < 1) IllegalCall("Find", std::to_string(start));
    if (searched.empty()) return start;
    const auto from = static_cast<size_t>(start - 1);
    if (from >= text.size()) return 0;
    const size_t at = text.find(searched, from);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int Length(std::string_view text) {
    return static_cast<int>(text.size());
}

std::string Character(int code) {
    if (code < 0 || code > 255) IllegalCall("Character", std::to_string(code));
    return std::string(1, static_cast<char>(code));
}

}  // namespace naj
