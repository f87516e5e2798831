#include "platform/text_mode/placement.h"

#include <algorithm>

namespace platform::text_mode {

Rect pictureRect(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int scale = std::min(width / shownWidth, height / shownHeight);
    int w = scale * shownWidth;
    int h = scale * shownHeight;
    if (scale == 0) {
        // Smaller than 720x540: the largest 4:3 that fits, so the shape never changes.
        w = std::min(width, height * 4 / 3);
        h = std::min(height, w * 3 / 4);
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

int windowScale(int width, int height) {
    // A window with its frame needs a little more than its picture; keep a tenth spare.
    const int scale = std::min(width * 9 / 10 / windowWidth, height * 9 / 10 / windowHeight);
    return std::max(scale, 1);
}

}  // namespace platform::text_mode
