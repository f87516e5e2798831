#include "media/text_mode/placement.h"

#include <algorithm>

namespace media::text_mode {

int borderSize(int height) { return (std::max(height, 0) * 2 + 99) / 100; }

Rect pictureRect(int width, int height, Scaling scaling) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int border = borderSize(height);
    const int insideWidth = std::max(width - 2 * border, 0), insideHeight = std::max(height - 2 * border, 0);
    int w = 0, h = 0;
    if (scaling == Scaling::WholeMultiples) {
        const int scale = std::min(insideWidth / shownWidth, insideHeight / shownHeight);
        w = scale * shownWidth;
        h = scale * shownHeight;
    }
    if (w == 0) {
        // In whole steps of 4x3, so that the shape is exactly 4:3.
        const int step = std::min(insideWidth / 4, insideHeight / 3);
        w = 4 * step;
        h = 3 * step;
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

int fittingHeight(int width, Scaling scaling) {
    width = std::max(width, 0);
    // The border grows with the height and narrows the picture, so the widest picture comes
    // at the first height where the width, not the height, limits it.
    for (int height = 0;; ++height) {
        const int border = borderSize(height);
        const int insideWidth = std::max(width - 2 * border, 0), insideHeight = std::max(height - 2 * border, 0);
        if (scaling == Scaling::WholeMultiples && insideWidth >= shownWidth) {
            if (insideHeight / shownHeight >= insideWidth / shownWidth) return height;
        } else if (insideHeight / 3 >= insideWidth / 4) {
            return height;
        }
    }
}

Size windowSize(int scale) {
    scale = std::max(scale, 1);
    for (int height = shownHeight * scale;; ++height) {
        const int width = (height * 4 + 2) / 3;
        const Rect place = pictureRect(width, height);
        if (place.width >= shownWidth * scale && place.height >= shownHeight * scale) return {width, height};
    }
}

int windowScale(int width, int height) {
    // A window with its frame needs a little more than its picture; keep a tenth spare.
    int scale = 1;
    while (windowSize(scale + 1).width <= width * 9 / 10 && windowSize(scale + 1).height <= height * 9 / 10) ++scale;
    return scale;
}

}  // namespace media::text_mode
