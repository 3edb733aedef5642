// The game's two bitmap fonts, read at start-up from the font data text held in the program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace naj {

class Platform;

constexpr int kGlyphCount = 121;

struct Fonts {
    std::string characterOrder;  // 96 characters: glyph k shows characterOrder[k-1]
    std::array<std::array<int16_t, 16>, kGlyphCount> largeFont{};
    std::array<std::array<int16_t, 8>, kGlyphCount> smallFont{};
};

// The font data text: comma-separated items in lines ended by byte 13, the whole ended by 26.
std::string_view FontDataText();

// Reads items the way the loader does: leading blanks skipped, trailing ones dropped, up to the
// next comma or line end; a double quote is an ordinary character.
class FontDataReader {
  public:
    explicit FontDataReader(std::string_view text) : text_(text) {}
    std::string ReadItem();
    double ReadNumber();
    bool atEnd() const;

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Builds characterOrder, largeFont and smallFont from the font data text, then plays the click.
void LoadFonts(Platform& p, Fonts& fonts);

}  // namespace naj
