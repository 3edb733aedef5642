// The arithmetic rules the game's code is written against: reals stored into integers round to
// the nearest integer with ties to even, floor is the whole part, remainder takes the sign of the
// dividend, integer quotients truncate, and a zero divisor ends the program (error 11).
#pragma once

#include <cstdint>

namespace naj {

// Nearest integer, a half going to the even one: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
int64_t RoundHalfEven(double x);
// Rounded to n decimals (0..18), ties to even: x * 10^n rounded, divided by 10^n.
double RoundDecimals(double x, int n);
// Largest integer not above x: floor(-0.5) = -1.
int64_t Floor(double x);
// a - b * trunc(a / b); b == 0 ends the program with error 11.
int64_t Mod(int64_t a, int64_t b);
// a / b truncated toward zero; b == 0 ends the program with error 11.
int64_t IntDiv(int64_t a, int64_t b);
}  // namespace naj
