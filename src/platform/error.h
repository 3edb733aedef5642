// How the services end the program: a refused call, a division by zero, a full disk or a failed
// file operation ends it with a report; EndProgram ends it normally. Both unwind to the entry in
// main.cpp, which prints the report and exits with the status.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace naj {

enum ErrorCode : int {
    kIllegalCall = 5,
    kDivisionByZero = 11,
    kDiskFull = 61,
    kFileFailure = 1,  // any other failed file operation
};

// A fatal error of a service. `code` is the exit status; what() is the whole report.
class PlatformError : public std::runtime_error {
  public:
    PlatformError(int code, const std::string& report) : std::runtime_error(report), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

// Thrown by EndProgram once the services have shut down. Not an error.
struct ProgramEnd {
    int status = 0;
};

// "illegal function call (error 5) in PutSprite(600, 470, 49x49 image)"
[[noreturn]] void IllegalCall(std::string_view operation, std::string_view arguments);

// A write that could not be stored for want of room (ENOSPC, EDQUOT) is the full disk of error
// 61; any other failed write is a failed file operation.
bool IsDiskFull(int error);
int WriteFailureCode(int error);

// Report of a failed file operation: "NAJ.CAS: write failed: No space left on device".
std::string FileFailureReport(int code, std::string_view file, std::string_view operation,
                              std::string_view reason);
[[noreturn]] void FileFailure(int code, std::string_view file, std::string_view operation,
                              std::string_view reason);

}  // namespace naj
