#pragma once

#include <cstdint>
#include <vector>

#include "media/text_mode/pixel_painter.h"
#include "media/text_mode/placement.h"

namespace media::text_mode {

// The picture brought to its place in a drawable: the same integer arithmetic in every front
// end, so that the window and the page draw the same pixels at the same size.
//
// Along each axis every drawn pixel is the average of the picture pixels it covers, weighted
// by how much of each it covers. Scaled up, that is nearest neighbour to the largest whole
// multiple and one smooth step for the rest: a pixel wholly inside one picture pixel shows it
// exactly, and only the one drawn pixel across each edge blends the two sides, so every
// stroke keeps its weight. Narrower than 720, every cell first loses its ninth column (blank
// but for the line characters C0-DF, where it repeats the eighth), so that no column of a
// glyph is ever dropped; what remains is scaled by area, and thin strokes blend rather than
// vanish. With Scaling::WholeMultiples, at a place that is a whole multiple of 720x540, each
// drawn pixel shows the nearest picture pixel.
class Scaler {
public:
    Scaler() = default;
    Scaler(Rect place, Scaling scaling);

    Rect place() const { return place_; }

    // The drawable's rectangle whose pixels show any of `part` of the picture.
    Rect shownRect(Rect part) const;

    // Writes the drawable's pixels of `area` (clipped to the place) from `picture`; `out` is
    // the drawable's pixel at (`outX`, `outY`), `stride` pixels to a row, so that a buffer
    // may hold only a part of the drawable.
    void draw(const std::vector<Pixel>& picture, Rect area, Pixel* out, int stride, int outX = 0, int outY = 0) const;

private:
    // One axis: for drawn pixel i (from the place's edge), taps [first[i], first[i + 1]) of
    // `source` (picture columns or rows) with `weight` (summing to weightOne).
    struct Axis {
        std::vector<int> first;
        std::vector<int> source;
        std::vector<std::uint16_t> weight;
        int lowest(int i) const { return source[static_cast<std::size_t>(first[static_cast<std::size_t>(i)])]; }
        int highest(int i) const {
            return source[static_cast<std::size_t>(first[static_cast<std::size_t>(i) + 1] - 1)];
        }
    };
    static Axis makeAxis(int picture, int shown, int cell, bool dropNinth, Scaling scaling);
    static std::pair<int, int> span(const Axis& axis, int from, int to);

    Rect place_;
    Axis columns_, rows_;
};

// The weights along an axis sum to this.
constexpr int weightOne = 256;

}  // namespace media::text_mode
