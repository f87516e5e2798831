#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/clock.h"
#include "console/screen.h"
#include "media/text_mode/placement.h"

namespace media::text_mode {

// The 80x25 screen in 9x16 cells: 720x400 pixels.
constexpr int cellWidth = 9;
constexpr int cellHeight = 16;
constexpr int pictureWidth = console::screenColumns * cellWidth;
constexpr int pictureHeight = console::screenRows * cellHeight;

// 0xAARRGGBB, always opaque; the picture is pictureWidth pixels to a row, top row first.
using Pixel = std::uint32_t;
constexpr Pixel opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

// 70 Hz: the refresh rate of the 720x400 text mode, which times both blinks.
constexpr int framesPerSecond = 70;
// The cursor takes 16 frames to blink on and off; blinking characters take 32.
constexpr int cursorBlinkFrames = 16;
constexpr int characterBlinkFrames = 32;
// The underline cursor covers scan lines 13 and 14 of the 16: the text mode's default for
// 16-line cells.
constexpr int cursorFirstLine = 13;
constexpr int cursorLastLine = 14;

struct BlinkPhase {
    bool cursorShown = true;
    bool blinkingShown = true;  // characters with the blink colour bit
    friend bool operator==(const BlinkPhase&, const BlinkPhase&) = default;
};

// The phases `elapsed` nanoseconds after the display started; both start in their shown half.
BlinkPhase blinkPhaseAt(console::Nanos elapsed);
// The first time after `elapsed` at which a phase changes (the cursor's edges include the
// characters' ones).
console::Nanos nextBlinkEdge(console::Nanos elapsed);

// Cells to pixels, the way the text-mode hardware drew them, repainting only what changed.
class PixelPainter {
public:
    PixelPainter();

    // Brings the picture up to `screen` in `phase`; returns the rectangle that changed
    // (empty if nothing did).
    Rect paint(const console::Screen& screen, BlinkPhase phase);

    const std::vector<Pixel>& pixels() const { return pixels_; }
    Pixel at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * pictureWidth + x)]; }
    // The colour around the picture, as of the last paint.
    Pixel border() const { return border_; }
    // Whether the picture changes with the blink phases: a visible cursor or a blinking
    // character is on it.
    bool blinks() const { return blinks_; }

private:
    struct Drawn {
        console::Cell cell;
        bool cursor = false;  // underline drawn
        bool hidden = false;  // foreground drawn as background by the blink
        bool valid = false;
        friend bool operator==(const Drawn&, const Drawn&) = default;
    };
    void drawCell(int row, int column, const Drawn& d);

    std::vector<Pixel> pixels_;
    std::array<Drawn, console::screenRows * console::screenColumns> drawn_{};
    Pixel border_ = opaque(0);
    bool blinks_ = false;
};

}  // namespace media::text_mode
