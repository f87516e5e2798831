#include <array>
#include <string>

#include "console/console.h"
#include "game/presentation/presentation.h"

namespace game::presentation {

namespace {

// Screen modes: 2 is the 640x200 two-colour graphics mode, 0 the 80-column text mode.
constexpr int graphicsMode = 2;
constexpr int textMode = 0;

void showWelcome(console::Console& console, LetterList& letters) {
    std::array<std::string_view, 13> buffer;
    for (std::string_view& letter : buffer) letter = letters.readLetter();
    for (int i = 1; i <= 13; ++i) {
        console.moveCursor(i + 4, 2 * i + 25);
        console.printLine(buffer[static_cast<std::size_t>(i - 1)]);
        pause(console, 250);
    }
    // Drawn a letter a row, corner to corner, the welcome would be read as letters: it reads
    // as the words it spells, the gap between them a blank.
    std::string words;
    for (std::string_view letter : buffer) words += letter.empty() ? std::string_view(" ") : letter;
    console.describeDrawing(words);
}

}  // namespace

void setUpScreen(console::Console& console) {
    console.clearScreen();
    console.hideKeyLine();
    console.setScreenMode(graphicsMode, 0, 0);
    console.setScreenMode(textMode, 0, 0);
    console.setColors(titleColours.foreground, titleColours.background, titleColours.border);
    console.clearScreen();
}

void runTitle(console::Console& console, LetterList& letters) {
    setUpScreen(console);

    for (std::string_view music : openingMusic) console.playMusic(music);

    showWelcome(console, letters);
    pause(console, 9200);
    console.clearScreen();

    showFallingTitle(console, letters);
    slideTogether(console, "BY WIMB", " STROLK", 32, 72);
    console.playTone(600, 1);
    pause(console, 2000);
    console.clearScreen();
}

}  // namespace game::presentation
