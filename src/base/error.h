// How a run ends other than normally, and with which exit status. A refusal, found before the
// run starts (a bad option, a malformed demo, outputs that would meet the demo or the record
// file), ends the program with status 2 and nothing written; a fault while running (a refused
// call, a division by zero, a full disk, a failed file operation) ends the run with its error
// code, once the back end and the outputs have been finished. EndProgram ends a run normally.
// All three unwind to the run of RunGame or the entry point that started it. A back end that
// cannot be opened throws nothing: its entry returns null with the reason (kExitCannotStart).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace naj {

// The exit statuses that are not a fault's error code.
inline constexpr int kExitRefused = 2;      // a bad option, a malformed demo, a refused output
inline constexpr int kExitCannotStart = 1;  // no display, no window module
inline constexpr int kExitFailure = 1;      // anything else that went wrong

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

// Refused before the run starts: status 2. what() is the whole report.
class Refusal : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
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

// A word or line of a file or of the command line as a report shows it: between `quote`s, at most
// its first 80 bytes (not cutting a UTF-8 character, then "... (N bytes)"), control bytes,
// backslashes and every byte that is not part of a UTF-8 character escaped (\xNN), so that a
// report stays one whole line of text even where the text holds NUL bytes, line breaks or bytes
// of another encoding.
std::string QuotedForReport(std::string_view text, char quote);

// Report of a failed file operation: "NAJ.CAS: write failed: No space left on device".
std::string FileFailureReport(int code, std::string_view file, std::string_view operation,
                              std::string_view reason);
[[noreturn]] void FileFailure(int code, std::string_view file, std::string_view operation,
                              std::string_view reason);

}  // namespace naj
