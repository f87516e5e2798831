#pragma once

#include <cstdint>
#include <vector>

#include "platform/text_mode/painter.h"
#include "platform/text_mode/placement.h"

namespace platform::text_mode {

// Nearest neighbour, sampled at each drawn pixel's centre: the picture pixel that drawn pixel
// `offset` shows, along an axis where `source` picture pixels are shown over `shown` pixels.
constexpr int sourcePixel(int offset, int source, int shown) {
    return static_cast<int>((2 * static_cast<std::int64_t>(offset) + 1) * source / (2 * static_cast<std::int64_t>(shown)));
}

// The drawn pixels [first, second) along such an axis that show picture pixels [from, to).
struct Span {
    int first = 0, second = 0;
    friend bool operator==(const Span&, const Span&) = default;
};
Span shownSpan(int from, int to, int source, int shown);

// The drawable's rectangle that shows `part` of the picture when the picture is at `place`.
Rect shownRect(Rect part, Rect place);

// Writes the drawable's pixels of `area` (inside `place`) from the picture at `place`;
// `out` is the drawable's pixel at (0, 0), `stride` pixels to a row.
void scalePicture(const std::vector<Pixel>& picture, Rect place, Rect area, Pixel* out, int stride);

}  // namespace platform::text_mode
