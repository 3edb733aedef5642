// Demo files from anywhere: a malformed one is refused with a DemoError naming the line; one that
// parses must come back unchanged through FormatDemo and ParseDemo, comments and all, its keys and
// its clock's late and wait lines, since a session kept as a demo has to replay exactly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "replay/demo_text.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_demo: %s\n%s\n", what, detail.c_str());
    std::abort();
}

bool SameDemo(const naj::Demo& a, const naj::Demo& b) {
    if (a.startNanosSinceMidnight != b.startNanosSinceMidnight || a.record != b.record ||
        a.endTick != b.endTick || a.breakTick != b.breakTick || a.keys.size() != b.keys.size() ||
        a.clock != b.clock) {
        return false;
    }
    // The line a key stood on is where it was read, not part of what it does.
    for (size_t i = 0; i < a.keys.size(); ++i) {
        if (a.keys[i].tick != b.keys[i].tick || a.keys[i].code != b.keys[i].code) return false;
    }
    return true;
}

// Comments for FormatDemo from the input's own lines, any bytes, at the ticks of its keys.
std::vector<std::pair<int64_t, std::string>> Comments(std::string_view text,
                                                      const naj::Demo& demo) {
    std::vector<std::pair<int64_t, std::string>> comments;
    size_t p = 0;
    for (size_t k = 0; k < 4 && p < text.size(); ++k) {
        size_t eol = text.find('\n', p);
        if (eol == std::string_view::npos) eol = text.size();
        // Before, at and between the keys' ticks; key ticks are never negative.
        const auto back = static_cast<int64_t>(k);
        const int64_t tick = demo.keys.empty() ? back : demo.keys[k % demo.keys.size()].tick - back;
        comments.emplace_back(tick, std::string(text.substr(p, eol - p)));
        p = eol + 1;
    }
    return comments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    naj::Demo demo;
    try {
        demo = naj::ParseDemo(text, "fuzz.demo");
    } catch (const naj::DemoError& e) {
        // A refusal names the file and the line.
        if (std::string_view(e.what()).substr(0, 10) != "fuzz.demo:") Fail("bad report", e.what());
        return 0;
    }

    const auto comments = Comments(text, demo);
    std::string formatted;
    try {
        formatted = naj::FormatDemo(demo, comments);
    } catch (const std::exception& e) {
        Fail("a parsed demo cannot be written", e.what());
    }
    naj::Demo again;
    try {
        again = naj::ParseDemo(formatted, "formatted.demo");
    } catch (const naj::DemoError& e) {
        Fail("a written demo does not parse", std::string(e.what()) + "\n" + formatted);
    }
    if (!SameDemo(demo, again)) Fail("the demo changed on the way through", formatted);
    // Written without comments, the demo reads the same as well.
    if (naj::FormatDemo(again) != naj::FormatDemo(demo)) Fail("unstable text", formatted);
    return 0;
}
