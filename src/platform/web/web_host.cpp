#include "platform/web/web_host.h"

#include <emscripten.h>


// Codes of the keys the page hands over; every other key is dropped by the page itself.
namespace {
constexpr int keyBackspace = 256;
constexpr int keyLeft = 257;
constexpr int keyEscape = 258;
constexpr int keyEnter = 259;
}  // namespace

EM_JS(void, quobb_page_show,
      (const std::uint8_t* cells, int cursorRow, int cursorColumn, int cursorVisible, int border),
      { QuobbPage.show(HEAPU8.subarray(cells, cells + 25 * 80 * 3), cursorRow, cursorColumn, cursorVisible, border); });
EM_JS(void, quobb_page_line, (const char* text), { QuobbPage.line(UTF8ToString(text)); });
EM_JS(void, quobb_page_finish, (), { QuobbPage.finish(); });
// Suspends the game until the page has a key for it.
EM_ASYNC_JS(int, quobb_page_wait_key, (), { return await QuobbPage.nextKey(); });

namespace platform::web {

void WebHost::show(const console::Screen& screen) {
    if (screen.version() == shownVersion_) return;
    shownVersion_ = screen.version();
    std::size_t i = 0;
    for (int row = 1; row <= console::screenRows; ++row) {
        for (const console::Cell& cell : screen.row(row)) {
            cells_[i++] = static_cast<std::uint8_t>(cell.ch);
            cells_[i++] = cell.foreground;
            cells_[i++] = cell.background;
        }
    }
    quobb_page_show(cells_.data(), screen.cursorRow(), screen.cursorColumn(), screen.cursorVisible() ? 1 : 0,
                    screen.border());
}

console::Key WebHost::waitKey() {
    const int code = quobb_page_wait_key();
    switch (code) {
        case keyBackspace: return {console::KeyCode::Backspace};
        case keyLeft: return {console::KeyCode::Left};
        case keyEscape: return {console::KeyCode::Escape};
        case keyEnter: return {console::KeyCode::Enter};
        default: return {console::KeyCode::Character, static_cast<std::uint32_t>(code)};
    }
}

void WebHost::text(std::string_view text) {
    for (char ch : text) {
        if (ch == '\n') {
            quobb_page_line(line_.c_str());
            line_.clear();
        } else {
            line_ += ch;
        }
    }
}

void WebHost::finish(const console::Screen& screen) {
    show(screen);
    if (!line_.empty()) text("\n");
    quobb_page_finish();
}

}  // namespace platform::web
