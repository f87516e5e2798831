#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "console/key_decoder.h"
#include "console/screen.h"
#include "console/sound_queue.h"
#include "console/transcript.h"
#include "game/loop/facts.h"
#include "game/world/world_state.h"

namespace session {

// How much a call gives back: the screen's rows cost more than the whole step.
enum class Detail : std::uint8_t { WithScreen, LinesOnly };

struct Options {
    // Start at the first room: the title is not shown (its letters are read past).
    bool skipTitle = false;
    // How raw keys are cut into keys: as a pipe's bytes, or as a terminal's reads.
    console::KeyDecoder::Source keySource = console::KeyDecoder::Source::Stream;
    // Told the state after every command line the game has handled in full.
    game::world::StateObserver afterLine = {};
    // Every call plays on in virtual time up to the next prompt (or the end). False: a call
    // returns once the game has taken it, and time goes on only by advance, for a program
    // that watches the title or the ride frame by frame.
    bool untilPrompt = true;
};

// What one call did, and where the game stands after it.
struct StepResult {
    // The lines the game wrote during the call, as its transcript gives them: for a step,
    // what the game answered (not the echo of the command); the prompt that waits next is
    // not among them.
    std::vector<std::string> lines;
    // The 25 rows of the screen, trailing blanks trimmed (none with Detail::LinesOnly).
    std::vector<std::string> screen;
    float score = 0;
    int maxScore = game::maxScore;  // the score that wins
    int moves = 0;                  // command lines read
    std::optional<game::world::RoomId> room;
    // The items carried and the items lying in the room, by the names the game's commands
    // take ("SWORD"), in the game's own order.
    std::vector<std::string_view> inventory;
    std::vector<std::string_view> itemsHere;
    // The rows of the game's progress table that hold, by name, in the table's order.
    std::vector<std::string_view> progress;
    bool done = false;
    bool won = false;
    // Once done: the status the program would exit with. A win, a death and the end of
    // input all end the program normally, with 0, so `won` is what tells them apart; the
    // front ends give other statuses only for a stop by a signal or a lost display.
    int exitStatus = 0;
};

// A line or a state the session cannot take; the game is left as it was.
struct BadInput : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// A step asked of a game that has ended; a reset or a restore plays again. A logic_error,
// as it was before it had a name, so callers that catch that go on working.
struct GameOver : std::logic_error {
    using std::logic_error::logic_error;
};

// One game that a program steps: a headless console on a virtual clock, driven one command
// line (or a few raw keys) at a time. Nothing blocks and no real time passes; every call
// returns at the next prompt, or at the end of the game (unless untilPrompt is off). Sessions are independent of one
// another, so threads may each step their own.
class Session {
public:
    // The longest command line a step takes; the line editor keeps its first 255 keys.
    static constexpr std::size_t maxLineBytes = 4096;
    // The most keys that wait for the game while it plays on (with untilPrompt off: typed
    // during the title, an answer or the ride), as many as a saved state holds. Keys that
    // would leave more waiting are refused whole, with BadInput, before any is typed.
    static constexpr std::size_t maxHeldKeys = std::size_t{1} << 16;
    // How far the session's virtual clock goes: about 146 years, far from where its sums
    // of times could overflow. A call that would take it further throws BadInput.
    static constexpr std::int64_t maxGameNanos = std::int64_t{1} << 62;

    explicit Session(const Options& options = {});
    ~Session();
    Session(Session&&) noexcept;
    Session& operator=(Session&&) noexcept;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Throws BadInput unless `line` is one a step takes: printable ASCII, at most maxLineBytes.
    static void checkLine(std::string_view line);

    // A new game, played up to its first prompt.
    StepResult reset(const Options& options = {}, Detail detail = Detail::WithScreen);
    // Types `line` and Enter. Only printable ASCII, at most maxLineBytes: anything else
    // throws BadInput; after the end of the game, throws GameOver.
    StepResult step(std::string_view line, Detail detail = Detail::WithScreen);
    // The same, into `out`, whose storage is reused: for callers that step games by the million.
    void step(std::string_view line, StepResult& out, Detail detail = Detail::WithScreen);
    // The same, with the answer's lines also in `text`, joined with a newline after each: one
    // copy of what the game wrote, for callers that read the answer whole.
    void step(std::string_view line, StepResult& out, std::string& text, Detail detail = Detail::WithScreen);
    // Raw key bytes, decoded as a pipe's would be (escape sequences whole); after the end
    // of the game they are ignored. Keys that would leave more than maxHeldKeys waiting
    // throw BadInput, and change nothing.
    StepResult keys(std::string_view bytes, Detail detail = Detail::WithScreen);
    // One key as a front end gives it (a character by its code point, a stop with an exit
    // status 0 to 255; any other throws BadInput); after the end of the game it is ignored.
    StepResult press(const console::Key& key, Detail detail = Detail::WithScreen);
    // The end of input, as Ctrl-D on an empty line: the game ends.
    StepResult endInput(Detail detail = Detail::WithScreen);
    // Lets `milliseconds` of virtual time pass (0 to maxAdvanceMillis), playing what falls
    // due in it: the title, music or the ride seen as it goes. At a prompt, only the sound
    // plays on.
    static constexpr std::int64_t maxAdvanceMillis = 24LL * 3600 * 1000;
    StepResult advance(std::int64_t milliseconds, Detail detail = Detail::WithScreen);
    // Plays on in virtual time up to the next prompt or the end, as every call does with
    // untilPrompt: what a line typed ahead waits for.
    StepResult playToPrompt(Detail detail = Detail::WithScreen);

