#include "front_ends/terminal/curses_painter.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "front_ends/terminal/curses.h"
#include "front_ends/terminal/palette.h"

namespace front_ends::terminal {

namespace {

using console::screenColumns;
using console::screenRows;

// The game never writes to row 25, so a terminal of 24 rows loses nothing.
constexpr int minimumRows = 24;

std::size_t cellIndex(int row, int column) {
    return static_cast<std::size_t>((row - 1) * screenColumns + (column - 1));
}

}  // namespace

CursesPainter::CursesPainter() {
    if (!has_colors() || noColourAsked()) return;
    if (COLORS >= 0x1000000) {
        depth_ = ColourDepth::Direct;
    } else if (COLORS >= 256) {
        depth_ = ColourDepth::TwoFiftySix;
    } else if (COLORS >= 16) {
        depth_ = ColourDepth::Sixteen;
    } else if (COLORS >= 8) {
        depth_ = ColourDepth::Eight;
    }
    // Blank cells, as the screen starts and as curses erases, are the screen's own blank.
    const console::Cell blank;
    useDefaultColours(blank.foreground, blank.background);
}

// The terminal's own number for a palette colour.
int CursesPainter::terminalColour(int colour) const {
    switch (depth_) {
        case ColourDepth::Direct: return static_cast<int>(paletteRgb(colour));
        case ColourDepth::TwoFiftySix: return nearestOf256(paletteRgb(colour));
        case ColourDepth::Sixteen: return ansiColour(colour);
        case ColourDepth::Eight: return ansiColour(colour) & 7;
        case ColourDepth::None: return 0;
    }
    return 0;
}

int CursesPainter::pairFor(int foreground, int background) {
    if (depth_ == ColourDepth::None) return 0;
    const int key = foreground << 8 | background;
    if (key == defaultColours_) return 0;
    const auto found = pairs_.find(key);
    if (found != pairs_.end()) return found->second;
    if (nextPair_ >= COLOR_PAIRS) return 0;  // out of pairs: pair 0's colours
    const int pair = nextPair_++;
    init_extended_pair(pair, terminalColour(foreground), terminalColour(background));
    pairs_.emplace(key, pair);
    return pair;
}

// curses ends every update, and every cursor move it cannot make with colours on, in colour
// pair 0. With pair 0 holding the colours most of the screen is in, most cells need no colour
// codes at all, and none are sent back and forth between updates. Pair 0 moves to other
// colours only once they cover more of the screen than its own: a game sets the colours
// first and clears the screen in them just after, and that is one repaint, not two.
void CursesPainter::followColours(const console::Screen& screen) {
    if (depth_ == ColourDepth::None) return;
    const auto index = [](int foreground, int background) {
        return static_cast<std::size_t>((foreground & 15) << 4 | (background & 15));
    };
    std::array<int, 16 * 16> cells{};
    for (int row = 1; row <= shownRows_; ++row) {
        for (const console::Cell& c : screen.row(row)) ++cells[index(c.foreground, c.background)];
    }
    const auto most = static_cast<int>(std::max_element(cells.begin(), cells.end()) - cells.begin());
    const int foreground = most >> 4;
    const int background = most & 15;
    const int kept = defaultColours_ >= 0 ? cells[index(defaultColours_ >> 8, defaultColours_)] : -1;
    if (kept >= cells[index(foreground, background)]) return;
    if (!useDefaultColours(foreground, background)) return;
    // The colours moved between pairs: every cell shown is drawn again under its pair now.
    if (screenDrawn_) redrawShown();
}

bool CursesPainter::useDefaultColours(int foreground, int background) {
    if (depth_ == ColourDepth::None) return false;
    if (assume_default_colors(terminalColour(foreground), terminalColour(background)) != OK) return false;
    defaultColours_ = foreground << 8 | background;
    return true;
}

void CursesPainter::redrawShown() {
    if (drawnBorder_ >= 0) paintMargin(drawnBorder_);
    for (int row = 1; row <= shownRows_; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            const console::Cell& c = onScreen_[cellIndex(row, column)];
            draw(top_ + row - 1, left_ + column - 1, c.ch, c.foreground, c.background);
        }
    }
}

void CursesPainter::draw(int y, int x, char ch, int foreground, int background) {
    const bool blink = foreground >= 16;
    const int fg = foreground & 15;
    attr_t attrs = blink ? A_BLINK : A_NORMAL;
    if (depth_ == ColourDepth::Eight && fg >= 8) attrs |= A_BOLD;  // bright as bold
    int pair = pairFor(fg, background & 15);
    const wchar_t text[2] = {ch >= 32 && ch <= 126 ? static_cast<wchar_t>(ch) : L'?', L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attrs, 0, &pair);
    mvadd_wch(y, x, &cell);
}

