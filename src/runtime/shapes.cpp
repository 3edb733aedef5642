#include "runtime/shapes.h"

#include <cstdint>
#include <optional>

#include "base/error.h"

namespace naj {

namespace {

// The game never changes the scale: a move of n units covers n pixels.
constexpr int kShapeScale = 4;
// Numbers are the game's 16-bit integers.
constexpr int kMaxNumber = 32767;

class ShapeRunner {
  public:
    ShapeRunner(ScreenSurface& s, std::string_view text) : s_(s), text_(text) {}

    void Run() {
        while (true) {
            while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
            if (pos_ >= text_.size()) return;
            char c = text_[pos_++];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            switch (c) {
                case 'C': {
                    const std::optional<int> n = Number();
                    if (!n) Refuse();
                    s_.state.penColour = static_cast<uint8_t>(*n & 15);
                    break;
                }
                case 'U':
                    Move(0, -1);
                    break;
                case 'D':
                    Move(0, 1);
                    break;
                case 'L':
                    Move(-1, 0);
                    break;
                case 'R':
                    Move(1, 0);
                    break;
                case 'E':
                    Move(1, -1);
                    break;
                case 'F':
                    Move(1, 1);
                    break;
                case 'G':
                    Move(-1, 1);
                    break;
                case 'H':
                    Move(-1, -1);
                    break;
                default:
                    Refuse();
            }
        }
    }

  private:
    [[noreturn]] void Refuse() { IllegalCall("RunShapeString", text_); }

    std::optional<int> Number() {
        if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') return std::nullopt;
        int value = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            value = value * 10 + (text_[pos_] - '0');
            if (value > kMaxNumber) Refuse();
            ++pos_;
        }
        return value;
    }

    // A stroke of n units (1 when no number follows) in direction (dx, dy) from the pen.
    void Move(int dx, int dy) {
        const int n = Number().value_or(1);
        // The scale applies to each coordinate of the offset, truncated toward zero.
        const Point from = s_.state.lastPoint;
        const int64_t x = int64_t{from.x} + dx * n * kShapeScale / 4;
        const int64_t y = int64_t{from.y} + dy * n * kShapeScale / 4;
        // Coordinates are game integers: a pen driven past their range is refused, not wrapped.
        if (x < -32768 || x > 32767 || y < -32768 || y > 32767) Refuse();
        const Point to{static_cast<int>(x), static_cast<int>(y)};
        PlotLine(s_, from, to, s_.state.penColour);
        s_.state.lastPoint = to;
    }

    ScreenSurface& s_;
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

void RunShapeString(ScreenSurface& s, std::string_view text) {
    ShapeRunner(s, text).Run();
}

}  // namespace naj
