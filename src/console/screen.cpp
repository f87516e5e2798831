#include "console/screen.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace console {

// Saved states hold the cells as they lie in memory: a character and two colour bytes.
static_assert(sizeof(Cell) == 3 && std::is_trivially_copyable_v<Cell>);

Screen::Screen(Blank) {
    for (Row& r : rows_) r.fill(Cell{});
    for (auto& chars : chars_) chars.fill(' ');
    blankRow_.fill(blank());
}

const Screen& Screen::blankScreen() {
    static const Screen blank{Blank{}};
    return blank;
}

Screen::Screen() : Screen(blankScreen()) {}

std::string Screen::rowText(int row) const {
    const std::array<char, screenColumns>& chars = rowChars(row);
    return {chars.begin(), chars.end()};
}

std::size_t Screen::put(std::string_view text, bool& rowFilled) {
    const std::size_t at = slot(cursorRow_);
    const auto room = static_cast<std::size_t>(screenColumns + 1 - cursorColumn_);
    const std::size_t count = std::min(text.size(), room);
    Cell* cell = &rows_[at][static_cast<std::size_t>(cursorColumn_ - 1)];
    // The colours in locals: a cell's bytes may alias the screen's own, and would be read
    // again for every cell.
    const Cell coloured = blank();
    for (std::size_t i = 0; i < count; ++i) cell[i] = Cell{text[i], coloured.foreground, coloured.background};
    std::memcpy(&chars_[at][static_cast<std::size_t>(cursorColumn_ - 1)], text.data(), count);
    if (count == 0) {
        rowFilled = false;
        return 0;
    }
    const int last = cursorColumn_ + static_cast<int>(count) - 1;
    extent_[at] = std::max(extent_[at], static_cast<std::uint8_t>(last));
    rowFilled = last == screenColumns;
    cursorColumn_ = rowFilled ? screenColumns : last + 1;
    return count;
}

void Screen::lineEnd() {
    cursorColumn_ = 1;
    if (cursorRow_ >= textWindowRows) {
        scrollTextWindow();
        cursorRow_ = textWindowRows;
    } else {
        ++cursorRow_;
    }
}

void Screen::scrollTextWindow() {
    top_ = top_ + 1 == textWindowRows ? 0 : top_ + 1;
    const std::size_t at = slot(textWindowRows);
    rows_[at] = blankRow_;
    chars_[at].fill(' ');
    extent_[at] = 0;
}

void Screen::cursorLeft() {
    if (cursorColumn_ > 1) {
        --cursorColumn_;
    } else if (cursorRow_ > 1) {
        --cursorRow_;
        cursorColumn_ = screenColumns;
    }
}

void Screen::blankAtCursor() {
    const std::size_t at = slot(cursorRow_);
    rows_[at][cursorColumn_ - 1] = blank();
    chars_[at][cursorColumn_ - 1] = ' ';
}

void Screen::clear() {
    // The blank row in the current colours copied in whole: setting cell by cell goes a
    // byte at a time.
    for (Row& r : rows_) r = blankRow_;
    std::memset(chars_.data(), ' ', sizeof(chars_));
    extent_.fill(0);
    top_ = 0;
    cursorRow_ = 1;
    cursorColumn_ = 1;
}

void Screen::moveCursor(int row, int column) {
    cursorRow_ = std::clamp(row, 1, screenRows);
    cursorColumn_ = std::clamp(column, 1, screenColumns);
}

void Screen::setColors(int foreground, int background, int border) {
    foreground_ = static_cast<std::uint8_t>(std::clamp(foreground, 0, 31));
    background_ = static_cast<std::uint8_t>(std::clamp(background, 0, 15) & 7);  // 8-15 as 0-7
    border_ = static_cast<std::uint8_t>(std::clamp(border, 0, 15));
    blankRow_.fill(blank());
}

void Screen::resetColors() { setColors(7, 0, 0); }

void Screen::save(StateWriter& out) const {
    char* bytes = out.block(sizeof(rows_));
    for (int r = 1; r <= screenRows; ++r, bytes += sizeof(Row)) std::memcpy(bytes, row(r).data(), sizeof(Row));
    out.u8(static_cast<std::uint8_t>(cursorRow_));
    out.u8(static_cast<std::uint8_t>(cursorColumn_));
    out.flag(cursorVisible_);
    out.u8(foreground_);
    out.u8(background_);
    out.u8(border_);
}

void Screen::load(StateReader& in) {
    Screen loaded;
    const std::string_view cells = in.raw(sizeof(rows_));
    // Every cell's colours at once: the bits no colour may have, repeated every 24 bytes
    // (eight cells) and tested three words at a time.
    static_assert(sizeof(rows_) % 24 == 0);
    static constexpr auto forbidden = [] {
        std::array<unsigned char, 24> mask{};
        for (std::size_t i = 0; i < mask.size(); i += 3) {
            mask[i + 1] = 0xE0;  // foreground 0 to 31
            mask[i + 2] = 0xF8;  // background 0 to 7
        }
        return mask;
    }();
    std::uint64_t masks[3];
    std::memcpy(masks, forbidden.data(), sizeof(masks));
    std::uint64_t wrong = 0;
    for (std::size_t at = 0; at < cells.size(); at += 24) {
        std::uint64_t words[3];
        std::memcpy(words, cells.data() + at, sizeof(words));
        wrong |= (words[0] & masks[0]) | (words[1] & masks[1]) | (words[2] & masks[2]);
    }
    if (wrong != 0) throw StateError("a cell's colour is out of range");
    std::memcpy(loaded.rows_.data(), cells.data(), sizeof(rows_));
    loaded.cursorRow_ = in.in(1, screenRows, in.u8(), "the cursor's row");
    loaded.cursorColumn_ = in.in(1, screenColumns, in.u8(), "the cursor's column");
    loaded.cursorVisible_ = in.flag();
    loaded.foreground_ = static_cast<std::uint8_t>(in.in(0, 31, in.u8(), "the colour"));
    loaded.background_ = static_cast<std::uint8_t>(in.in(0, 7, in.u8(), "the background"));
    loaded.border_ = static_cast<std::uint8_t>(in.in(0, 15, in.u8(), "the border"));
    loaded.blankRow_.fill(loaded.blank());
    for (std::size_t at = 0; at < loaded.rows_.size(); ++at) {
        const Row& row = loaded.rows_[at];
        for (std::size_t column = 0; column < row.size(); ++column) {
            // The game writes printable ASCII and blanks, and nothing else ever stands on screen.
            if (!StateReader::isPrintable(row[column].ch))
                throw StateError("a cell holds a character the game never writes");
            loaded.chars_[at][column] = row[column].ch;
        }
        std::size_t end = row.size();
        while (end > 0 && row[end - 1].ch == ' ') --end;
        loaded.extent_[at] = static_cast<std::uint8_t>(end);
    }
    *this = loaded;
}

}  // namespace console
