/*
 * Keeps a session's trace in a file, in memory or not at all, behind one stream. File or Memory
 * makes it, the session writes to stream(), and Finish ends it, after which stream() is null.
 */
#include "app/session_trace.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/error.h"

namespace naj {

TraceOutput::~TraceOutput() {
    // The stream is closed before its buffer is freed, because it may still write there. After
    // Finish both pointers are null and nothing happens here.
    if (memory_) std::fclose(memory_);
    std::free(memoryText_);
}

// The members' initializers have already made the pointers null, so the assignment finds nothing
// of its own to close or free.
TraceOutput::TraceOutput(TraceOutput&& other) noexcept {
    *this = std::move(other);
}

TraceOutput& TraceOutput::operator=(TraceOutput&& other) noexcept {
    if (this == &other) return *this;
    if (memory_) std::fclose(memory_);
    std::free(memoryText_);
    label_ = std::move(other.label_);
    file_ = std::move(other.file_);
    memory_ = std::exchange(other.memory_, nullptr);
    memoryText_ = std::exchange(other.memoryText_, nullptr);
    memorySize_ = std::exchange(other.memorySize_, 0);
    text_ = std::move(other.text_);
    return *this;
}

TraceOutput TraceOutput::File(const std::string& option, const std::string& path,
                              const std::vector<ReadByRun>& reads) {
    TraceOutput trace;
    // No path means no trace was asked for: stream() is null and Finish returns 0.
    if (path.empty()) return trace;
    // Checked before OutputFile is made, so a path that is one of `reads` is refused before the
    // output is started.
    if (auto why = CheckOutput(option, path, reads)) throw Refusal(*why);
    trace.label_ = option + ": " + path;
    try {
        trace.file_ = std::make_unique<OutputFile>(path, trace.label_);
    } catch (const PlatformError& e) {
        throw Refusal(e.what());
    }
    return trace;
}

TraceOutput TraceOutput::Memory() {
    TraceOutput trace;
    // The stream owns its buffer until it is closed.
    trace.memory_ = open_memstream(&trace.memoryText_, &trace.memorySize_);
    if (!trace.memory_)
        throw PlatformError(kFileFailure,
                            std::string("cannot keep the trace: ") + std::strerror(errno));
    return trace;
}

std::FILE* TraceOutput::stream() const {
    if (file_) return file_->stream();
    return memory_;
}

int TraceOutput::Finish(int writeError, const std::function<void(const std::string&)>& report) {
    if (memory_) {
        std::fclose(std::exchange(memory_, nullptr));
        // Only after the close are the buffer and its size final; the length is passed so that the
        // text need not end at a zero byte.
        text_.assign(memoryText_, memorySize_);
        std::free(std::exchange(memoryText_, nullptr));
        return 0;
    }
    if (!file_) return 0;
    // Taken out of the member, so the file object goes away on every return below and a second
    // Finish finds nothing to do.
    const std::unique_ptr<OutputFile> file = std::move(file_);
    if (writeError == 0) {
        try {
            file->Commit();
            return 0;
        } catch (const PlatformError& e) {
            report(e.what());
            return e.code();
        }
    }
    file->GiveUp();
    const int code = WriteFailureCode(writeError);
    report(FileFailureReport(code, label_, "write", std::strerror(writeError)));
    return code;
}

}  // namespace naj
