// Demos from anywhere, replayed: every demo that parses is played headless through RunGame, as
// the command line plays it, with its ticks held to the first kLastTick ticks so that each input
// is quick. The platform takes the demo's keys, its late and wait lines, its break and its end in
// whatever order and number they come. The run must end, without an error, and pass no edge
// after its end but those a late line names; the record file (kept in memory here) must hold a
// whole record once the game has opened it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "backends/headless/headless_backend.h"
#include "base/error.h"
#include "game/run_game.h"
#include "replay/demo_text.h"

namespace {

constexpr int64_t kLastTick = 2000;

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz_replay: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

// The record file's bytes in memory, as the demo's record line gives them.
class MemoryStore : public naj::RecordStore {
  public:
    explicit MemoryStore(std::optional<std::string> bytes) : bytes_(std::move(bytes)) {}
    void Open(const std::string&) override {
        if (!bytes_) bytes_.emplace();
        open_ = true;
        ++opens_;
    }
    bool isOpen() const override { return open_; }
    int64_t Size() override { return static_cast<int64_t>(bytes_->size()); }
    size_t Read(int64_t offset, unsigned char* out, size_t n) override {
        const auto at = static_cast<size_t>(offset);
        const size_t got = at >= bytes_->size() ? 0 : std::min(n, bytes_->size() - at);
        std::copy_n(bytes_->data() + at, got, out);
        return got;
    }
    size_t Write(int64_t offset, const unsigned char* data, size_t n) override {
        const auto at = static_cast<size_t>(offset);
        if (bytes_->size() < at + n) bytes_->resize(at + n, '\0');
        std::copy_n(data, n, bytes_->begin() + static_cast<std::ptrdiff_t>(at));
        return n;
    }
    void Truncate(int64_t size) override { bytes_->resize(static_cast<size_t>(size)); }
    void Sync() override {}
    void Close() override { open_ = false; }
    std::optional<std::string> Contents(const std::string&) override { return bytes_; }
    const std::optional<std::string>& bytes() const { return bytes_; }
    int opens() const { return opens_; }

  private:
    std::optional<std::string> bytes_;
    bool open_ = false;
    int opens_ = 0;
};

// Every tick held to kLastTick, which keeps their order; the run ends there at the latest.
void HoldTicks(naj::Demo& demo) {
    for (naj::DemoKey& key : demo.keys) key.tick = std::min(key.tick, kLastTick);
    for (naj::DemoClock& moment : demo.clock) moment.tick = std::min(moment.tick, kLastTick);
    if (demo.breakTick) demo.breakTick = std::min(*demo.breakTick, kLastTick);
    demo.endTick = std::min(demo.endTick.value_or(kLastTick), kLastTick);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    naj::Demo demo;
    try {
        demo = naj::ParseDemo(text, "fuzz.demo");
    } catch (const naj::DemoError&) {
        return 0;  // the parser's own target checks its refusals
    }
    HoldTicks(demo);
    int64_t lastLate = 0;
    for (const naj::DemoClock& moment : demo.clock) {
        if (moment.kind == naj::DemoClock::Kind::Late) lastLate = std::max(lastLate, moment.tick);
    }

    MemoryStore store(demo.record);
    naj::HeadlessBackend backend(demo.startNanosSinceMidnight);
    naj::RunSetup setup;
    setup.input = &demo;
    setup.store = &store;
    std::string report;
    setup.report = [&report](const std::string& r) { report = r; };
    naj::RunOutcome outcome;
    try {
        outcome = naj::RunGame(backend, setup);
    } catch (const std::exception& e) {
        Fail("an exception left the run", e.what());
    }
    if (outcome.status != 0) Fail("the run ended on an error", report);
    if (!backend.finished()) Fail("the back end was not finished");
    if (outcome.ticks > std::max(*demo.endTick, lastLate)) {
        Fail("the run went on past its end",
             std::to_string(outcome.ticks) + " ticks, the end at " + std::to_string(*demo.endTick) +
                 ", the last late edge at " + std::to_string(lastLate));
    }
    // Once the game has read the file, a short one has been given the zero record.
    if (store.opens() > 0 && store.bytes()->size() < 4) {
        Fail("the record file was left without a whole record",
             std::to_string(store.bytes()->size()) + " bytes");
    }
    return 0;
}
