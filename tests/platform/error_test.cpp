/*
 * Checks that the two helpers throw a PlatformError whose code and full message match the failure
 * they were given.
 */
#include "platform/error.h"

#include <gtest/gtest.h>

namespace naj {
namespace {

TEST(ErrorReport, IllegalCallNamesTheOperationAndItsArguments) {
    try {
        IllegalCall("PutSprite", "600, 470, 49x49 image");
        FAIL();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), kIllegalCall);
        EXPECT_STREQ(e.what(),
                     "illegal function call (error 5) in PutSprite(600, 470, 49x49 image)");
    }
}

TEST(ErrorReport, FileFailureNamesFileOperationAndReason) {
    try {
        FileFailure(kDiskFull, "NAJ.CAS", "write", "No space left on device");
        FAIL();
    } catch (const PlatformError& e) {
        // The number is written out, so a change to the value behind kDiskFull fails here as well
        // as in the message.
        EXPECT_EQ(e.code(), 61);
        EXPECT_STREQ(e.what(),
                     "NAJ.CAS: write failed: No space left on device (disk full, error 61)");
    }
}

}  // namespace
}  // namespace naj
