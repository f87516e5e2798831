#include "platform/text_mode/scaling.h"

#include <algorithm>

namespace platform::text_mode {

namespace {

// The first drawn pixel that shows picture pixel `from` or a later one.
int firstShowing(int from, int source, int shown) {
    // (2d + 1) * source >= 2 * from * shown, the smallest such d.
    const std::int64_t numerator = 2 * static_cast<std::int64_t>(from) * shown - source;
    if (numerator <= 0) return 0;
    const std::int64_t d = (numerator + 2 * source - 1) / (2 * source);
    return static_cast<int>(std::min<std::int64_t>(d, shown));
}

}  // namespace

Span shownSpan(int from, int to, int source, int shown) {
    if (shown <= 0 || source <= 0 || to <= from) return {};
    return {firstShowing(from, source, shown), firstShowing(to, source, shown)};
}

Rect shownRect(Rect part, Rect place) {
    const Span x = shownSpan(part.x, part.x + part.width, pictureWidth, place.width);
    const Span y = shownSpan(part.y, part.y + part.height, pictureHeight, place.height);
    return {place.x + x.first, place.y + y.first, x.second - x.first, y.second - y.first};
}

void scalePicture(const std::vector<Pixel>& picture, Rect place, Rect area, Pixel* out, int stride) {
    if (area.empty() || place.empty()) return;
    std::vector<int> columns(static_cast<std::size_t>(area.width));
    for (int i = 0; i < area.width; ++i) {
        columns[static_cast<std::size_t>(i)] = sourcePixel(area.x - place.x + i, pictureWidth, place.width);
    }
    for (int y = area.y; y < area.y + area.height; ++y) {
        const Pixel* from = picture.data() + sourcePixel(y - place.y, pictureHeight, place.height) * pictureWidth;
        Pixel* to = out + static_cast<std::ptrdiff_t>(y) * stride + area.x;
        for (int i = 0; i < area.width; ++i) to[i] = from[columns[static_cast<std::size_t>(i)]];
    }
}

}  // namespace platform::text_mode
