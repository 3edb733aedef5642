#include "platform/error.h"

namespace naj {

void IllegalCall(std::string_view operation, std::string_view arguments) {
    std::string report = "illegal function call (error 5) in ";
    report.append(operation);
    report += '(';
    report.append(arguments);
    report += ')';
    throw PlatformError(kIllegalCall, report);
}

void FileFailure(int code, std::string_view file, std::string_view operation,
                 std::string_view reason) {
    std::string report;
    report.append(file);
    report += ": ";
    report.append(operation);
    report += " failed: ";
    report.append(reason);
    if (code == kDiskFull) report += " (disk full, error 61)";
    throw PlatformError(code, report);
}

}  // namespace naj
