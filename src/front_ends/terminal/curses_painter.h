#pragma once

#include <array>
#include <map>

#include "console/screen.h"

namespace front_ends::terminal {

// Paints the 80x25 screen into the curses screen: only the cells that changed, in the
// palette's nearest colours, centred in a margin of the border colour; a notice instead
// when the terminal is too small. Call only while the curses session is open.
class CursesPainter {
public:
    CursesPainter();

    // Measures the terminal and places the screen in it; everything is repainted next.
    void layout();
    // Brings the terminal up to date with `screen` (changed cells, cursor) and refreshes.
    void paint(const console::Screen& screen);
    // Paints everything afresh from `screen` (null: nothing shown yet), or the notice.
    void repaintAll(const console::Screen* screen);
    bool tooSmall() const { return tooSmall_; }
    // Blanks the whole terminal in its own colours, before it is handed back for good: a
    // terminal that keeps the game's screen (GNU screen, one without a screen of its own
    // to leave) keeps none of the game's colours.
    void clearAway();

private:
    enum class ColourDepth { None, Eight, Sixteen, TwoFiftySix, Direct };

    int terminalColour(int colour) const;
    int pairFor(int foreground, int background);
    void followColours(const console::Screen& screen);
    bool useDefaultColours(int foreground, int background);
    void redrawShown();
    void draw(int y, int x, char ch, int foreground, int background);
    // The colour the margin is painted in for `screen`: its border's, as the terminal can
    // show it against the screen.
    int marginColour(const console::Screen& screen) const;
    void paintMargin(int border);
    void showNotice();
    void placeCursor(const console::Screen& screen);

    static constexpr std::size_t cellCount = static_cast<std::size_t>(console::screenRows * console::screenColumns);

    ColourDepth depth_ = ColourDepth::None;
    std::map<int, int> pairs_;  // (foreground << 8 | background) -> pair number
    int defaultColours_ = -1;   // the colours pair 0 holds, keyed as pairs_; -1: curses' own
    int nextPair_ = 1;
    std::array<console::Cell, cellCount> onScreen_{};  // what the terminal shows
    int terminalRows_ = 0;
    int terminalColumns_ = 0;
    int top_ = 0;   // terminal row of screen row 1
    int left_ = 0;  // terminal column of screen column 1
    int shownRows_ = console::screenRows;
    bool tooSmall_ = false;
    int drawnBorder_ = -1;      // the margin's colour as painted
    bool screenDrawn_ = false;  // onScreen_ is on the terminal (not since the last layout or blank)
};

}  // namespace front_ends::terminal
