#include "front_ends/web/web_front_end.h"

#include <emscripten.h>

#include <algorithm>

#include "front_ends/web/page_key_codes.h"
#include "media/text_mode/palette.h"

// `changed`: the canvas needs drawing (the page then calls quobb_page_draw once, before its
// next frame). `nextEdgeMs` is when the picture next changes by itself (blinking), or negative
// if never; `newScreen` says the screen's content may have changed, not only its blink phase.
// The JavaScript inside is left as it is written ("!==" stays whole).
// clang-format off
EM_JS(void, quobb_page_paint, (int changed, int borderRgb, double nextEdgeMs, int newScreen),
      { QuobbPage.paint(changed !== 0, borderRgb, nextEdgeMs, newScreen !== 0); });
// `rgba` is the canvas's `width` x `height` pixels at (x, y), 4 bytes a pixel.
EM_JS(void, quobb_page_put, (const std::uint32_t* rgba, int x, int y, int width, int height),
      { QuobbPage.put(rgba, x, y, width, height); });
// Where the cursor stands (row 0: hidden) and its colour, for the page's blinking cursor
// element: a blink drawn by the compositor costs the page nothing while the game waits.
EM_JS(void, quobb_page_cursor, (int row, int column, int rgb), { QuobbPage.cursor(row, column, rgb); });
EM_JS(void, quobb_page_line, (const char* text), { QuobbPage.line(UTF8ToString(text)); });
EM_JS(void, quobb_page_finish, (), { QuobbPage.finish(); });
// A key the page already holds, or -1: then the page hands the next one to quobb_page_key.
EM_JS(int, quobb_page_take_key, (), { return QuobbPage.takeKey(); });
// The screen is about to be cleared: the lines the transcript gives next are the last of it.
EM_JS(void, quobb_page_clearing, (), { QuobbPage.clearing(); });
// clang-format on

namespace front_ends::web {

namespace {

console::Nanos pageNow() { return static_cast<console::Nanos>(emscripten_get_now() * 1e6); }

// Pixels in one band of the canvas: 256 KiB.
constexpr int bandPixels = 64 * 1024;

media::text_mode::Rect unite(media::text_mode::Rect a, media::text_mode::Rect b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, right - x, bottom - y};
}

bool inside(media::text_mode::Rect part, media::text_mode::Rect whole) {
    return part.x >= whole.x && part.y >= whole.y && part.x + part.width <= whole.x + whole.width &&
           part.y + part.height <= whole.y + whole.height;
}

}  // namespace

WebFrontEnd::WebFrontEnd() : origin_(pageNow()) {}

void WebFrontEnd::resize(int width, int height, media::text_mode::Scaling scaling) {
    size_ = {std::max(width, 0), std::max(height, 0)};
    scaling_ = scaling;
    scaler_ = media::text_mode::Scaler(media::text_mode::pictureRect(size_.width, size_.height, scaling), scaling);
    pending_ = {0, 0, size_.width, size_.height};
    paint(false);
}

void WebFrontEnd::show(const console::Screen& screen) {
    screen_ = screen;
    // The canvas never holds the cursor: the page draws it over the picture.
    screen_.setCursorVisible(false);
    if (drawAsked_ && screenTold_) {
        unpainted_ = true;
    } else {
        paint(true);
    }
    if (screen.cursorVisible()) {
        const console::Cell& under = screen.at(screen.cursorRow(), screen.cursorColumn());
        quobb_page_cursor(screen.cursorRow(), screen.cursorColumn(),
                          static_cast<int>(media::text_mode::paletteRgb(under.foreground)));
    } else {
        quobb_page_cursor(0, 0, 0);
    }
}

void WebFrontEnd::repaint() { paint(false); }

