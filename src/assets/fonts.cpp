// The font loader: the characters of the fonts and their glyph rows, read item by item from the
// font data text, ended by the start-up click.
#include "assets/fonts.h"

#include <charconv>

#include "runtime/numeric.h"
#include "runtime/platform.h"

namespace naj {

namespace {

constexpr char kLineEnd = '\r';
constexpr char kLineFeed = '\n';
constexpr char kTextEnd = '\x1a';

}  // namespace

bool FontDataReader::atEnd() const {
    return pos_ >= text_.size() || text_[pos_] == kTextEnd;
}

std::string FontDataReader::ReadItem() {
    if (atEnd()) return {};
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    const size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != kLineEnd &&
           text_[pos_] != kLineFeed && text_[pos_] != kTextEnd) {
        ++pos_;
    }
    size_t end = pos_;
    while (end > start && text_[end - 1] == ' ') --end;
    // The next item starts after the comma or the line end; the end of the text stays where it
    // is, so reading on gives empty items.
    if (pos_ < text_.size()) {
        const char stop = text_[pos_];
        if (stop == ',' || stop == kLineFeed) {
            ++pos_;
        } else if (stop == kLineEnd) {
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == kLineFeed) ++pos_;
        }
    }
    return std::string(text_.substr(start, end - start));
}

double FontDataReader::ReadNumber() {
    const std::string item = ReadItem();
    double value = 0;
    const auto result = std::from_chars(item.data(), item.data() + item.size(), value);
    return result.ec == std::errc() ? value : 0;
}

void LoadFonts(Platform& p, Fonts& fonts) {
    fonts.characterOrder.clear();
    fonts.largeFont = {};
    fonts.smallFont = {};

    FontDataReader reader(FontDataText());
    // The comma between the two items of the first line is one of the characters: put it back.
    const std::string a = reader.ReadItem();
    const std::string b = reader.ReadItem();
    fonts.characterOrder = a + "," + b + '\x18' + '\x19';

    const size_t n = fonts.characterOrder.size();
    for (size_t g = 1; g <= n; ++g) {
        for (auto& row : fonts.largeFont[g]) {
            row = static_cast<int16_t>(RoundHalfEven(reader.ReadNumber()));
        }
    }
    for (size_t g = 1; g <= n; ++g) {
        for (auto& row : fonts.smallFont[g]) {
            row = static_cast<int16_t>(RoundHalfEven(reader.ReadNumber()));
        }
    }

    p.PlayNoteString("O5C64");
}

}  // namespace naj
