#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace console {
class Console;
}

namespace game::presentation {

// Four music strings, each sounding one note name six times as half notes, from octave 6
// down to octave 1, in the background. The deposit machine plays them too.
namespace music {
constexpr std::string_view octavesOfA = "L2MBO6AO5AO4AO3AO2AO1A";
constexpr std::string_view octavesOfB = "L2MBO6BO5BO4BO3BO2BO1B";
constexpr std::string_view octavesOfC = "L2MBO6CO5CO4CO3CO2CO1C";
constexpr std::string_view octavesOfD = "L2MBO6DO5DO4DO3DO2DO1D";
}  // namespace music

// The opening music, in the order it plays.
constexpr std::array<std::string_view, 4> openingMusic{
    music::octavesOfA,
    music::octavesOfB,
    music::octavesOfC,
    music::octavesOfD,
};

// Colour numbers of the text mode's palette, as the console's setColors takes them.
struct ScreenColours {
    int foreground;
    int background;
    int border;
};
// The title's colours, which the game keeps to its end: light grey on blue, light blue border.
constexpr ScreenColours titleColours{7, 1, 9};

// The letters of the welcome and of the two titles, read in turn from one position that
// never goes back: the opening reads items 1 to 27, the victory items 28 to 41.
class LetterList {
public:
    static constexpr std::size_t size = 41;
    // The item at the read position, which then moves on by one. Past the end: "".
    std::string_view readLetter();
    // The 1-based number of the item that readLetter returns next.
    std::size_t position() const { return next_ + 1; }
    // Puts the read position at item `position` (1 to size + 1).
    void seek(std::size_t position) { next_ = position - 1; }

private:
    std::size_t next_ = 0;
};

// Waits `count` steps of one millisecond each of the console's clock; in virtual time
// the clock moves on at once and no real time passes.
void pause(console::Console& console, int count);
// Reads 14 letters and drops each from row 2 to row 13 in column 2i + 25, with two tones.
void showFallingTitle(console::Console& console, LetterList& letters);
// Moves `left` and `right` towards each other along row 15 in `steps` steps.
void slideTogether(console::Console& console, std::string_view left, std::string_view right, int steps,
                   int rightStartColumn);

// The screen set-up the opening show starts with: text mode, light grey on blue with a light
// blue border, cleared.
void setUpScreen(console::Console& console);
// The opening show: screen set-up, music, welcome, falling title, credit line; leaves a
// cleared blue screen with the cursor at the top left.
void runTitle(console::Console& console, LetterList& letters);
// The closing show after a win, and the end of the program after it: nothing is to be asked
// of the console after it.
void runVictory(console::Console& console, LetterList& letters);

}  // namespace game::presentation