    // The whole game and its screen, as versioned bytes, at any moment: in the middle of
    // the title, music or the ride too.
    std::string state() const;
    // Goes back to a state from `state`; a state cut short, damaged or from another program
    // throws BadInput and changes nothing. Every field is checked, not only the checksum:
    // a state restored is one the game can be in, whose text is the game's own printable
    // characters, whose numbers, places and queues are in range, and which `state` writes
    // back byte for byte.
    void restore(std::string_view snapshot);
    // A hash of the world alone: the same for any two states whose games go on alike,
    // whatever their screens and move counts.
    std::uint64_t stateHash() const;
    // The commands that would change the world here, each tried on a copy.
    std::vector<std::string> validActions() const;
    // The same as one flag for each of candidateActions(), in its order: 1 for valid.
    void validActionMask(std::vector<std::uint8_t>& mask) const;
    // Every line validActions tries (the game's candidate actions).
    static const std::vector<std::string>& candidateActions();

    // The options of the game being played (the last reset's).
    const Options& options() const { return options_; }
    const game::world::WorldState& world() const;
    const console::Screen& screen() const;
    std::vector<std::string> screenRows() const;
    float score() const;
    int moves() const;
    bool done() const;
    // The game waits at a prompt with all it was given played: the next line is read at once.
    bool atPrompt() const;
    bool won() const;
    int exitStatus() const;
    // The game's own clock: how much virtual time it has played.
    std::int64_t gameTimeNanos() const;
    const console::Clock& clock() const;
    // The 1-based number of the title letter the game reads next.
    std::size_t letterPosition() const;
    // Where the game stands now, with no lines.
    StepResult status(Detail detail = Detail::WithScreen) const;
    void status(Detail detail, StepResult& out) const;

    // Sounds are handed to `output` from now on (null: none); a watcher of the transcript
    // is told all the text from now on, as it is written.
    void setSoundOutput(console::SoundOutput* output);
    void setWatcher(console::TranscriptReader* watcher);
    // Told every screen as the console shows it, and the last one as the game ends.
    using ShowWatcher = std::function<void(const console::Screen&, bool last)>;
    void setShowWatcher(ShowWatcher watcher);

private:
    struct Run;
    // Throw BadInput, with nothing typed, if typing the keys (or the line and Enter) would
    // leave more than maxHeldKeys waiting.
    void checkRoomFor(const std::vector<console::Key>& keys) const;
    void checkRoomForLine(std::string_view line) const;
    // Throws BadInput once the clock has gone past maxGameNanos: nothing more is played.
    void checkClock() const;
    StepResult finishCall(bool dropEcho, Detail detail);
    void finishCall(bool dropEcho, Detail detail, StepResult& out, std::string* text = nullptr);
    // One clock for every game the session plays: virtual time only goes on.
    std::unique_ptr<console::VirtualClock> clock_;
    std::unique_ptr<Run> run_;
    Options options_;
    console::SoundOutput* output_ = nullptr;
    console::TranscriptReader* watcher_ = nullptr;
    ShowWatcher showWatcher_;
};

// A world as numbers for a learner, each 0 or 1 but the score's: the room (one for each room,
// in RoomId order), the items carried and the items lying here (one for each item, in item
// order), the preparations (seatbelt worn, sword on the shuttle, milk on the stairs, shuttle
// gassed, the ride survived, milk in the towel) and the score over 100.
inline constexpr std::size_t compactRooms = 0;
inline constexpr std::size_t compactCarried = compactRooms + game::world::roomCount;
inline constexpr std::size_t compactHere = compactCarried + (game::world::lastItem - game::world::firstItem + 1);
inline constexpr std::size_t compactFlags = compactHere + (game::world::lastItem - game::world::firstItem + 1);
inline constexpr std::size_t compactScore = compactFlags + 6;
inline constexpr std::size_t compactObservationSize = compactScore + 1;
// Writes compactObservationSize numbers to `out`.
void compactObservation(const game::world::WorldState& state, float* out);

// The checksum a saved state ends with, of all its bytes before it (written as eight bytes,
// little-endian): for tools that make states, and for tests that damage them.
std::uint64_t stateChecksum(std::string_view bytes);

// The key of a room as the game's text names it ("YOUR ROOM"); "" for none.
std::string_view roomName(std::optional<game::world::RoomId> room);
// The room as the game prints it, its banner's first line ("THE TOP OF THE STAIRS"); "" for none.
std::string_view roomTitle(std::optional<game::world::RoomId> room);

}  // namespace session
