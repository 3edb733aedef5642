#include "replay/tick_log.h"

#include <cstdio>

#include "base/output_file.h"

namespace naj {

void WriteTickLog(const std::string& path, const std::vector<TickLogEdge>& edges,
                  const TickClock& clock, const std::string& label) {
    std::string text = "# tick ideal_ns actual_ns\n";
    // Room for every line at once: an edge's line is about 40 bytes (a guess; it grows past it).
    text.reserve(text.size() + edges.size() * 40);
    char line[80];
    for (const TickLogEdge& e : edges) {
        std::snprintf(line, sizeof line, "%lld %lld %lld\n", static_cast<long long>(e.tick),
                      static_cast<long long>(clock.EdgeTime(e.tick)),
                      static_cast<long long>(e.actual));
        text += line;
    }
    WriteWholeFile(path, text, label);
}

}  // namespace naj
