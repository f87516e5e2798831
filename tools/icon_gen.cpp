// Draws the desktop icon with the game's own font and palette: a "Q" and the underline
// cursor, light grey on blue inside the light blue border of the title screen.
//
// usage: icon_gen OUTPUT.png

#include <cstdio>
#include <vector>

#include "console/screen.h"
#include "media/text_mode/pixel_painter.h"
#include "media/text_mode/palette.h"
#include "png_writer.h"

int main(int argc, char** argv) {
    using namespace media::text_mode;
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_gen OUTPUT.png\n");
        return 1;
    }
    console::Screen screen;
    screen.setColors(7, 1, 9);
    screen.clear();
    screen.put('Q');
    screen.setCursorVisible(true);
    PixelPainter painter;
    painter.paint(screen, BlinkPhase{});

    // Two cells, each pixel 3x3, centred in the border colour.
    constexpr int size = 64, scale = 3;
    constexpr int width = 2 * cellWidth * scale, height = cellHeight * scale;
    constexpr int left = (size - width) / 2, top = (size - height) / 2;
    std::vector<Pixel> icon(size * size, painter.border());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) icon[(top + y) * size + left + x] = painter.at(x / scale, y / scale);
    }
    if (!tools::writePng(argv[1], size, size, icon)) {
        std::fprintf(stderr, "icon_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
