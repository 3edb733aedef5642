/*
 * Writes one text line per tick edge: its number, the time the clock gives for it and the time it
 * really passed. The text is complete before the file is opened.
 */
#include "platform/live/tick_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/error.h"

namespace naj {

void WriteTickLog(const std::string& path, const std::vector<TickLogEdge>& edges,
                  const TickClock& clock) {
    std::string text = "# tick ideal_ns actual_ns\n";
    text.reserve(text.size() + edges.size() * 40);
    // Three 64-bit numbers take at most 20 characters each, so with separators and the final zero
    // a line needs 64 bytes.
    char line[80];
    for (const TickLogEdge& e : edges) {
        std::snprintf(line, sizeof line, "%lld %lld %lld\n", static_cast<long long>(e.tick),
                      static_cast<long long>(clock.EdgeTime(e.tick)),
                      static_cast<long long>(e.actual));
        text += line;
    }
    auto fail = [&](int error) {
        if (error == 0) error = EIO;
        FileFailure(WriteFailureCode(error), "--tick-log: " + path, "write", std::strerror(error));
    };
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) fail(errno);
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const int writeError = errno;
    errno = 0;
    const bool closed = std::fclose(f) == 0;
    // The write error comes first; a failed close alone is still a failure, since it may be what
    // flushes the text.
    if (!written) fail(writeError);
    if (!closed) fail(errno);
}

}  // namespace naj
