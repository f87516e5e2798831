#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/state_bytes.h"

namespace console {

constexpr int screenRows = 25;
constexpr int screenColumns = 80;
// Rows 1 to 24 scroll on a line end; row 25 never moves.
constexpr int textWindowRows = 24;

// Colours of the standard 16-colour text palette; 16 to 31 are 0 to 15 blinking.
struct Cell {
    char ch = ' ';
    std::uint8_t foreground = 7;  // 0 to 31
    std::uint8_t background = 0;  // 0 to 7
    friend bool operator==(const Cell&, const Cell&) = default;
};

using Row = std::array<Cell, screenColumns>;

// The 25x80 screen with its cursor and current colours, exactly as the game sees it.
// Rows and columns count from 1.
class Screen {
public:
    Screen();

    const Cell& at(int row, int column) const { return rows_[slot(row)][column - 1]; }
    const Row& row(int row) const { return rows_[slot(row)]; }
    // The characters of one row, all 80 of them: a copy, so two rows never share storage.
    std::string rowText(int row) const;
    // The same without a copy, for callers that only look (valid until the screen changes).
    const std::array<char, screenColumns>& rowChars(int row) const { return chars_[slot(row)]; }
    // No cell of `row` past this column (0 to 80) holds anything but a blank: where a reader
    // of its text may start looking back for its end.
    int rowExtent(int row) const { return extent_[slot(row)]; }

    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    bool cursorVisible() const { return cursorVisible_; }
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    int border() const { return border_; }

    // Writes one character at the cursor in the current colours and moves right. In column
    // 80 the cursor stays and true is returned: the caller owes the line end that follows.
    // Inline: a key typed, and each letter of the falling titles, is one.
    bool put(char ch) {
        const std::size_t at = slot(cursorRow_);
        const auto column = static_cast<std::size_t>(cursorColumn_ - 1);
        rows_[at][column] = Cell{ch, foreground_, background_};
        chars_[at][column] = ch;
        if (extent_[at] < cursorColumn_) extent_[at] = static_cast<std::uint8_t>(cursorColumn_);
        if (cursorColumn_ == screenColumns) return true;
        ++cursorColumn_;
        return false;
    }
    // The same for each character of `text` in turn, up to and including the one that fills
    // the row: how many were written. The caller owes the line end if the cursor now stands
    // on a filled column 80 (rowFilled).
    std::size_t put(std::string_view text, bool& rowFilled);
    // Column 1 of the next row; on rows 24 and 25, rows 1 to 24 scroll up instead and the
    // cursor stands on row 24.
    void lineEnd();
    // One column left; from column 1 to column 80 of the row above (stays at the top-left).
    void cursorLeft();
    // Blanks the cell under the cursor in the current colours, without moving.
    void blankAtCursor();
    void clear();
    void moveCursor(int row, int column);
    void setColors(int foreground, int background, int border);
    void resetColors();
    void setCursorVisible(bool visible) { cursorVisible_ = visible; }

    // Every cell, the cursor and the colours, as a saved state; load checks every field (a
    // cell's character printable ASCII, its colours in range) and changes nothing unless all
    // of them are sound.
    void save(StateWriter& out) const;
    void load(StateReader& in);

private:
    void scrollTextWindow();
    // Where row `row` is kept: the text window's rows turn as a ring, so a scroll moves none.
    std::size_t slot(int row) const {
        if (row > textWindowRows) return static_cast<std::size_t>(row - 1);
        const int at = top_ + row - 1;
        return static_cast<std::size_t>(at >= textWindowRows ? at - textWindowRows : at);
    }
    Cell blank() const { return Cell{' ', foreground_, background_}; }

    // The blank screen every new one is copied from: a copy is one block move, where
    // setting each cell is not.
    struct Blank {};
    explicit Screen(Blank);
    static const Screen& blankScreen();

    std::array<Row, screenRows> rows_;
    // Per slot, the characters of rows_ again, side by side: what the transcript reads at
    // every line end, found without stepping over the colours. Every write to a cell's
    // character writes it here too.
    std::array<std::array<char, screenColumns>, screenRows> chars_;
    int top_ = 0;                                    // the slot of row 1
    Row blankRow_;                                   // a row of blanks in the current colours, copied in by a scroll
    std::array<std::uint8_t, screenRows> extent_{};  // per slot: the last column written since blank
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    bool cursorVisible_ = false;
    std::uint8_t foreground_ = 7;
    std::uint8_t background_ = 0;
    std::uint8_t border_ = 0;
};

}  // namespace console
