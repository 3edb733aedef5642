// A file the program writes (a trace, a WAV, a shot, the tick log, a recorded session), written so
// that neither a failure nor a name can destroy anything: into a temporary file of a unique name
// beside the target, created for this write alone, and renamed into place only once it is whole.
// Until then the old file stays as it was, and an output given up leaves nothing behind. A
// symbolic link is followed: the file it leads to is replaced, the link stays.
//
// Streams (the program's own standard output or error, a pipe such as a FIFO or a shell's process
// substitution) and sinks like /dev/null are written directly and never replaced. Any other name
// that exists and is not a regular file (a device, a socket, a folder) is no output's:
// CheckOutputTarget refuses it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace naj {

// How an output's name is written.
enum class OutputTarget {
    kFile,    // a regular file, or a name not there yet: replaced whole
    kStream,  // the standard output or error, or a pipe: written directly
    kSink,    // a device that takes anything (/dev/null, /dev/zero, /dev/full): written directly
};

// What `path` is as an output, or why it cannot be one ("Is a directory", "is a device, not a
// regular file").
std::optional<std::string> CheckOutputTarget(const std::string& path, OutputTarget* target);

class OutputFile {
  public:
    // Starts the output `path`. A failure ends the program with a report that names `label`
    // (for example "--trace: t.jsonl") and the reason; `operation` names what was done ("write").
    OutputFile(std::string path, std::string label, std::string operation = "write");
    ~OutputFile();  // an output not committed is given up
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* stream() const { return stream_; }
    // Writes all of `bytes`; a failure ends the program with its report.
    void Write(std::string_view bytes);
    // Writes `bytes` at `offset` from the start (a header filled in at the end); only for a file.
    void WriteAt(long offset, std::string_view bytes);
    bool seekable() const { return target_ == OutputTarget::kFile; }
    // The output whole: flushed (and on the disk when `sync`), then renamed into place. A
    // failure ends the program with its report and leaves the old file as it was.
    void Commit(bool sync = false);
    // The output is not wanted after all: the temporary goes, the old file stays.
    void GiveUp();
    // A write that failed; its errno (0 when none did).
    [[noreturn]] void Fail(int error);

  private:
    std::string path_;  // the file replaced: where a link leads
    std::string label_;
    std::string operation_;
    std::string temp_;  // empty when written directly
    OutputTarget target_ = OutputTarget::kFile;
    std::FILE* stream_ = nullptr;
};

// Writes `text` to `path` as OutputFile does, synced to the disk before it is renamed into place.
void WriteWholeFile(const std::string& path, std::string_view text, const std::string& label,
                    const std::string& operation = "write");

}  // namespace naj
