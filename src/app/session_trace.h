// The trace of a session, as every entry point keeps it: a file of the player's (started before
// the run with the checks every output has, written through a temporary and made whole at the
// end), or text in memory that a page takes at the end.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/outputs.h"
#include "base/output_file.h"

namespace naj {

class TraceOutput {
  public:
    // No trace.
    TraceOutput() = default;
    ~TraceOutput();
    TraceOutput(TraceOutput&& other) noexcept;
    TraceOutput& operator=(TraceOutput&& other) noexcept;

    // The trace as the file `path`, which messages call `option` ("--trace"); it may not be one
    // of `reads`, the files the session reads. One that cannot be started is refused (Refusal)
    // with the reason, before the run, as a bad option is.
    static TraceOutput File(const std::string& option, const std::string& path,
                            const std::vector<ReadByRun>& reads = {});
    // The trace kept in memory, for text() at the end.
    static TraceOutput Memory();

    // Where the session writes its lines (null: no trace).
    std::FILE* stream() const;
    // The session has ended; `writeError` is its trace's (SessionResult::traceError). A file is
    // made whole, unless a write failed: then it is given up and the old file stays as it was.
    // Returns 0, or the status of the failure, whose report has gone to `report`.
    int Finish(int writeError, const std::function<void(const std::string&)>& report);
    // The text of a trace kept in memory, once finished.
    const std::string& text() const { return text_; }

  private:
    std::string label_;
    std::unique_ptr<OutputFile> file_;
    std::FILE* memory_ = nullptr;
    char* memoryText_ = nullptr;
    size_t memorySize_ = 0;
    std::string text_;
};

}  // namespace naj
