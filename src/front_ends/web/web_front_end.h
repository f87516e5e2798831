#pragma once

#include <deque>
#include <optional>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "console/front_end.h"
#include "console/screen.h"
#include "console/transcript.h"
#include "media/text_mode/pixel_painter.h"
#include "media/text_mode/placement.h"
#include "media/text_mode/scaling.h"

namespace front_ends::web {

// The page as the console's display and keyboard: the screen is painted in the text mode's
// glyphs and palette into the page's canvas, the transcript's lines go to the screen
// reader's live region, and the keys come from the page's events. Nothing here waits.
// One lives for the whole page; it also draws the start screen and the blink between games.
class WebFrontEnd final : public console::FrontEnd, public console::TranscriptReader {
public:
    console::TranscriptReader* transcriptReader() override { return this; }
    WebFrontEnd();

    void show(const console::Screen& screen) override;
    // A key the page has given (give) or holds already; none, and the page gives the next
    // with quobb_page_key.
    std::optional<console::Key> takeKey() override;
    console::WaitOn waitOn() const override { return console::WaitOn::onEvents(); }
    // A key from the page's event, for the game's driver to take.
    void give(const console::Key& key) { given_.push_back(key); }
    // The key a page key code stands for.
    static console::Key keyOf(int code);
    void finish(const console::Screen& screen) override;

    void text(std::string_view text) override;
    void clearing(const console::Screen& screen) override;

    // Paints the last screen in the blink phase of this moment and tells the page whether
    // the canvas needs drawing, with the time of the next blink edge if anything blinks.
    void repaint();
    // The canvas is now `width` x `height` device pixels: the border and the picture are laid
    // out and scaled for it by the same rule as the window's, and drawn whole at the next draw.
    void resize(int width, int height, media::text_mode::Scaling scaling);
    // Brings the canvas up to the picture: what changed since the last draw, scaled and
    // handed to the page a band at a time.
    void draw();
    // Where the picture lies on the canvas.
    media::text_mode::Rect place() const { return scaler_.place(); }
    // The last screen's rows, trailing blanks trimmed, one line each.
    const std::string& screenText();

private:
    void paint(bool newScreen);

    console::Screen screen_;
    media::text_mode::PixelPainter painter_;
    media::text_mode::Size size_;
    media::text_mode::Scaling scaling_ = media::text_mode::Scaling::Smooth;
    media::text_mode::Scaler scaler_;
    // The canvas's pixels still to draw.
    media::text_mode::Rect pending_;
    // One band of them, one word a pixel, its bytes R, G, B, A in memory as a canvas takes
    // them: the memory the page needs stays the same whatever the canvas's size.
    std::vector<std::uint32_t> band_;
    media::text_mode::Pixel drawnBorder_ = 0;
    // The page has been told to draw, and that the screen is new: a screen shown before that
    // draw is painted at it, once, however many come (a kept game played again shows
    // thousands in one go).
    bool drawAsked_ = false;
    bool screenTold_ = false;
    bool unpainted_ = false;
    std::deque<console::Key> given_;
    std::string line_;
    std::string screenText_;
    console::Nanos origin_;
};

}  // namespace front_ends::web
