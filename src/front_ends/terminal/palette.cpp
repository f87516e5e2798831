#include "front_ends/terminal/palette.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace front_ends::terminal {

namespace {

// Blue 1 is ANSI 4, red 4 is ANSI 1, and so on; brown 6 is ANSI yellow 3.
constexpr std::array<int, 8> ansiOrder{0, 4, 2, 6, 1, 5, 3, 7};

// The six levels of each axis of the xterm colour cube.
constexpr std::array<int, 6> cubeLevels{0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

int red(std::uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }
int green(std::uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xFF); }
int blue(std::uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }

int distance(std::uint32_t a, std::uint32_t b) {
    const int dr = red(a) - red(b), dg = green(a) - green(b), db = blue(a) - blue(b);
    return dr * dr + dg * dg + db * db;
}

std::uint32_t rgbOf256(int index) {
    if (index >= 232) {
        const auto level = static_cast<std::uint32_t>(8 + 10 * (index - 232));
        return level << 16 | level << 8 | level;
    }
    const int i = index - 16;
    const auto r = static_cast<std::uint32_t>(cubeLevels[static_cast<std::size_t>(i / 36)]);
    const auto g = static_cast<std::uint32_t>(cubeLevels[static_cast<std::size_t>(i / 6 % 6)]);
    const auto b = static_cast<std::uint32_t>(cubeLevels[static_cast<std::size_t>(i % 6)]);
    return r << 16 | g << 8 | b;
}

}  // namespace

int nearestOf256(std::uint32_t rgb) {
    int best = 16;
    int bestDistance = std::numeric_limits<int>::max();
    for (int index = 16; index < 256; ++index) {
        const int d = distance(rgb, rgbOf256(index));
        if (d < bestDistance) {
            best = index;
            bestDistance = d;
        }
    }
    return best;
}

int ansiColour(int colour) { return ansiOrder[static_cast<std::size_t>(colour & 7)] + (colour & 8); }

int eightColourBorder(int border, int background) {
    border &= 15;
    background &= 15;
    const int dark = border & 7;
    if (ansiColour(dark) != (ansiColour(background) & 7) || border == background) return dark;
    // Grey levels of the palette's colours, for the tie: lighter is the one further from a
    // dark screen's border, and the text palette has no two alike.
    const auto lightness = [](std::uint32_t rgb) { return 299 * red(rgb) + 587 * green(rgb) + 114 * blue(rgb); };
    int best = -1;
    for (int colour = 0; colour < 8; ++colour) {
        if (ansiColour(colour) == (ansiColour(background) & 7)) continue;
        if (best < 0) {
            best = colour;
            continue;
        }
        const int d = distance(paletteRgb(border), paletteRgb(colour));
        const int bestD = distance(paletteRgb(border), paletteRgb(best));
        if (d < bestD || (d == bestD && lightness(paletteRgb(colour)) > lightness(paletteRgb(best)))) best = colour;
    }
    return best;
}

int mostOfTheBackground(const console::Screen& screen, int rows) {
    std::array<int, 16> cells{};
    for (int row = 1; row <= std::min(rows, console::screenRows); ++row) {
        for (const console::Cell& c : screen.row(row)) ++cells[static_cast<std::size_t>(c.background & 15)];
    }
    return static_cast<int>(std::max_element(cells.begin(), cells.end()) - cells.begin());
}

bool noColourAsked() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && *value != '\0';
}

}  // namespace front_ends::terminal
