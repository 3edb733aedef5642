/*
 * Supplies the double overloads of to_chars and from_chars inside the library's own namespace,
 * only for Emscripten builds whose libc++ is below version 14000. Both directions go through the C
 * library: snprintf and strtod find the digits, and strtod reads them back. Results follow the
 * standard's convention of a pointer plus an error code, so callers need no special case.
 */
#include "platform/web/charconv_compat.h"

#if defined(__EMSCRIPTEN__) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

_LIBCPP_BEGIN_NAMESPACE_STD

// The shortest decimal digits that read back as `value`, and the exponent of the first of them,
// then the shorter of the fixed and the scientific form (fixed on a tie), as printf would write
// them.
to_chars_result to_chars(char* first, char* last, double value) {
    std::string out;
    // Infinities and NaNs are settled first because the digit loop below runs until it meets an
    // 'e', which their printed forms lack.
    if (std::isnan(value)) {
        out = std::signbit(value) ? "-nan" : "nan";
    } else if (std::isinf(value)) {
        out = value < 0 ? "-inf" : "inf";
    } else if (value == 0) {
        out = std::signbit(value) ? "-0" : "0";
    } else {
        char buf[40];
        int precision = 0;
        // Tries one significant digit, then two, and so on; 0.1 stops at once with "1e-01".
        // Precision 16 gives 17 significant digits, enough to identify any finite double.
        for (; precision < 17; ++precision) {
            std::snprintf(buf, sizeof buf, "%.*e", precision, value);
            if (std::strtod(buf, nullptr) == value) break;
        }
        std::snprintf(buf, sizeof buf, "%.*e", precision, value);
        const char* p = buf;
        const bool negative = *p == '-';
        if (negative) ++p;
        std::string digits;
        for (; *p != 'e'; ++p)
            if (*p != '.') digits += *p;
        const int exponent = std::atoi(p + 1);
        const int n = static_cast<int>(digits.size());
        std::string scientific = digits.substr(0, 1);
        if (n > 1) scientific += "." + digits.substr(1);
        char exp[8];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        scientific += exp;
        std::string fixed;
        // Places the point by exponent: 1500 has digits "15" and exponent 3, so two zeros are
        // appended. 0.001 ties at five characters with "1e-03" and stays fixed, while 100000
        // becomes the shorter "1e+05".
        if (exponent >= n - 1) {
            fixed = digits + std::string(static_cast<size_t>(exponent - (n - 1)), '0');
        } else if (exponent >= 0) {
            fixed = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
                    digits.substr(static_cast<size_t>(exponent + 1));
        } else {
            fixed = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        }
        out = (negative ? "-" : "") + (fixed.size() <= scientific.size() ? fixed : scientific);
    }
    // Nothing is written unless the whole text fits, and no terminating zero is added.
    if (static_cast<size_t>(last - first) < out.size()) return {last, errc::value_too_large};
    std::memcpy(first, out.data(), out.size());
    return {first + out.size(), errc()};
}

// What strtod reads, held to the subject sequence from_chars takes: no leading space or plus,
// no hexadecimal form.
from_chars_result from_chars(const char* first, const char* last, double& value, chars_format) {
    // strtod needs a terminated string, which the caller's range need not be; the stop position is
    // carried back as an offset.
    const std::string text(first, last);
    const char* s = text.c_str();
    const bool bad = text.empty() || std::isspace(static_cast<unsigned char>(s[0])) ||
                     s[0] == '+' || std::strchr(s, 'x') || std::strchr(s, 'X');
    char* end = nullptr;
    errno = 0;
    const double v = bad ? 0 : std::strtod(s, &end);
    if (bad || end == s) return {first, errc::invalid_argument};
    const char* stop = first + (end - s);
    // On this return and the one above, `value` keeps what the caller had in it.
    if (errno == ERANGE) return {stop, errc::result_out_of_range};
    value = v;
    return {stop, errc()};
}

_LIBCPP_END_NAMESPACE_STD

#endif
