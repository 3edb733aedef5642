#include "backends/web/charconv_compat.h"

#if defined(__EMSCRIPTEN__) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

_LIBCPP_BEGIN_NAMESPACE_STD

namespace {

// The digits and exponent of `text`, a printf %e form without its sign.
void Split(const char* text, std::string& digits, int& exponent) {
    digits.clear();
    const char* p = text;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    exponent = std::atoi(p + 1);
}

// Whether the digits with the exponent read back as `value` (of which `negative` is the sign).
bool ReadsBack(const std::string& digits, int exponent, bool negative, double value) {
    const std::string text = (negative ? "-" : "") + digits + "e" +
                             std::to_string(exponent - static_cast<int>(digits.size()) + 1);
    return std::strtod(text.c_str(), nullptr) == value;
}

// The digits one unit of the last place up or down, the exponent moved where they carry over.
bool Step(std::string& digits, int& exponent, int direction) {
    int i = static_cast<int>(digits.size()) - 1;
    if (direction > 0) {
        while (i >= 0 && digits[static_cast<size_t>(i)] == '9')
            digits[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        } else {
            ++digits[static_cast<size_t>(i)];
        }
        return true;
    }
    while (i >= 0 && digits[static_cast<size_t>(i)] == '0') digits[static_cast<size_t>(i--)] = '9';
    if (i < 0 || (i == 0 && digits[0] == '1' && digits.size() == 1)) return false;
    --digits[static_cast<size_t>(i)];
    if (digits[0] == '0') {
        digits.erase(digits.begin());
        digits += '9';
        --exponent;
    }
    return true;
}

}  // namespace

// The fewest decimal digits that read back as `value` (the nearest such when there are two),
// then the shorter of the fixed and the scientific form (fixed on a tie), as printf writes them;
// a whole number in fixed form is written out exactly.
to_chars_result to_chars(char* first, char* last, double value) {
    std::string out;
    if (std::isnan(value)) {
        out = std::signbit(value) ? "-nan" : "nan";
    } else if (std::isinf(value)) {
        out = value < 0 ? "-inf" : "inf";
    } else if (value == 0) {
        out = std::signbit(value) ? "-0" : "0";
    } else {
        const bool negative = value < 0;
        char buf[64];
        std::string digits;
        int exponent = 0;
        for (int precision = 0; precision < 17; ++precision) {
            std::snprintf(buf, sizeof buf, "%.*e", precision, std::fabs(value));
            Split(buf, digits, exponent);
            if (ReadsBack(digits, exponent, negative, value)) break;
            // The nearest digits of this length may not read back where a neighbour does.
            bool found = false;
            for (int direction : {1, -1}) {
                std::string d = digits;
                int e = exponent;
                if (Step(d, e, direction) && ReadsBack(d, e, negative, value)) {
                    digits = d;
                    exponent = e;
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
        const int n = static_cast<int>(digits.size());
        std::string scientific = digits.substr(0, 1);
        if (n > 1) scientific += "." + digits.substr(1);
        char exp[8];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        scientific += exp;
        std::string fixed;
        if (exponent >= n - 1) {
            fixed = digits + std::string(static_cast<size_t>(exponent - (n - 1)), '0');
        } else if (exponent >= 0) {
            fixed = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
                    digits.substr(static_cast<size_t>(exponent + 1));
        } else {
            fixed = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        }
        if (fixed.size() <= scientific.size()) {
            if (exponent >= n - 1) {
                std::snprintf(buf, sizeof buf, "%.0f", std::fabs(value));
                fixed = buf;
            }
            out = (negative ? "-" : "") + fixed;
        } else {
            out = (negative ? "-" : "") + scientific;
        }
    }
    if (static_cast<size_t>(last - first) < out.size()) return {last, errc::value_too_large};
    std::memcpy(first, out.data(), out.size());
    return {first + out.size(), errc()};
}

// What strtod reads, held to the subject sequence from_chars takes: no leading space or plus,
// no hexadecimal form.
from_chars_result from_chars(const char* first, const char* last, double& value, chars_format) {
    const std::string text(first, last);
    const char* s = text.c_str();
    const bool bad = text.empty() || std::isspace(static_cast<unsigned char>(s[0])) ||
                     s[0] == '+' || std::strchr(s, 'x') || std::strchr(s, 'X');
    char* end = nullptr;
    errno = 0;
    const double v = bad ? 0 : std::strtod(s, &end);
    if (bad || end == s) return {first, errc::invalid_argument};
    const char* stop = first + (end - s);
    if (errno == ERANGE) return {stop, errc::result_out_of_range};
    value = v;
    return {stop, errc()};
}

_LIBCPP_END_NAMESPACE_STD

#endif
