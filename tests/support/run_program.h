// Runs the real najcas binary on a demo, headless, in a scratch directory, and reads back what
// it wrote: the trace, the shots, the record file and the WAV.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/picture/png_writer.h"
#include "support/files.h"

namespace naj::testing {

struct TraceLine {
    std::map<std::string, std::string> fields;  // JSON values as text; strings unescaped
    bool has(const std::string& k) const { return fields.count(k) > 0; }
    const std::string& at(const std::string& k) const { return fields.at(k); }
    int64_t num(const std::string& k) const { return std::stoll(fields.at(k)); }
};

struct RunResult {
    std::shared_ptr<ScratchDir> scratch;  // removed when the last copy goes
    int status = -1;
    std::string out;  // stdout
    std::string err;  // stderr
    std::string dir;  // the scratch directory
    std::vector<TraceLine> trace;

    // The frame lines, and the event lines named `event`.
    std::vector<TraceLine> frames() const;
    std::vector<TraceLine> events(const std::string& event) const;
    PngImage Shot(int64_t tick) const;
    std::optional<std::string> Record() const;  // NAJ.CAS bytes, nullopt when missing
};

// Writes `demo` into a fresh directory and runs
//   najcas --play demo --headless --trace trace.jsonl --shots DIR <args>
// with the record file DIR/NAJ.CAS unless `args` names one. `record` (when given) is written to
// DIR/NAJ.CAS first and --record-file is passed.
RunResult RunDemo(const std::string& demo, const std::vector<std::string>& args = {},
                  const std::optional<std::string>& record = std::nullopt);
// Runs the binary with exactly these arguments in `dir`.
RunResult RunBinary(const std::vector<std::string>& args, const std::string& dir);

std::vector<TraceLine> ReadTrace(const std::string& path);

}  // namespace naj::testing