void CursesPainter::layout() {
    getmaxyx(stdscr, terminalRows_, terminalColumns_);
    tooSmall_ = terminalRows_ < minimumRows || terminalColumns_ < screenColumns;
    shownRows_ = std::min(terminalRows_, screenRows);
    top_ = std::max(0, (terminalRows_ - shownRows_) / 2);
    left_ = std::max(0, (terminalColumns_ - screenColumns) / 2);
    drawnBorder_ = -1;
    screenDrawn_ = false;
}

int CursesPainter::marginColour(const console::Screen& screen) const {
    if (depth_ != ColourDepth::Eight) return screen.border();
    return eightColourBorder(screen.border(), mostOfTheBackground(screen, shownRows_));
}

void CursesPainter::paintMargin(int border) {
    drawnBorder_ = border;
    for (int y = 0; y < terminalRows_; ++y) {
        for (int x = 0; x < terminalColumns_; ++x) {
            const bool inside = y >= top_ && y < top_ + shownRows_ && x >= left_ && x < left_ + screenColumns;
            if (!inside) draw(y, x, ' ', 7, border);
        }
    }
}

void CursesPainter::showNotice() {
    // The notice is in curses' own colours.
    if (defaultColours_ != -1 && assume_default_colors(COLOR_WHITE, COLOR_BLACK) == OK) defaultColours_ = -1;
    screenDrawn_ = false;
    werase(stdscr);
    // Each sentence wrapped at blanks to the terminal's width: a narrow one still reads it all.
    constexpr std::string_view notice[] = {
        "QUOBB VELDRAKE needs a terminal of at least 80x24.",
        "Please make this window larger; the game will carry on.",
    };
    const std::size_t width = static_cast<std::size_t>(std::max(1, terminalColumns_));
    std::vector<std::string_view> lines;
    for (std::string_view rest : notice) {
        while (!rest.empty()) {
            std::size_t cut = rest.size();
            if (cut > width) {
                cut = rest.rfind(' ', width);
                if (cut == std::string_view::npos || cut == 0) cut = width;
            }
            lines.push_back(rest.substr(0, cut));
            rest.remove_prefix(cut);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        }
    }
    int y = std::max(0, (terminalRows_ - static_cast<int>(lines.size())) / 2);
    for (std::string_view line : lines) {
        if (y >= terminalRows_) break;
        const int length = static_cast<int>(line.size());
        mvaddnstr(y++, std::max(0, (terminalColumns_ - length) / 2), line.data(), length);
    }
    curs_set(0);
    refresh();
}

void CursesPainter::repaintAll(const console::Screen* screen) {
    if (tooSmall_) {
        showNotice();
        return;
    }
    screenDrawn_ = false;
    werase(stdscr);
    if (screen == nullptr) {
        refresh();
        return;
    }
    followColours(*screen);
    paintMargin(marginColour(*screen));
    for (int row = 1; row <= shownRows_; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            const console::Cell& c = screen->at(row, column);
            draw(top_ + row - 1, left_ + column - 1, c.ch, c.foreground, c.background);
            onScreen_[cellIndex(row, column)] = c;
        }
    }
    screenDrawn_ = true;
    placeCursor(*screen);
    clearok(curscr, TRUE);
    refresh();
}

void CursesPainter::clearAway() {
    // Pair 0 in the terminal's own colours, which curses clears in.
    if (depth_ != ColourDepth::None && assume_default_colors(-1, -1) != OK) {
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    }
    defaultColours_ = -1;
    pairs_.clear();
    nextPair_ = 1;
    attrset(A_NORMAL);
    werase(stdscr);
    clearok(curscr, TRUE);
    screenDrawn_ = false;
    drawnBorder_ = -1;
    refresh();
}

void CursesPainter::placeCursor(const console::Screen& screen) {
    if (screen.cursorVisible() && screen.cursorRow() <= shownRows_) {
        move(top_ + screen.cursorRow() - 1, left_ + screen.cursorColumn() - 1);
        curs_set(1);
    } else {
        curs_set(0);
    }
}

void CursesPainter::paint(const console::Screen& screen) {
    if (tooSmall_) return;
    followColours(screen);
    if (const int margin = marginColour(screen); drawnBorder_ != margin) paintMargin(margin);
    for (int row = 1; row <= shownRows_; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            const std::size_t i = cellIndex(row, column);
            const console::Cell& c = screen.at(row, column);
            if (screenDrawn_ && c == onScreen_[i]) continue;
            draw(top_ + row - 1, left_ + column - 1, c.ch, c.foreground, c.background);
            onScreen_[i] = c;
        }
    }
    screenDrawn_ = true;
    placeCursor(screen);
    refresh();
}

}  // namespace front_ends::terminal
