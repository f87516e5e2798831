#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "console/console.h"
#include "console/console_speed.h"
#include "game/presentation/presentation.h"

using console::ConsoleSpeed;
using console::Nanos;

namespace {

constexpr Nanos frame = ConsoleSpeed::frame;

// A display that shows at once; the console paces it on the virtual clock.
class InstantDisplay final : public console::FrontEnd {
public:
    void show(const console::Screen&) override {}
    console::WaitOn waitOn() const override { return {}; }
    std::optional<console::Key> takeKey() override { return console::Key{console::KeyCode::EndOfInput}; }
    void finish(const console::Screen&) override {}
};

struct PacedConsole {
    console::VirtualClock clock;
    console::SoundQueue sound{clock};
    InstantDisplay display;
    console::Console console{display, clock, sound, {.paced = true}};
};

}  // namespace

TEST(ConsoleSpeed, NewCellsShowAtOnceAndACellChangedAgainWaitsForItsFrame) {
    console::Screen screen;
    ConsoleSpeed speed;
    screen.put('A');
    EXPECT_EQ(speed.readyAt(screen, 1000), 1000);  // over a blank never shown as anything else
    speed.shown(screen, 1000);
    screen.put('B');  // the next cell: free to show
    EXPECT_EQ(speed.readyAt(screen, 2000), 2000);
    screen.moveCursor(1, 1);
    screen.put('C');  // the A again, before it has been seen for a frame
    EXPECT_EQ(speed.readyAt(screen, 2000), 1000 + frame);
    EXPECT_EQ(speed.readyAt(screen, 1000 + 2 * frame), 1000 + 2 * frame);
}

TEST(ConsoleSpeed, ARepaintCountsAsLongShown) {
    console::Screen screen;
    ConsoleSpeed speed;
    screen.put('A');
    speed.shown(screen, 5000);
    speed.repainted();
    screen.moveCursor(1, 1);
    screen.put('B');
    EXPECT_EQ(speed.readyAt(screen, 5000), 5000);
}

TEST(ConsoleSpeed, EveryStepOfTheFallingTitleIsSeen) {
    PacedConsole c;
    game::presentation::LetterList letters;
    for (int i = 0; i < 13; ++i) letters.readLetter();  // past the welcome
    // The sound queue has room for all the tones: the fall alone sets the pace.
    game::presentation::showFallingTitle(c.console, letters);
    c.console.settle();
    // Each letter stands on rows 2 to 12 on its way down and every one of those states is
    // seen for a frame, so a letter takes about 0.2 s to fall; the empty sixth item changes
    // nothing on screen and takes no time.
    EXPECT_EQ(c.clock.now(), 13 * 11 * frame);
}

TEST(ConsoleSpeed, AFullScreenOfTextIsNotHeldBack) {
    PacedConsole c;
    for (int i = 0; i < 24; ++i) c.console.printLine("THE HALLWAY-BROTHER'S ROOM INTERSECTION");
    // Scrolling changes every row once per line: at most a frame a line.
    EXPECT_LE(c.clock.now(), 24 * frame);
}

// Given an unpaced console, when the title falls, then no time passes for the screen:
// pacing is the console's, and only when asked for.
TEST(ConsoleSpeed, AnUnpacedConsoleNeverWaitsToShow) {
    console::VirtualClock clock;
    console::SoundQueue sound{clock};
    InstantDisplay display;
    console::Console console{display, clock, sound};
    game::presentation::LetterList letters;
    for (int i = 0; i < 13; ++i) letters.readLetter();
    game::presentation::showFallingTitle(console, letters);
    EXPECT_EQ(clock.now(), 0);
}

// Given a paced console whose display was just drawn whole (a resize, a resume), when a cell
// shown a moment ago changes again, then it is not held back for its frame: the repaint put
// it on show long enough. Without the repaint the same change waits.
TEST(ConsoleSpeed, AWholeRepaintByTheFrontEndLetsTheNextChangeThrough) {
    class RepaintingDisplay final : public console::FrontEnd {
    public:
        void show(const console::Screen&) override {}
        console::WaitOn waitOn() const override { return {}; }
        std::optional<console::Key> takeKey() override { return console::Key{console::KeyCode::EndOfInput}; }
        bool takeRepainted() override { return std::exchange(repainted, false); }
        bool repainted = false;
    };
    for (const bool repainted : {false, true}) {
        console::VirtualClock clock;
        console::SoundQueue sound{clock};
        RepaintingDisplay display;
        console::Console console{display, clock, sound, {.paced = true}};
        console.printText("A");
        display.repainted = repainted;
        console.moveCursor(1, 1);
        console.printText("B");
        console.settle();
        EXPECT_EQ(clock.now(), repainted ? 0 : frame) << (repainted ? "after a repaint" : "without one");
    }
}