void WebFrontEnd::paint(bool newScreen) {
    unpainted_ = false;
    const console::Nanos elapsed = pageNow() - origin_;
    const media::text_mode::Rect changed = painter_.paint(screen_, media::text_mode::blinkPhaseAt(elapsed));
    const double nextEdgeMs =
        painter_.blinks() ? static_cast<double>(origin_ + media::text_mode::nextBlinkEdge(elapsed)) / 1e6 : -1.0;
    const media::text_mode::Pixel border = painter_.border();
    if (border != drawnBorder_) {
        pending_ = {0, 0, size_.width, size_.height};
        drawnBorder_ = border;
    } else {
        pending_ = unite(pending_, scaler_.shownRect(changed));
    }
    drawAsked_ = drawAsked_ || !pending_.empty();
    screenTold_ = screenTold_ || newScreen;
    quobb_page_paint(pending_.empty() ? 0 : 1, static_cast<int>(border & 0xFFFFFF), nextEdgeMs, newScreen ? 1 : 0);
}

void WebFrontEnd::draw() {
    // The page reads the screen's text after this draw, and asks for the next.
    if (unpainted_) paint(true);
    drawAsked_ = screenTold_ = false;
    const media::text_mode::Rect area = pending_;
    pending_ = {};
    if (area.empty()) return;
    const media::text_mode::Rect place = scaler_.place();
    const int rows = std::max(1, bandPixels / area.width);
    band_.resize(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(std::min(rows, area.height)));
    for (int y = area.y; y < area.y + area.height; y += rows) {
        const media::text_mode::Rect part{area.x, y, area.width, std::min(rows, area.y + area.height - y)};
        const std::size_t count = static_cast<std::size_t>(part.width) * static_cast<std::size_t>(part.height);
        // The border where the band runs outside the picture.
        if (!inside(part, place)) std::fill_n(band_.begin(), count, drawnBorder_);
        scaler_.draw(painter_.pixels(), part, band_.data(), part.width, part.x, part.y);
        // 0xAARRGGBB words to bytes R, G, B, A (the page's memory is little-endian).
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t v = band_[i];
            band_[i] = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
        }
        quobb_page_put(band_.data(), part.x, part.y, part.width, part.height);
    }
}

const std::string& WebFrontEnd::screenText() {
    screenText_.clear();
    for (int row = 1; row <= console::screenRows; ++row) {
        std::string line(screen_.rowText(row));
        for (char& ch : line) {
            if (ch < 32 || ch > 126) ch = ' ';
        }
        line.erase(line.find_last_not_of(' ') + 1);
        screenText_ += line;
        if (row < console::screenRows) screenText_ += '\n';
    }
    return screenText_;
}

std::optional<console::Key> WebFrontEnd::takeKey() {
    if (!given_.empty()) {
        const console::Key key = given_.front();
        given_.pop_front();
        return key;
    }
    const int code = quobb_page_take_key();
    if (code < 0) return std::nullopt;
    return keyOf(code);
}

console::Key WebFrontEnd::keyOf(int code) {
    switch (code) {
        case page_key_codes::backspace: return {console::KeyCode::Backspace};
        case page_key_codes::left: return {console::KeyCode::Left};
        case page_key_codes::escape: return {console::KeyCode::Escape};
        case page_key_codes::enter: return {console::KeyCode::Enter};
        case page_key_codes::capsLock: return {console::KeyCode::CapsLock};
        default: return {console::KeyCode::Character, static_cast<std::uint32_t>(code)};
    }
}

void WebFrontEnd::text(std::string_view text) {
    for (char ch : text) {
        if (ch == '\n') {
            quobb_page_line(line_.c_str());
            line_.clear();
        } else {
            line_ += ch;
        }
    }
}

void WebFrontEnd::clearing(const console::Screen&) { quobb_page_clearing(); }

void WebFrontEnd::finish(const console::Screen& screen) {
    // The game is over: nothing more is typed, so no cursor is left blinking under the end.
    console::Screen last = screen;
    last.setCursorVisible(false);
    show(last);
    if (!line_.empty()) text("\n");
    quobb_page_finish();
}

}  // namespace front_ends::web
