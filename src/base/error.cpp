/*
 * Builds the texts of fatal errors and throws them as PlatformError with the code the run ends
 * with. A failed write's errno becomes a code in WriteFailureCode, and FileFailure uses that one
 * code for both text and exception, so the two agree. QuotedForReport makes outside text fit for a
 * report, asking Utf8Character which bytes can stand as they are.
 */
#include "base/error.h"

#include <algorithm>
#include <cerrno>

namespace naj {

void IllegalCall(std::string_view operation, std::string_view arguments) {
    std::string report = "illegal function call (error 5) in ";
    report.append(operation);
    report += '(';
    report.append(arguments);
    report += ')';
    throw PlatformError(kIllegalCall, report);
}

bool IsDiskFull(int error) {
    return error == ENOSPC || error == EDQUOT;
}

int WriteFailureCode(int error) {
    return IsDiskFull(error) ? kDiskFull : kFileFailure;
}

std::string FileFailureReport(int code, std::string_view file, std::string_view operation,
                              std::string_view reason) {
    std::string report;
    report.append(file);
    report += ": ";
    report.append(operation);
    report += " failed: ";
    report.append(reason);
    if (code == kDiskFull) report += " (disk full, error 61)";
    return report;
}

void FileFailure(int code, std::string_view file, std::string_view operation,
                 std::string_view reason) {
    throw PlatformError(code, FileFailureReport(code, file, operation, reason));
}

namespace {

// The length of the well-formed UTF-8 character at `at` (no overlong form, no surrogate, nothing
// past U+10FFFF), 0 where the bytes there are none.
size_t Utf8Character(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    // Four leads narrow the second byte: E0 80 would be overlong, so E0 needs A0 or more, and F0
    // likewise 90; ED A0 would begin a surrogate, and F4 90 would pass U+10FFFF. C0 and C1 could
    // begin only overlong forms, so they get no length.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Comes before the later bytes are read: a character cut off by the view's end counts as none.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

std::string QuotedForReport(std::string_view text, char quote) {
    constexpr size_t kShown = 80;
    size_t shown = std::min(text.size(), kShown);
    // Steps back out of a character the cut would split, at most three bytes, since none is longer
    // than four. With a three-byte character at 79, byte 80 is a continuation, so 79 bytes are
    // shown; a run of stray continuation bytes stops at 77.
    while (shown < text.size() && shown > kShown - 3 &&
           (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) {
        --shown;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string quoted(1, quote);
    const std::string_view part = text.substr(0, shown);
    for (size_t i = 0; i < part.size();) {
        const char c = part[i];
        const auto byte = static_cast<unsigned char>(c);
        // Doubled, so that a backslash of the text can't be read as the start of an escape.
        if (c == '\\') {
            quoted += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            quoted += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        } else if (byte >= 0x80) {
            // A character of UTF-8 as it is; any other byte written out.
            if (const size_t n = Utf8Character(part, i)) {
                quoted += part.substr(i, n);
                i += n;
                continue;
            }
            quoted += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        } else {
            quoted += c;
        }
        ++i;
    }
    quoted += quote;
    if (shown < text.size()) quoted += "... (" + std::to_string(text.size()) + " bytes)";
    return quoted;
}

}  // namespace naj
