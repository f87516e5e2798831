#include "media/text_mode/scaling.h"

#include <algorithm>

namespace media::text_mode {

Scaler::Axis Scaler::makeAxis(int picture, int shown, int cell, bool dropNinth, Scaling scaling) {
    Axis axis;
    // The picture's pixels along the axis that are scaled: every one, or all but each cell's
    // ninth column.
    std::vector<int> kept;
    for (int p = 0; p < picture; ++p) {
        if (!dropNinth || p % cell != cell - 1) kept.push_back(p);
    }
    const auto source = static_cast<std::int64_t>(kept.size());
    axis.first.reserve(static_cast<std::size_t>(shown) + 1);
    for (std::int64_t d = 0; d < shown; ++d) {
        axis.first.push_back(static_cast<int>(axis.source.size()));
        if (scaling == Scaling::WholeMultiples) {
            // The kept pixel under the drawn pixel's centre.
            axis.source.push_back(kept[static_cast<std::size_t>((2 * d + 1) * source / (2 * shown))]);
            axis.weight.push_back(weightOne);
            continue;
        }
        // Drawn pixel d covers kept pixels [d * source, (d + 1) * source) in units of 1/shown.
        const std::int64_t from = d * source, to = (d + 1) * source;
        int given = 0;
        std::size_t heaviest = axis.weight.size();
        for (std::int64_t k = from / shown; k * shown < to; ++k) {
            const std::int64_t overlap = std::min(to, (k + 1) * shown) - std::max(from, k * shown);
            const int w = static_cast<int>((overlap * weightOne + source / 2) / source);
            if (w == 0) continue;
            if (heaviest == axis.weight.size() || w > axis.weight[heaviest]) heaviest = axis.weight.size();
            axis.source.push_back(kept[static_cast<std::size_t>(k)]);
            axis.weight.push_back(static_cast<std::uint16_t>(w));
            given += w;
        }
        // Rounding's remainder to the heaviest, so that a flat colour stays exactly itself.
        axis.weight[heaviest] = static_cast<std::uint16_t>(axis.weight[heaviest] + weightOne - given);
    }
    axis.first.push_back(static_cast<int>(axis.source.size()));
    return axis;
}

Scaler::Scaler(Rect place, Scaling scaling) : place_(place) {
    if (place.empty()) return;
    // Nearest neighbour only at a whole multiple; anywhere else it would drop glyph columns.
    const int multiple = place.width / shownWidth;
    if (multiple == 0 || place.width != multiple * shownWidth || place.height != multiple * shownHeight) {
        scaling = Scaling::Smooth;
    }
    const bool narrow = place.width < shownWidth && scaling == Scaling::Smooth;
    columns_ = makeAxis(pictureWidth, place.width, cellWidth, narrow, scaling);
    rows_ = makeAxis(pictureHeight, place.height, cellHeight, false, scaling);
}

std::pair<int, int> Scaler::span(const Axis& axis, int from, int to) {
    // Taps only move forward along an axis: the first drawn pixel that reaches `from`, and
    // the first after it that starts at `to` or beyond.
    const int shown = static_cast<int>(axis.first.size()) - 1;
    int first = 0;
    while (first < shown && axis.highest(first) < from) ++first;
    int last = first;
    while (last < shown && axis.lowest(last) < to) ++last;
    return {first, last};
}

Rect Scaler::shownRect(Rect part) const {
    if (place_.empty() || part.empty()) return {};
    const auto [x0, x1] = span(columns_, part.x, part.x + part.width);
    const auto [y0, y1] = span(rows_, part.y, part.y + part.height);
    return {place_.x + x0, place_.y + y0, x1 - x0, y1 - y0};
}

void Scaler::draw(const std::vector<Pixel>& picture, Rect area, Pixel* out, int stride, int outX, int outY) const {
    const int left = std::max(area.x, place_.x), top = std::max(area.y, place_.y);
    const int right = std::min(area.x + area.width, place_.x + place_.width);
    const int bottom = std::min(area.y + area.height, place_.y + place_.height);
    if (right <= left || bottom <= top) return;
    const int width = right - left;
    // Each picture row the area needs, scaled along the row once: three channels, each
    // times weightOne. Rows are needed in order; a few are kept, as many as a drawn row reads.
    int most = 1;
    for (int y = top; y < bottom; ++y) {
        const auto i = static_cast<std::size_t>(y - place_.y);
        most = std::max(most, rows_.first[i + 1] - rows_.first[i]);
    }
    const auto slots = static_cast<std::size_t>(most);
    std::vector<std::uint32_t> scaled(slots * static_cast<std::size_t>(width) * 3);
    std::vector<int> held(slots, -1);
    const auto rowScaled = [&](int row) -> const std::uint32_t* {
        const std::size_t slot = static_cast<std::size_t>(row) % slots;
        std::uint32_t* to = scaled.data() + slot * static_cast<std::size_t>(width) * 3;
        if (held[slot] == row) return to;
        held[slot] = row;
        const Pixel* from = picture.data() + static_cast<std::ptrdiff_t>(row) * pictureWidth;
        for (int x = 0; x < width; ++x) {
            const auto i = static_cast<std::size_t>(left - place_.x + x);
            std::uint32_t r = 0, g = 0, b = 0;
            for (int t = columns_.first[i]; t < columns_.first[i + 1]; ++t) {
                const Pixel p = from[columns_.source[static_cast<std::size_t>(t)]];
                const std::uint32_t w = columns_.weight[static_cast<std::size_t>(t)];
                r += w * (p >> 16 & 0xFF);
                g += w * (p >> 8 & 0xFF);
                b += w * (p & 0xFF);
            }
            to[3 * x] = r;
            to[3 * x + 1] = g;
            to[3 * x + 2] = b;
        }
        return to;
    };
    constexpr std::uint32_t half = weightOne * weightOne / 2;
    std::vector<std::uint32_t> sum(static_cast<std::size_t>(width) * 3);
    for (int y = top; y < bottom; ++y) {
        const auto i = static_cast<std::size_t>(y - place_.y);
        std::fill(sum.begin(), sum.end(), half);
        for (int t = rows_.first[i]; t < rows_.first[i + 1]; ++t) {
            const std::uint32_t* line = rowScaled(rows_.source[static_cast<std::size_t>(t)]);
            const std::uint32_t w = rows_.weight[static_cast<std::size_t>(t)];
            for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += w * line[k];
        }
        Pixel* to = out + static_cast<std::ptrdiff_t>(y - outY) * stride + (left - outX);
        for (int x = 0; x < width; ++x) {
            const auto k = static_cast<std::size_t>(3 * x);
            constexpr int shift = 16;  // weightOne squared
            to[x] = opaque((sum[k] >> shift) << 16 | (sum[k + 1] >> shift) << 8 | sum[k + 2] >> shift);
        }
    }
}

}  // namespace media::text_mode
