// Runs the real najcas binary in a child process that can first be changed in ways a player's
// machine changes it: another user, a file size limit. Its output comes back through pipes (so
// a limit on file sizes never cuts the report short), with its peak memory, and a trace can be
// streamed through a FIFO line by line instead of filling the disk.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace naj::testing {

// The child's exit status when its preparation failed; its stderr then says why.
inline constexpr int kPreparationFailed = 126;

struct ChildResult {
    int status = -1;  // exit status, or 128 + the signal that ended it
    std::string out;  // stdout
    std::string err;  // stderr
    // The program's peak resident set in KiB: its VmHWM, read every few milliseconds from exec
    // to exit. (wait4's figure is no use here: it also counts the test process the child was
    // forked from.)
    long peakKb = 0;
    // The largest anonymous resident set seen in those readings (RssAnon), in KiB: the heap,
    // stacks and buffers without the pages of the binary and its libraries, whose count
    // changes from run to run with what else the machine has in memory.
    long peakAnonKb = 0;
};

struct ChildOptions {
    // Runs in the child after fork, in its directory, before exec. Returns false with `why`
    // set when the child cannot be prepared.
    std::function<bool(std::string& why)> prepare;
    // A path that is made a FIFO; each line the child writes there is handed to `onLine`.
    std::string fifo;
    std::function<void(std::string_view line)> onLine;
};

// Runs NAJCAS_BINARY with `args` in `dir`.
ChildResult RunChild(const std::vector<std::string>& args, const std::string& dir,
                     const ChildOptions& options = {});

// Preparations for RunChild.
// Drops root for the user and group nobody (65534), with no supplementary groups.
bool BecomeNobody(std::string& why);
// Files may grow to `bytes` at most; SIGXFSZ is left to its default action, which would end the
// program at a write past that.
std::function<bool(std::string&)> LimitFileSize(long bytes);

}  // namespace naj::testing
