#include "backends/picture/sharp_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace naj {

namespace {

// The nearest whole number, halves up.
int RoundHalfUp(double v) {
    const double down = std::floor(v);
    return static_cast<int>(v - down >= 0.5 ? down + 1 : down);
}

// `p` with `w` (of 256) of `q`, each of the four bytes on its own.
uint32_t Blend(uint32_t p, uint32_t q, uint32_t w) {
    if (p == q) return p;
    const uint32_t v = 256 - w;
    return ((((p & 0xFF00FFu) * v + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu) |
           ((((p >> 8) & 0xFF00FFu) * v + ((q >> 8) & 0xFF00FFu) * w) & 0xFF00FF00u);
}

// Columns a part may grow by to take in the next row.
constexpr int kWider = 8;

}  // namespace

SharpAxis MakeSharpAxis(int size, int factor, int out) {
    SharpAxis a;
    a.at.resize(out);
    a.weight.resize(out);
    a.first.assign(size, out);
    a.last.assign(size, -1);
    const int enlarged = size * factor;
    for (int i = 0; i < out; i++) {
        // The enlarged pixel this screen pixel's centre falls in, and how far on to the next.
        const double u = ((i + 0.5) * enlarged) / out - 0.5;
        int k = static_cast<int>(std::floor(u));
        double t = u - k;
        if (k < 0) k = 0, t = 0;
        if (k >= enlarged - 1) k = enlarged - 1, t = 0;
        int s = k / factor;
        int w = (k + 1) / factor == s ? 0 : RoundHalfUp(t * 256);
        if (w == 256) s++, w = 0;
        a.at[i] = static_cast<uint16_t>(s);
        a.weight[i] = static_cast<uint16_t>(w);
        for (int p = s; p <= s + (w ? 1 : 0); p++) {
            a.first[p] = std::min(a.first[p], i);
            a.last[p] = std::max(a.last[p], i);
        }
    }
    // A picture pixel no screen pixel takes (the picture made smaller) reaches those of the next
    // one it is drawn with.
    for (int p = size - 2; p >= 0; p--) a.first[p] = std::min(a.first[p], a.first[p + 1]);
    for (int p = 1; p < size; p++) a.last[p] = std::max(a.last[p], a.last[p - 1]);
    return a;
}

std::vector<PictureChange> ChangedParts(RowChange* rows) {
    std::vector<PictureChange> parts;
    for (int y = 0; y < kScreenHeight; y++) {
        if (rows[y].from >= rows[y].to) continue;
        int from = rows[y].from, to = rows[y].to, last = y;
        rows[y] = {};
        while (last + 1 < kScreenHeight && rows[last + 1].from < rows[last + 1].to) {
            const int a = rows[last + 1].from, b = rows[last + 1].to;
            const int left = std::min(from, a), right = std::max(to, b);
            if (right - left > std::max(to - from, b - a) + kWider) break;
            last++;
            from = left;
            to = right;
            rows[last] = {};
        }
        parts.push_back({from, y, to - from, last + 1 - y});
        y = last;
    }
    return parts;
}

void JoinNearParts(std::vector<PictureChange>& parts, int spare) {
    const auto area = [](const PictureChange& r) { return int64_t{r.width} * r.height; };
    // The parts come from the top down, and a part is near those just before it if at all:
    // each is joined to the nearest of the last few kept that it is near to.
    constexpr size_t kLookBack = 4;
    std::vector<PictureChange> kept;
    for (const PictureChange& b : parts) {
        bool joined = false;
        for (size_t k = kept.size(); k > 0 && k + kLookBack > kept.size() && !joined; k--) {
            PictureChange& a = kept[k - 1];
            const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
            const PictureChange both{x, y, std::max(a.x + a.width, b.x + b.width) - x,
                                     std::max(a.y + a.height, b.y + b.height) - y};
            if (area(both) > area(a) + area(b) + spare) continue;
            a = both;
            joined = true;
        }
        if (!joined) kept.push_back(b);
    }
    parts = std::move(kept);
}

SharpPicture::SharpPicture(int factor, int width, int height)
    : width_(width),
      height_(height),
      columns_(MakeSharpAxis(kScreenWidth, factor, width)),
      rows_(MakeSharpAxis(kScreenHeight, factor, height)),
      across_(static_cast<size_t>(kScreenHeight) * width),
      screen_(static_cast<size_t>(width) * height) {}

PictureChange SharpPicture::Update(const uint32_t* picture, PictureChange part) {
    if (!made_) part = {0, 0, kScreenWidth, kScreenHeight};
    made_ = true;
    if (part.width <= 0 || part.height <= 0) return {};
    const int x1 = part.x + part.width, y1 = part.y + part.height;
    const int left = columns_.first[part.x], right = columns_.last[x1 - 1] + 1;
    const int top = rows_.first[part.y], bottom = rows_.last[y1 - 1] + 1;
    // The picture rows that changed, made as wide as the screen where they changed; the others
    // are as they were made before.
    for (int r = part.y; r < y1; r++) {
        const uint32_t* from = picture + r * kScreenWidth;
        uint32_t* o = across_.data() + static_cast<size_t>(r) * width_;
        for (int i = left; i < right; i++) {
            const uint32_t p = from[columns_.at[i]], w = columns_.weight[i];
            o[i] = w == 0 ? p : Blend(p, from[columns_.at[i] + 1], w);
        }
    }
    // The screen rows they reach, most of them a copy of one.
    for (int j = top; j < bottom; j++) {
        const uint32_t* upper = across_.data() + static_cast<size_t>(rows_.at[j]) * width_;
        uint32_t* o = screen_.data() + static_cast<size_t>(j) * width_;
        const uint32_t w = rows_.weight[j];
        if (w == 0) {
            std::memcpy(o + left, upper + left, sizeof(uint32_t) * (right - left));
            continue;
        }
        const uint32_t* lower = upper + width_;
        for (int i = left; i < right; i++) o[i] = Blend(upper[i], lower[i], w);
    }
    return {left, top, right - left, bottom - top};
}

}  // namespace naj
