// The font data reader on any text: two readers walk it in step, one taking items as text and
// one as numbers. Each read moves on, so the end comes within one read per byte; items carry no
// separators and no blanks at their ends; an item of plain digits reads as that number.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "assets/fonts.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& item) {
    std::fprintf(stderr, "fuzz_font_reader: %s (item \"%s\")\n", what, item.c_str());
    std::abort();
}

bool PlainDigits(const std::string& item) {
    if (item.empty() || item.size() > 9) return false;
    for (const char c : item) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    naj::FontDataReader items(text);
    naj::FontDataReader numbers(text);
    size_t reads = 0;
    while (!items.atEnd()) {
        if (numbers.atEnd()) Fail("the number reader ended first", "");
        if (++reads > size + 1) Fail("reading does not come to the end", "");
        const std::string item = items.ReadItem();
        const double number = numbers.ReadNumber();
        if (item.find_first_of(std::string_view(",\r\n\x1a", 4)) != std::string::npos) {
            Fail("an item holds a separator", item);
        }
        if (!item.empty() && (item.front() == ' ' || item.front() == '\t' || item.back() == ' ')) {
            Fail("an item keeps a blank at its end", item);
        }
        if (PlainDigits(item) && number != static_cast<double>(std::stol(item))) {
            Fail("digits read as another number", item);
        }
    }
    if (!numbers.atEnd()) Fail("the item reader ended first", "");
    // At the end reading gives empty items and stays at the end.
    if (!items.ReadItem().empty() || !items.atEnd()) Fail("reading past the end", "");
    if (numbers.ReadNumber() != 0 || !numbers.atEnd()) Fail("a number past the end", "");
    return 0;
}
