#include "base/error.h"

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
        EXPECT_EQ(e.code(), 61);
        EXPECT_STREQ(e.what(),
                     "NAJ.CAS: write failed: No space left on device (disk full, error 61)");
    }
}

// A quoted word keeps its UTF-8 characters and writes out every other byte, so that a report of
// a file in another encoding, or of no text at all, is still a line of text.
TEST(ErrorReport, AQuotedWordWritesOutEveryByteThatIsNoUtf8Character) {
    const struct {
        const char* name;
        std::string word;
        std::string quoted;
    } cases[] = {
        {"UTF-8 kept",
         "NAJ \xc4\x8c"
         "AS \xe2\x82\xac \xf0\x9f\x99\x82",
         "'NAJ \xc4\x8c"
         "AS \xe2\x82\xac \xf0\x9f\x99\x82'"},
        {"code page 852",
         "NAJ \xac"
         "AS",
         "'NAJ \\xac"
         "AS'"},
        {"a lone continuation byte",
         "a\x80"
         "b",
         "'a\\x80"
         "b'"},
        {"a character cut short", "\xe2\x82", "'\\xe2\\x82'"},
        {"an overlong form", "\xc0\xaf", "'\\xc0\\xaf'"},
        {"a surrogate", "\xed\xa0\x80", "'\\xed\\xa0\\x80'"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "'\\xf4\\x90\\x80\\x80'"},
        {"a PNG's first bytes", "\x89PNG\r\n", "'\\x89PNG\\x0d\\x0a'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuotedForReport(c.word, '\''), c.quoted);
    }
}

}  // namespace
}  // namespace naj
