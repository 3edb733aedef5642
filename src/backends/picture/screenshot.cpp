/*
 * Picks a free name from the local time, writes the picture there and prints where it went; a
 * PlatformError is reported and turned into an empty result.
 */
#include "backends/picture/screenshot.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "backends/picture/png_writer.h"
#include "base/error.h"
#include "base/standard_streams.h"

namespace naj {

namespace {

std::string ScreenshotName() {
    const time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "najcas-%Y%m%d-%H%M%S", &local);
    std::string name = std::string(stamp) + ".png";
    // The plain name counts as the first, so the second picture within one second ends in -2.
    for (int n = 2; access(name.c_str(), F_OK) == 0; ++n) {
        name = std::string(stamp) + "-" + std::to_string(n) + ".png";
    }
    return name;
}

}  // namespace

std::optional<std::string> SaveScreenshot(const ScreenSurface& shown) {
    const std::string name = ScreenshotName();
    try {
        WritePng(name, shown);
    } catch (const PlatformError& e) {
        ReportLine(std::string("screenshot: ") + e.what());
        return std::nullopt;
    }
    std::error_code ec;
    // With an error code this does not throw for a path it cannot resolve; the relative name is
    // printed instead.
    const std::filesystem::path where = std::filesystem::absolute(name, ec);
    std::printf("najcas: screenshot %s\n", ec ? name.c_str() : where.c_str());
    std::fflush(stdout);
    return name;
}

}  // namespace naj
