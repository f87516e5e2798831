#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace terminal_test {

// A colour as a terminal holds it: the terminal's default, one of its 256, or 24-bit.
constexpr int defaultColour = -1;
constexpr int direct(int rgb) { return 0x1000000 | rgb; }

struct ReplicaCell {
    char ch = ' ';
    int foreground = defaultColour;
    int background = defaultColour;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

// What an xterm-like terminal shows after a byte stream: the cursor motions, erasures,
// insertions, scrolling regions, colours and the alternate screen that curses sends. Erasing
// and scrolling leave blanks in the current background, as xterm, tmux and the Linux console
// do. The characters are taken as ASCII; anything else is shown as '?'.
class Replica {
public:
    // `alternateScreen` false: the alternate screen is not switched to, as GNU screen does
    // not by default.
    Replica(int rows, int columns, bool alternateScreen = true);
    void feed(std::string_view bytes);

    const ReplicaCell& at(int row, int column) const { return (*grid_)[row][column]; }  // from 0
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int cursorRow() const { return y_; }
    int cursorColumn() const { return x_; }
    bool cursorVisible() const { return cursorVisible_; }
    bool onAlternateScreen() const { return grid_ == &alternate_; }

private:
    using Grid = std::vector<std::vector<ReplicaCell>>;
    ReplicaCell blank() const;
    void put(char ch);
    void lineFeed();
    void scrollUp(int top, int count);
    void scrollDown(int top, int count);
    void escape(char ch);
    // Each parameter with its sub-parameters (joined by ':'); -1 where one is left out.
    using Params = std::vector<std::vector<int>>;
    void control(char priv, const Params& params, char final);
    void graphics(const Params& params);

    int rows_;
    int columns_;
    bool hasAlternate_;
    Grid main_;
    Grid alternate_;
    Grid* grid_ = &main_;
    int y_ = 0;
    int x_ = 0;
    bool pendingWrap_ = false;
    int top_ = 0;
    int bottom_;
    bool insert_ = false;
    bool cursorVisible_ = true;
    ReplicaCell pen_;  // the colours and attributes written with
    char last_ = 0;    // the character last written, for repeating
    int savedY_ = 0, savedX_ = 0;
    ReplicaCell savedPen_;
    // A control sequence being read: ESC, then '[' and its parameters (or ']' and a string up
    // to BEL, which shows nothing).
    enum class State { Text, Escape, Charset, Control, Osc } state_ = State::Text;
    std::string paramText_;
    char private_ = 0;
};

}  // namespace terminal_test
