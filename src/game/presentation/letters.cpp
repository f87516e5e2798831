#include <array>

#include "console/console.h"
#include "game/presentation/presentation.h"

namespace game::presentation {

namespace {

// The welcome (1 to 13), the opening title (14 to 27) and the victory title (28 to 41).
// Gaps between words are empty items, not blanks.
constexpr std::array<std::string_view, LetterList::size> letterList{
    "W", "E", "L", "C", "O", "M", "E", "",  "T", "O", ".", ".", ".", "Q", "U", "O", "B", "B", "",  "V", "E",
    "L", "D", "R", "A", "K", "E", "Q", "U", "O", "B", "B", "",  "V", "E", "L", "D", "R", "A", "K", "E",
};

}  // namespace

std::string_view LetterList::readLetter() {
    if (next_ >= letterList.size()) return "";
    return letterList[next_++];
}

void pause(console::Console& console, int count) {
    // One count is one millisecond, so the show keeps its pace on any machine.
    console.waitMilliseconds(count);
}

void showFallingTitle(console::Console& console, LetterList& letters) {
    std::array<std::string_view, 14> buffer;
    for (std::string_view& letter : buffer) letter = letters.readLetter();
    for (int i = 1; i <= 14; ++i) {
        const int column = 2 * i + 25;
        for (int j = 1; j <= 12; ++j) {
            console.moveCursor(j, column);
            console.printLine(" ");
            console.moveCursor(j + 1, column);
            console.printLine(buffer[static_cast<std::size_t>(i - 1)]);
        }
        console.playTone(700, 1);
        console.playTone(500, 1);
    }
}

void slideTogether(console::Console& console, std::string_view left, std::string_view right, int steps,
                   int rightStartColumn) {
    constexpr int row = 15;
    const int rightLength = static_cast<int>(right.size());
    for (int i = 1; i <= steps; ++i) {
        console.moveCursor(row, 1 + i);
        console.printLine(left);
        console.moveCursor(row, rightStartColumn - i);
        console.printLine(right);
        console.moveCursor(row, i);
        console.printText(" ");
        console.moveCursor(row, rightStartColumn - i + rightLength);
        console.printLine(" ");
    }
}

}  // namespace game::presentation
