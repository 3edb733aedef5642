#include "runtime/numeric.h"

#include <cmath>

#include "base/error.h"

namespace naj {

int64_t RoundHalfEven(double x) {
    // nearbyint rounds in the current mode, which the program never changes from to-nearest-even.
    return static_cast<int64_t>(std::nearbyint(x));
}

double RoundDecimals(double x, int n) {
    if (n < 0 || n > 18) IllegalCall("round", std::to_string(n) + " decimals");
    const double scale = std::pow(10.0, n);
    return std::nearbyint(x * scale) / scale;
}

int64_t Floor(double x) {
    return static_cast<int64_t>(std::floor(x));
}

int64_t Mod(int64_t a, int64_t b) {
    if (b == 0) throw PlatformError(kDivisionByZero, "division by zero (error 11) in MOD");
    return a % b;  // C++ truncates, so the remainder takes the sign of a
}

int64_t IntDiv(int64_t a, int64_t b) {
    if (b == 0) throw PlatformError(kDivisionByZero, "division by zero (error 11) in \\");
    return a / b;
}

}  // namespace naj
