#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/front_end.h"
#include "console/sound_queue.h"
#include "game/loop/game.h"
#include "game/world/world_state.h"

namespace testing_support {

// Keys for a script: '\n' is Enter, '\b' Backspace, '\x1b' Esc and '\x01' the Left arrow;
// any other byte is a character key.
std::vector<console::Key> keysOf(std::string_view keys);

// A front end with no device: keys come from a script, and every row that a line end
// leaves is read from the console's transcript, so a test can read the game's text.
class ScriptedFrontEnd final : public console::FrontEnd, public console::TranscriptReader {
public:
    // Queues the keys of a script (see keysOf). After the script: end of input.
    void type(std::string_view keys);
    void press(const console::Key& key) { keys_.push_back(key); }

    void show(const console::Screen&) override { ++shows_; }
    std::optional<console::Key> takeKey() override;
    console::WaitOn waitOn() const override { return {}; }
    void rowLeft(std::string_view row) override { lines_.emplace_back(row); }
    void finish(const console::Screen& screen) override;

    // Rows as they stood when the cursor left them by a line end, trailing blanks trimmed.
    const std::vector<std::string>& lines() const { return lines_; }
    void clearLines() { lines_.clear(); }
    bool finished() const { return finished_; }
    std::size_t keysLeft() const { return keys_.size() - next_; }
    // Whether the cursor was visible each time a key was asked for.
    bool cursorVisibleAtLastKey() const { return cursorVisibleAtKey_; }
    // Reads `console`'s screen and transcript.
    void watch(console::Console& console);
    // Looks at `screen` when a key is asked for (the cursor's visibility).
    void watchScreen(const console::Screen* screen) { screen_ = screen; }

private:
    std::vector<console::Key> keys_;
    std::size_t next_ = 0;
    std::vector<std::string> lines_;
    std::size_t shows_ = 0;
    bool finished_ = false;
    bool cursorVisibleAtKey_ = false;
    const console::Screen* screen_ = nullptr;
};

// One whole console on a virtual clock with scripted keys, and no game: for the console's
// own tests, and for the game's entry as the real front ends drive it. Whole games are
// played on the stepping session (game_harness.h).
struct Headless {
    console::VirtualClock clock;
    console::SoundQueue sound{clock};
    ScriptedFrontEnd host;
    console::Console console{host, clock, sound};

    Headless() { host.watch(console); }
};

// A row of the screen without its trailing blanks.
std::string trimmedRow(const console::Screen& screen, int row);

}  // namespace testing_support
