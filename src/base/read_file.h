// A file read whole, up to a bound: a file that says how long it is is refused by its size before
// anything is read; a device or a pipe, once it has given more than the bound. So no file can make
// the program read without end or fill its memory. A FIFO is waited for as long as its writer
// takes; a quit signal ends that wait by throwing SignalledWhileWaiting (base/quit_signals.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace naj {

struct FileRead {
    std::string text;              // the whole file, when it was read
    int error = 0;                 // the errno of a failure to open or read it
    bool tooLarge = false;         // longer than the bound: nothing is kept
    std::optional<uint64_t> size;  // the size it was refused by, where the file said it
};

FileRead ReadFileUpTo(const std::string& path, size_t limit);

}  // namespace naj
