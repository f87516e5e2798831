#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Writes `pixels` (0xAARRGGBB, `width` to a row) as an 8-bit RGB PNG; false on failure.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels);

}  // namespace tools
