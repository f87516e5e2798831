#pragma once

#include <cstdint>
#include <vector>

namespace front_ends::window {

// What the window shows, read back: for tests and screenshots.
struct Capture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, `width` to a row
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

}  // namespace front_ends::window
