#include "screen_check.h"

#include <algorithm>
#include <sstream>

#include "front_ends/terminal/palette.h"

namespace terminal_test {

using front_ends::terminal::ansiColour;
using front_ends::terminal::nearestOf256;
using front_ends::terminal::paletteRgb;

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.term << " " << kind.columns << "x" << kind.rows; }

int terminalColour(const Kind& kind, int colour) {
    switch (kind.colours) {
        case Colours::Eight: return ansiColour(colour) & 7;
        case Colours::TwoFiftySix: return nearestOf256(paletteRgb(colour));
        case Colours::Direct: {
            // Values below 8 go out as the first eight colours: black is colour 0.
            const int rgb = static_cast<int>(paletteRgb(colour));
            return rgb < 8 ? rgb : direct(rgb);
        }
    }
    return defaultColour;
}

std::string differences(const Replica& shown, const console::Screen& screen, const Kind& kind) {
    const int shownRows = std::min(kind.rows, console::screenRows);
    const int top = (kind.rows - shownRows) / 2;
    const int left = (kind.columns - console::screenColumns) / 2;
    // Eight colours cannot show a bright border: it is the nearest they can, around the screen.
    const int border = kind.colours == Colours::Eight
                           ? front_ends::terminal::eightColourBorder(
                                 screen.border(), front_ends::terminal::mostOfTheBackground(screen, shownRows))
                           : screen.border();
    std::ostringstream out;
    int reported = 0;
    for (int y = 0; y < kind.rows; ++y) {
        for (int x = 0; x < kind.columns; ++x) {
            const bool inside = y >= top && y < top + shownRows && x >= left && x < left + console::screenColumns;
            console::Cell cell{' ', 7, static_cast<std::uint8_t>(border)};
            if (inside) cell = screen.at(y - top + 1, x - left + 1);
            const ReplicaCell& got = shown.at(y, x);
            bool same = got.ch == cell.ch && got.background == terminalColour(kind, cell.background) && !got.reverse;
            if (cell.ch != ' ') {
                const int foreground = cell.foreground & 15;
                same = same && got.foreground == terminalColour(kind, foreground) &&
                       got.blink == (cell.foreground >= 16) &&
                       got.bold == (kind.colours == Colours::Eight && foreground >= 8);
            }
            if (!same && reported++ < 3) {
                out << "row " << y + 1 << " column " << x + 1 << ": '" << got.ch << "' " << got.foreground << " on "
                    << got.background << ", not '" << cell.ch << "' " << terminalColour(kind, cell.foreground & 15)
                    << " on " << terminalColour(kind, cell.background) << "; ";
            }
        }
    }
    if (shown.cursorVisible() != screen.cursorVisible()) out << "cursor shown: " << shown.cursorVisible() << "; ";
    if (screen.cursorVisible() && (shown.cursorRow() != top + screen.cursorRow() - 1 ||
                                   shown.cursorColumn() != left + screen.cursorColumn() - 1)) {
        out << "cursor at " << shown.cursorRow() + 1 << "," << shown.cursorColumn() + 1;
    }
    return out.str();
}

}  // namespace terminal_test
