// A file the program writes (a trace, a WAV, a shot, the tick log, a session kept as a demo),
// written so that neither a failure nor a name can destroy anything: into a temporary file of a
// unique name beside the target, created for this write alone, and renamed into place only once it
// is whole. Until then the old file stays as it was, and an output given up leaves nothing behind.
// A symbolic link is followed: the file it leads to is replaced, or made where it leads nowhere yet
// (in a folder that is there), and the link stays. The file made keeps the old one's mode and,
// where the process may give them, its owner and group.
//
// A temporary's name says whose it is: .NAME.najcas-PID-XXXXXX, held locked while it is written.
// The first output written in a folder removes the temporaries there of runs that were killed
// before they could (their process is gone and their lock free): only names of that form, only
// regular files of the user (any, for root).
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

// Where `path` leads once the symbolic links its last name makes are followed, each from its own
// folder: the name itself when it is no link, and a name that is not there yet when the last link
// leads nowhere. A link to something that is not a regular file (/dev/stdout to a pipe) is left
// as it is.
std::string FollowLinks(const std::string& path);

// STDOUT_FILENO or STDERR_FILENO when `path` is the program's standard output or error (by
// whatever name: /dev/stdout, /proc/self/fd/1, the file it was redirected to); nullopt otherwise.
std::optional<int> StandardStreamOf(const std::string& path);

// `path` is a device that takes anything and keeps nothing (/dev/null).
bool IsSink(const std::string& path);

class OutputFile {
  public:
    // Starts the output `path`. A failure ends the program with a report that names `label` (the
    // program's name for the output: the option that asked for it and the file) and the reason;
    // `operation` names what was done ("write").
    OutputFile(std::string path, std::string label, std::string operation = "write");
    ~OutputFile();  // an output not committed is given up
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* stream() const { return stream_; }
    // Writes all of `bytes`; a failure ends the program with its report. An output given up
    // (after a failure, reported once) takes no more: its writes do nothing.
    void Write(std::string_view bytes);
    // Writes `bytes` at `offset` from the start (a header filled in at the end); only for a file.
    void WriteAt(long offset, std::string_view bytes);
    // Given up (or committed): nothing more is written.
    bool closed() const { return stream_ == nullptr; }
    bool seekable() const { return target_ == OutputTarget::kFile; }
    // The output whole: flushed (and on the disk when `sync`), then renamed into place. A
    // failure ends the program with its report and leaves the old file as it was. Nothing, for an
    // output given up.
    void Commit(bool sync = false);
    // The output is not wanted after all: the temporary goes, the old file stays.
    void GiveUp();
    // A write that failed; its errno (0 when none did).
    [[noreturn]] void Fail(int error);

  private:
    void StartStandard(int fd);
    void StartStream();
    void StartFile();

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
