// DrawText: the game's own fonts at their sizes, Slovenian letters as code-page-852 bytes or as
// their 7-bit characters.
#pragma once

#include <cstdint>
#include <string_view>

namespace naj {

class Platform;
struct Fonts;

// The size settings of the last sizeCode, kept between calls.
struct TextSettings {
    int sizeCode = -1;  // none yet
    int charAdvance = 0;
    int boxRows = 0;
    int glyphRows = 0;
    int rowRepeat = 0;
};

// Draws `text` at (x, y) and advances x past it by charAdvance per character.
void DrawText(Platform& p, const Fonts& fonts, TextSettings& settings, std::string_view text,
              int16_t& x, int y, int colourCode, int sizeCode);

}  // namespace naj
