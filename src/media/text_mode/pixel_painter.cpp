#include "media/text_mode/pixel_painter.h"

#include <algorithm>

#include "media/text_mode/font.h"
#include "media/text_mode/palette.h"

namespace media::text_mode {

namespace {

using console::Nanos;

constexpr Nanos nanosPerSecond = 1'000'000'000;

std::int64_t frameAt(Nanos elapsed) { return elapsed * framesPerSecond / nanosPerSecond; }

// The start of a frame, rounded up so that frameAt(frameStart(f)) == f.
Nanos frameStart(std::int64_t frame) { return (frame * nanosPerSecond + framesPerSecond - 1) / framesPerSecond; }

// The line-drawing characters 0xC0 to 0xDF carry their eighth column into the ninth, so
// that horizontal lines join up; every other character has a blank ninth column.
bool extendsIntoNinthColumn(unsigned char code) { return code >= 0xC0 && code <= 0xDF; }

}  // namespace

BlinkPhase blinkPhaseAt(Nanos elapsed) {
    const std::int64_t frame = frameAt(std::max<Nanos>(elapsed, 0));
    return {frame % cursorBlinkFrames < cursorBlinkFrames / 2, frame % characterBlinkFrames < characterBlinkFrames / 2};
}

Nanos nextBlinkEdge(Nanos elapsed) {
    constexpr int half = cursorBlinkFrames / 2;
    const std::int64_t frame = frameAt(std::max<Nanos>(elapsed, 0));
    return frameStart((frame / half + 1) * half);
}

PixelPainter::PixelPainter() : pixels_(static_cast<std::size_t>(pictureWidth * pictureHeight), opaque(0)) {}

void PixelPainter::drawCell(int row, int column, const Drawn& d) {
    const unsigned char code = static_cast<unsigned char>(d.cell.ch);
    const Glyph& g = glyph(code);
    const Pixel fg = opaque(paletteRgb(d.cell.foreground));
    const Pixel bg = opaque(paletteRgb(d.cell.background));
    Pixel* top = pixels_.data() + (row - 1) * cellHeight * pictureWidth + (column - 1) * cellWidth;
    for (int y = 0; y < cellHeight; ++y) {
        Pixel* line = top + y * pictureWidth;
        if (d.cursor && y >= cursorFirstLine && y <= cursorLastLine) {
            std::fill(line, line + cellWidth, fg);
            continue;
        }
        const unsigned bits = d.hidden ? 0u : g[static_cast<std::size_t>(y)];
        for (int x = 0; x < glyphWidth; ++x) line[x] = (bits & (0x80u >> x)) ? fg : bg;
        line[glyphWidth] = extendsIntoNinthColumn(code) && (bits & 1u) ? fg : bg;
    }
}

Rect PixelPainter::paint(const console::Screen& screen, BlinkPhase phase) {
    int left = pictureWidth, top = pictureHeight, right = 0, bottom = 0;
    bool blinking = screen.cursorVisible();
    for (int row = 1; row <= console::screenRows; ++row) {
        for (int column = 1; column <= console::screenColumns; ++column) {
            const console::Cell& cell = screen.at(row, column);
            const bool blinkBit = (cell.foreground & 16) != 0;
            blinking = blinking || blinkBit;
            const Drawn want{cell,
                             screen.cursorVisible() && phase.cursorShown && screen.cursorRow() == row &&
                                 screen.cursorColumn() == column,
                             blinkBit && !phase.blinkingShown, true};
            Drawn& have = drawn_[static_cast<std::size_t>((row - 1) * console::screenColumns + column - 1)];
            if (have == want) continue;
            have = want;
            drawCell(row, column, want);
            left = std::min(left, (column - 1) * cellWidth);
            top = std::min(top, (row - 1) * cellHeight);
            right = std::max(right, column * cellWidth);
            bottom = std::max(bottom, row * cellHeight);
        }
    }
    blinks_ = blinking;
    border_ = opaque(paletteRgb(screen.border()));
    if (right == 0) return {};
    return {left, top, right - left, bottom - top};
}

}  // namespace media::text_mode
