/*
 * Builds the reports of fatal errors and throws them as PlatformError. For a failed write,
 * WriteFailureCode turns the errno value into the code that FileFailure takes; that code goes into
 * the exception and also decides whether the report mentions the full disk.
 */
#include "platform/error.h"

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

std::string QuotedForReport(std::string_view text, char quote) {
    constexpr size_t kShown = 80;
    size_t shown = std::min(text.size(), kShown);
    // Steps back while the first dropped byte continues a UTF-8 character, at most three times: a
    // character in bytes 78 to 80 lowers 80 to 78.
    while (shown < text.size() && shown > kShown - 3 &&
           (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) {
        --shown;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string quoted(1, quote);
    for (const char c : text.substr(0, shown)) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the control test
        // below.
        const auto byte = static_cast<unsigned char>(c);
        // Doubled, so that a literal \x0a in the text differs from an escaped line break.
        if (c == '\\') {
            quoted += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            quoted += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        } else {
            quoted += c;
        }
    }
    quoted += quote;
    if (shown < text.size()) quoted += "... (" + std::to_string(text.size()) + " bytes)";
    return quoted;
}

}  // namespace naj
