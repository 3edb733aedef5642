/*
 * Writes a screen surface out as a PNG and reads it back, checking that colour numbers survive as
 * palette indices and that palette entries come back as RGB. The other tests force failures and
 * check that they arrive as PlatformError, with a full disk told apart by its own code.
 */
#include "backends/picture/png_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/error.h"
#include "support/files.h"

namespace naj {
namespace {

TEST(PngWriter, RoundTripKeepsColourNumbersAndThePaletteAsRgb) {
    auto s = std::make_unique<ScreenSurface>();
    SetGraphicsMode(*s);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            // Stripes three pixels wide, shifted by 7 colours a row: x=3, y=1 gives 1+7=8.
            // Neighbouring rows differ, so a misplaced row shows up.
            s->pixels[static_cast<size_t>(y * kScreenWidth + x)] =
                static_cast<uint8_t>((x / 3 + y * 7) % 16);
        }
    }
    SetPaletteEntry(*s, 2, 36);  // red at two-thirds plus red at one-third: FF 00 00
    const testing::ScratchDir scratch("najcas-png");
    const std::string path = scratch.path() + "/shot.png";
    WritePng(path, *s);
    const PngImage image = ReadPng(path);

    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    ASSERT_EQ(image.palette.size(), 16u);
    EXPECT_EQ(image.palette[0], (Rgb{0x00, 0x00, 0x00}));
    EXPECT_EQ(image.palette[2], (Rgb{0xFF, 0x00, 0x00}));
    EXPECT_EQ(image.palette[6], (Rgb{0xAA, 0x55, 0x00}));
    EXPECT_EQ(image.palette[9], (Rgb{0x55, 0x55, 0xFF}));
    EXPECT_EQ(image.palette[15], (Rgb{0xFF, 0xFF, 0xFF}));
    // Must stop the test on a mismatch: std::equal takes its length from the indices alone and
    // would read past the end of a shorter pixel array.
    ASSERT_EQ(image.indices.size(), s->pixels.size());
    EXPECT_TRUE(std::equal(image.indices.begin(), image.indices.end(), s->pixels.begin()));
}

TEST(PngWriter, FailuresEndWithAFileReport) {
    auto s = std::make_unique<ScreenSurface>();
    const testing::ScratchDir scratch("najcas-png");
    const std::string missingDir = scratch.path() + "/no_such_dir/shot.png";
    try {
        WritePng(missingDir, *s);
        ADD_FAILURE() << "written into a missing directory";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), kFileFailure);
        EXPECT_NE(std::string(e.what()).find(missingDir), std::string::npos) << e.what();
    }

    const std::string notPng = scratch.path() + "/not.png";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // ReadPng opens it.
    std::ofstream(notPng) << "this is not a picture";
    EXPECT_THROW(ReadPng(notPng), PlatformError);
    std::filesystem::remove(notPng);
    EXPECT_THROW(ReadPng(notPng), PlatformError);
}

TEST(PngWriter, AFullDiskIsError61) {
    // On Linux this device opens normally but fails writes with ENOSPC, so the error comes after a
    // successful open.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    auto s = std::make_unique<ScreenSurface>();
    try {
        WritePng("/dev/full", *s);
        ADD_FAILURE() << "written";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), kDiskFull);
        EXPECT_EQ(std::string(e.what()),
                  "/dev/full: write screenshot failed: No space left on device (disk full, error "
                  "61)");
    }
}

}  // namespace
}  // namespace naj
