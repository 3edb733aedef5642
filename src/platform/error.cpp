#include "platform/error.h"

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

}  // namespace naj
