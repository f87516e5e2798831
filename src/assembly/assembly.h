#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/front_end.h"
#include "console/recording.h"
#include "console/sound_queue.h"

namespace assembly {

class Assembly;

// What a game is put together from, as the program's options or the page's arguments give
// it. The program and the page differ only in what they hand in: a front end, a real clock,
// the sound outputs they can open, and where recordings go.
struct Options {
    bool fast = false;  // virtual time: no waits, no pacing
    bool mute = false;  // no sound from a device
    int volumePercent = 50;
    bool flatSpeaker = false;  // the square waves as synthesised, not voiced like a small speaker
    std::string wavPath;       // the sound also written to this file ("": not)
    // The front end shows every state a cell takes for a frame (not lines to a reader).
    bool paced = true;
    // Asked for; a replay and a saved game bring their own.
    console::RecordedOptions shown;
    // Keys played in place of the keyboard.
    std::optional<console::Recording> replay;
    // A saved game: played again at once, silently, then on from the keyboard, each new key
    // handed to `continueWrite`; `caughtUp` is told once the game is heard again (perhaps
    // before its console exists: a game with nothing to play again catches up at once).
    std::optional<console::Recording> continued;
    console::ContinuingFrontEnd::Writer continueWrite = nullptr;
    void* continueContext = nullptr;
    void (*caughtUp)(void* context, Assembly& assembled) = nullptr;
    // Every key the game is given, recorded to `record` (null: not recorded).
    console::RecordingFrontEnd::Writer record = nullptr;
    void* recordContext = nullptr;
};

// The options the game is shown with: those asked for, as a replay and then a saved game
// change them.
console::RecordedOptions effectiveShownOptions(const Options& options);

// A sound output the game can be heard on, as the front ends' table has front ends: opened
// in the table's order, each chosen one handing on what it is given to the one opened before
// it (`next`, null for the first); the game is heard on the last. None chosen: silence.
struct SoundOutputRow {
    std::string_view name;
    bool (*chosen)(const Options& options);
    // Null, with a line for the player in `whyNot` ("" when the program was stopped
    // meanwhile), when it cannot open; the game is then not put together.
    std::unique_ptr<console::SoundOutput> (*open)(void* platform, const console::Clock& clock, const Options& options,
                                                  console::SoundOutput* next, std::string& whyNot);
};

// The usual choices: a device when there is time to hear it and it is not muted, a file
// when one is named.
bool heardOnDevice(const Options& options);
bool wavAskedFor(const Options& options);

// A game put together: its clocks, its sound, the front ends standing in front of the
// player's (replay, saved game, recording) and the console. Built only whole, by `build`.
class Assembly {
public:
    // `realClock` is the game's time unless it is fast; `platform` is handed to the rows'
    // openers. Null, with why not, when a sound output cannot open.
    static std::unique_ptr<Assembly> build(console::FrontEnd& frontEnd, console::Clock& realClock, Options options,
                                           std::span<const SoundOutputRow> outputs, void* platform,
                                           std::string& whyNot);
    ~Assembly();
    Assembly(const Assembly&) = delete;
    Assembly& operator=(const Assembly&) = delete;

    console::Console& console() { return *console_; }
    // The clock the game runs on, and the one it is played in once caught up (the same but
    // for a saved game).
    console::Clock& clock() { return *clock_; }
    console::Clock& gameClock() { return *gameClock_; }
    console::SoundQueue& sound() { return *sound_; }
    // Where the game is heard (null: silence), and the outputs opened, by their row's name.
    console::SoundOutput* heard() const { return heard_; }
    const std::vector<std::string_view>& outputNames() const { return outputNames_; }
    const console::RecordedOptions& shown() const { return shown_; }
    // The front end the console reads its keys from: the last of the chain.
    console::FrontEnd& frontEnd() { return *frontEnd_; }
    // The player's own front end, behind the chain.
    console::FrontEnd& player() { return *player_; }
    // The chain's links, null when not there.
    console::ReplayFrontEnd* replay() { return replay_ ? &*replay_ : nullptr; }
    console::ContinuingFrontEnd* continuing() { return continuing_ ? &*continuing_ : nullptr; }
    console::RecordingFrontEnd* recorder() { return recorder_ ? &*recorder_ : nullptr; }
    // Time jumps: virtual time, or a saved game still being played again.
    bool jumps() const { return fast_ || (catchUp_ && !catchUp_->caughtUp()); }
    bool virtualTime() const { return fast_; }
    // The Caps Lock the game has now (before its console exists: the one it starts with).
    bool capsLock() const { return console_ ? console_->capsLock() : shown_.caps; }

private:
    Assembly() = default;
    static void continueWrite(void* self, std::string_view text);
    static void caughtUp(void* self);

    bool fast_ = false;
    console::VirtualClock virtualClock_;
    console::Clock* gameClock_ = nullptr;
    std::optional<console::CatchUpClock> catchUp_;
    console::Clock* clock_ = nullptr;
    std::vector<std::unique_ptr<console::SoundOutput>> outputs_;
    std::vector<std::string_view> outputNames_;
    console::SoundOutput* heard_ = nullptr;
    std::optional<console::SoundQueue> sound_;
    console::RecordedOptions shown_;
    console::ContinuingFrontEnd::Writer continueWrite_ = nullptr;
    void* continueContext_ = nullptr;
    void (*caughtUpHook_)(void* context, Assembly& assembled) = nullptr;
    std::optional<console::ReplayFrontEnd> replay_;
    std::optional<console::ContinuingFrontEnd> continuing_;
    std::optional<console::RecordingFrontEnd> recorder_;
    console::FrontEnd* frontEnd_ = nullptr;
    console::FrontEnd* player_ = nullptr;
    std::optional<console::Console> console_;
};

}  // namespace assembly
