// The floating-point std::to_chars and std::from_chars for a standard library that declares the
// integer ones only (the libc++ of Debian's emscripten). Included before every file of the
// browser build, so that the game's sources build there unchanged. The shortest form to_chars
// gives is the one the C++ standard asks for, digit for digit, so that the browser's trace is the
// desktop's byte for byte.
#pragma once

#include <charconv>

#if defined(__EMSCRIPTEN__) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
_LIBCPP_BEGIN_NAMESPACE_STD
to_chars_result to_chars(char* first, char* last, double value);
from_chars_result from_chars(const char* first, const char* last, double& value,
                             chars_format fmt = chars_format::general);
_LIBCPP_END_NAMESPACE_STD
#endif
