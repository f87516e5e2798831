#pragma once

// A console on the virtual clock whose host lets a test look in while the program runs:
// copies of the screen as it stood before every clear, a hook on every show, a hook before
// every command line is read, the deepest stack frame that asked for a key, and every sound
// appended with its time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "headless.h"
#include "recording_output.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/front_end.h"
#include "console/screen.h"
#include "console/sound_queue.h"
#include "game/presentation/presentation.h"
#include "game/world/world_state.h"

namespace testing_support {

class ProbeFrontEnd final : public console::FrontEnd, public console::TranscriptReader {
public:
    struct Snapshot {
        console::Screen screen;
        console::Nanos at;
    };
    struct Row {
        std::string text;
        console::Nanos at;
    };
    // The screen as one show left it, and how many clears had come before.
    struct Frame {
        console::Screen screen;
        console::Nanos at;
        std::size_t clearingsBefore;
    };

    explicit ProbeFrontEnd(const console::Clock& clock) : clock_(clock) {}

    void type(std::string_view keys);
    void watchScreen(const console::Screen*) {}
    console::TranscriptReader* transcriptReader() override { return this; }

    void show(const console::Screen& screen) override;
    std::optional<console::Key> takeKey() override;
    console::WaitOn waitOn() const override { return {}; }
    void rowLeft(std::string_view row) override;
    void clearing(const console::Screen& screen) override;
    void finish(const console::Screen& screen) override;

    // Called with the screen on every show.
    std::function<void(const console::Screen&)> onShow;
    // Called before the first key of every command line is handed out.
    std::function<void()> onLineStart;
    // Rows as a line end left them are kept only while this is true.
    bool keepRows = true;
    // Every shown screen is kept while this is true.
    bool keepFrames = false;

    const std::vector<Row>& rows() const { return rows_; }
    const std::vector<Snapshot>& clearings() const { return clearings_; }
    const std::vector<Frame>& frames() const { return frames_; }
    std::size_t lineEnds() const { return lineEnds_; }
    bool finished() const { return finished_; }
    console::Nanos finishedAt() const { return finishedAt_; }
    std::size_t keysLeft() const { return keys_.size() - next_; }
    // The lowest frame address (the deepest call, the stack growing down) that showed a
    // prompt waiting for its line.
    std::uintptr_t deepestPrompt() const { return deepestPrompt_; }

private:
    const console::Clock& clock_;
    std::vector<console::Key> keys_;
    std::size_t next_ = 0;
    bool atLineStart_ = true;
    std::vector<Row> rows_;
    std::vector<Snapshot> clearings_;
    std::vector<Frame> frames_;
    std::size_t lineEnds_ = 0;
    bool finished_ = false;
    console::Nanos finishedAt_ = 0;
    std::uintptr_t deepestPrompt_ = UINTPTR_MAX;
    bool cursorWasVisible_ = false;
};

struct QueuedSound {
    console::SoundEntry entry;
    console::Nanos at;
};

// One console with a ProbeFrontEnd and a letter list, and no game: for the shows of the
// presentation on their own. Whole games are GameRig's (game_harness.h).
struct Rig {
    console::VirtualClock clock;
    console::SoundQueue sound{clock};
    ProbeFrontEnd host{clock};
    console::Console console{host, clock, sound};
    game::presentation::LetterList letters;
    std::vector<QueuedSound> sounds;
    RecordingOutput recorder{clock, [this](const RecordingOutput::Played& p) { sounds.push_back({p.entry, p.at}); }};

    Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // The title sequence alone, on `letters`.
    void runTitle();
    // Entries and times of `sounds`, from entry `from` on.
    std::vector<std::pair<console::SoundEntry, console::Nanos>> appended(std::size_t from = 0) const;
};

// The screen's text, row by row, trailing blanks trimmed.
std::vector<std::string> screenRows(const console::Screen& screen);

}  // namespace testing_support
