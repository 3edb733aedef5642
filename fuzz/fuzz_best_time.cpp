// The best time read from any record file, then shown and judged against a clock at 0:00.0, as
// the first title screen does. A regular file never ends the program. Only the first four bytes
// may change: a file shorter than that becomes the zero record, a best time below 0:00.0 is beaten
// and replaced by zeros, and everything past the record stays as it was.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "backends/headless/headless_backend.h"
#include "base/error.h"
#include "game/game.h"

namespace {

// One scratch file per process, in $TMPDIR or /tmp.
std::string& ScratchPath() {
    static std::string path;
    return path;
}

void RemoveScratch() {
    if (!ScratchPath().empty()) ::unlink(ScratchPath().c_str());
}

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz_best_time: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

void WriteAll(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) Fail("cannot open the scratch file", std::strerror(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("cannot write the scratch file", std::strerror(errno));
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

std::string ReadAll(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open the scratch file", std::strerror(errno));
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("cannot read the scratch file", std::strerror(errno));
        if (n == 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

int16_t Int16At(std::string_view bytes, size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>(
        static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The file as the two routines must leave it.
std::string ExpectedFile(std::string_view before) {
    const std::string zeros(4, '\0');
    if (before.size() < 4) return zeros;  // counted as empty: record 1 written over its bytes
    const int16_t minutes = Int16At(before, 0);
    const int16_t tenths = Int16At(before, 2);
    const bool beaten = minutes < 0 || (minutes == 0 && tenths < 0);
    std::string after(before);
    if (beaten) after.replace(0, 4, zeros);
    return after;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/najcas-fuzz-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) Fail("cannot make a scratch file", std::strerror(errno));
    ::close(fd);
    ScratchPath() = pattern;
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view before(reinterpret_cast<const char*>(data), size);
    const std::string& path = ScratchPath();
    WriteAll(path, before);
    try {
        naj::HeadlessBackend backend;
        const auto platform = std::make_unique<naj::Platform>(backend, path);
        const auto game = std::make_unique<naj::Game>(*platform);
        naj::LoadFonts(*platform, game->fonts);
        platform->SetGraphicsMode();
        naj::LoadBestTime(*game);
        naj::ShowAndSaveBestTime(*game);
    } catch (const naj::PlatformError& e) {
        Fail("the program ended on an error", e.what());
    } catch (const naj::ProgramEnd&) {
        Fail("the program ended");
    } catch (const std::exception& e) {
        Fail("an exception", e.what());
    }
    const std::string after = ReadAll(path);
    if (after != ExpectedFile(before)) {
        std::string detail =
            std::to_string(size) + " bytes became " + std::to_string(after.size()) + " bytes:";
        for (size_t i = 0; i < after.size() && i < 16; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(after[i]));
            detail += hex;
        }
        Fail("the file is not as the record rules leave it", detail);
    }
    return 0;
}
