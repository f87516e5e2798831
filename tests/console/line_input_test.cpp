#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/line_input.h"
#include "headless.h"

using testing_support::Headless;
using testing_support::trimmedRow;

TEST(LineResult, DropsLeadingBlanksAndCutsAtCommaOrQuotes) {
    struct Case {
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        {"  LOOK", "LOOK"},
        {"LOOK ", "LOOK "},
        {"TAKE SWORD,AND MORE", "TAKE SWORD"},
        {"take sword", "take sword"},
        {"", ""},
        {"     ", ""},
        {"\"LOOK\"", "LOOK"},
        {"  \"LOOK, NOW\" REST", "LOOK, NOW"},
        {"\"OPEN QUOTE", "OPEN QUOTE"},
        {"SAY \"HI\",X", "SAY \"HI\""},
        {",", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(console::lineResult(c.typed), c.result);
    }
}

TEST(ReadLine, EditingKeysShapeTheLineAndTheScreen) {
    struct Case {
        const char* name;
        const char* keys;
        const char* result;
        const char* row;  // the prompt's row after Enter
    };
    const Case cases[] = {
        {"backspace removes the last character", "LOOKX\b\n", "LOOK", ">LOOK"},
        {"left arrow removes like backspace", "NX\x01\n", "N", ">N"},
        {"backspace on an empty line does nothing", "\b\bN\n", "N", ">N"},
        {"escape removes everything typed", "TAKE SWORD\x1bN\n", "N", ">N"},
        {"enter alone gives the empty string", "\n", "", ">"},
        {"lower case stays lower case", "north\n", "north", ">north"},
        {"tab and control characters are ignored", "N\tO\x02\n", "NO", ">NO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Headless h;
        h.host.type(c.keys);
        EXPECT_EQ(h.console.readLine(">"), c.result);
        EXPECT_EQ(trimmedRow(h.console.screen(), 1), c.row);
        EXPECT_EQ(h.console.screen().cursorRow(), 2);
    }
}

TEST(ReadLine, CapsLockTakesLettersAsUpperCaseAndLeavesEverythingElse) {
    struct Case {
        const char* name;
        const char* keys;
        const char* result;
    };
    const Case cases[] = {
        {"lower case becomes upper case", "take glass\n", "TAKE GLASS"},
        {"upper case stays upper case", "LOOK\n", "LOOK"},
        {"digits and signs are as typed", "gas 1-?\n", "GAS 1-?"},
        {"erasing works on what was shown", "nx\bw\n", "NW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console::VirtualClock clock;
        console::SoundQueue sound{clock};
        testing_support::ScriptedFrontEnd host;
        console::Console console{host, clock, sound, {.capsLock = true}};
        host.type(c.keys);
        EXPECT_EQ(console.readLine(">"), c.result);
        // Appended: GCC 12 at -O3 warns falsely (-Wrestrict) on ">" + std::string.
        EXPECT_EQ(trimmedRow(console.screen(), 1), std::string(">").append(c.result));
    }
}

// The Caps Lock key turns the lock over for every letter after it, in the line being read and
// in the lines after; it types nothing itself.
TEST(ReadLine, TheCapsLockKeyTurnsTheLockOnAndOffFromThenOn) {
    constexpr console::Key capsLock{console::KeyCode::CapsLock};
    struct Case {
        const char* name;
        bool lockedAtFirst;
        std::vector<std::string> pieces;  // typed in turn, the Caps Lock key between each two
        std::vector<std::string> lines;   // the lines read
        bool lockedAtLast;
    };
    const std::vector<Case> cases{
        {"on in the middle of a word", false, {"ta", "ke glass\n"}, {"taKE GLASS"}, true},
        {"off in the middle of a word", true, {"ta", "ke\n"}, {"TAke"}, false},
        {"on and off again", false, {"l", "o", "ok\n"}, {"lOok"}, false},
        {"pressed at a line's end, holds for the next", false, {"inv\n", "inv\n"}, {"inv", "INV"}, true},
        {"pressed on an empty line, nothing is typed", true, {"", "n\n"}, {"n"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console::VirtualClock clock;
        console::SoundQueue sound{clock};
        testing_support::ScriptedFrontEnd host;
        console::Console console{host, clock, sound, {.capsLock = c.lockedAtFirst}};
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            if (i > 0) host.press(capsLock);
            host.type(c.pieces[i]);
        }
        for (const std::string& line : c.lines) EXPECT_EQ(console.readLine(">"), line);
        EXPECT_EQ(console.capsLock(), c.lockedAtLast);
    }
}

TEST(ReadLine, KeysAbove126AndOtherKeysAreIgnored) {
    Headless h;
    h.host.press({console::KeyCode::Character, 0xE9});
    h.host.press({console::KeyCode::Other});
    h.host.type("N\n");
    EXPECT_EQ(h.console.readLine(">"), "N");
}

TEST(ReadLine, EscapeLeavesThePromptAloneWithTheCursorAfterIt) {
    Headless h;
    h.host.type("TAKE SWORD\x1b");
    EXPECT_THROW(h.console.readLine(">"), console::ProgramExit);  // input ends after Esc
    // The row ended by the end of input shows the prompt alone.
    ASSERT_FALSE(h.host.lines().empty());
    EXPECT_EQ(h.host.lines().back(), ">");
}

TEST(ReadLine, The256thPrintableKeyIsIgnored) {
    Headless h;
    h.host.type(std::string(300, 'A') + "\n");
    const std::string line = h.console.readLine(">");
    EXPECT_EQ(line.size(), 255u);
    // The prompt and 255 characters: 256 cells, so the cursor ended on row 4 column 17;
    // the line end moves it to row 5.
    EXPECT_EQ(h.console.screen().cursorRow(), 5);
}

TEST(ReadLine, ErasingAcrossARowBoundaryGoesBackToColumn80) {
    Headless h;
    h.host.type(std::string(80, 'A') + "\b\b\n");  // prompt + 80 fills row 1 and one of row 2
    EXPECT_EQ(h.console.readLine(">"), std::string(78, 'A'));
    EXPECT_EQ(trimmedRow(h.console.screen(), 1), ">" + std::string(78, 'A'));
    EXPECT_EQ(trimmedRow(h.console.screen(), 2), "");
}

TEST(ReadLine, CursorIsVisibleOnlyWhileWaitingForKeys) {
    Headless h;
    h.host.type("N\n");
    EXPECT_FALSE(h.console.screen().cursorVisible());
    h.console.readLine(">");
    EXPECT_TRUE(h.host.cursorVisibleAtLastKey());
    EXPECT_FALSE(h.console.screen().cursorVisible());
}

TEST(ReadLine, EndOfInputEndsTheProgramWithStatusZeroAfterTheSoundDrains) {
    Headless h;
    h.console.playTone(600, 1);
    try {
        h.console.readLine(">");
        FAIL() << "readLine returned at end of input";
    } catch (const console::ProgramExit& exit) {
        EXPECT_EQ(exit.status, 0);
    }
    EXPECT_TRUE(h.host.finished());
    EXPECT_GE(h.clock.now(), console::noteTicksToNanos(32));
}

TEST(ReadLine, InterruptEndsAtOnceWithItsStatusAndDropsTheSound) {
    Headless h;
    h.console.playMusic("L2MBO6AO5AO4AO3AO2AO1A");
    h.host.press({console::KeyCode::Interrupt, 0, 130});
    try {
        h.console.readLine(">");
        FAIL();
    } catch (const console::ProgramExit& exit) {
        EXPECT_EQ(exit.status, 130);
    }
    EXPECT_EQ(h.clock.now(), 0);  // no waiting for the music
    EXPECT_EQ(h.sound.waitingCount(), 0u);
}

// Given the end-of-file key on a line that holds something, then it is ignored; once the
// line is empty again it ends the input, as a terminal's own line editor has it.
TEST(ReadLine, TheEndOfFileKeyEndsOnlyAnEmptyLine) {
    Headless h;
    const console::Key endIfEmpty{console::KeyCode::EndIfEmpty};
    h.host.type("N");
    h.host.press(endIfEmpty);
    h.host.type("\n");
    EXPECT_EQ(h.console.readLine(">"), "N");
    h.host.type("S\b");
    h.host.press(endIfEmpty);
    h.host.type("E\n");  // never read
    try {
        h.console.readLine(">");
        FAIL() << "readLine returned after the end-of-file key on an empty line";
    } catch (const console::ProgramExit& exit) {
        EXPECT_EQ(exit.status, 0);
    }
    EXPECT_TRUE(h.host.finished());
    EXPECT_EQ(h.host.keysLeft(), 2u);
    EXPECT_EQ(h.host.lines().back(), ">");
}
