#pragma once

#include <deque>
#include <limits>
#include <optional>

#include "console/console.h"
#include "game/presentation/presentation.h"
#include "game/world/world_state.h"

namespace game {

struct GameOptions {
    // The title is not shown; its letters are read past, so a win still shows its own.
    bool skipTitle = false;
    // Told the state after every command line the game has handled in full (a room entered,
    // a deposit counted), before the next prompt. Lines that end the program are not told.
    world::StateObserver afterLine = {};
};

// Where the room loop stands between two lines: all it needs to go on from a prompt.
struct LoopPosition {
    // The room prompted in; in the deposit room, the room entered when the player leaves it.
    world::RoomId room = world::rooms::yourRoom;
    // The deposit room's own prompt loop is running.
    bool inDepositRoom = false;
    friend bool operator==(const LoopPosition&, const LoopPosition&) = default;
};

// One run's game: the console it plays on, the one WorldState, the letter list and where
// the room loop stands. It never blocks, for a key or for a time: whoever owns the keyboard
// hands each key to `key`, and whoever owns the clock calls `advance` when the time it
// names has come, so every front end, a test and a stepping program drive it alike.
struct Game {
    explicit Game(console::Console& console) : console(console) {}
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The program up to its first wait for a key: the title (or its letters read past),
    // startGame, the first room and its prompt, queued on the console and played as far as
    // the clock allows. Called once.
    void start(const GameOptions& options);
    // One key. A key for the line is held until the console has played all it was given;
    // a line that Enter ends is then handled in full, up to the next prompt or to the end
    // of the program. An Interrupt ends the program at once. Ignored once it has ended.
    void key(const console::Key& key);
    // Plays what is due on the console's clock and hands held keys on. Returns when to call
    // again, or nothing: the game waits for a key (or has ended).
    // Inline over a plain number, as the console's advance is: GCC makes a returned optional
    // on the stack and reads its flag back within a word, a stalled load on every key.
    std::optional<console::Nanos> advance() {
        const console::Nanos due = advanceDue();
        return due == noneDue ? std::nullopt : std::optional(due);
    }
    // advance's due time, or noneDue when it would return nothing.
    static constexpr console::Nanos noneDue = std::numeric_limits<console::Nanos>::min();
    console::Nanos advanceDue();
    // The game is at a prompt with nothing held: the next key is handled at once.
    bool wantsKey() const { return !ended() && held.empty() && console.idle() && console.reading(); }
    bool ended() const { return exitStatus.has_value(); }
    // Hands `key` to the line being read now.
    void take(const console::Key& key);
    // Where the game stands between two keys, beside its world: the letter, the room loop's
    // place, won and ended. Not the moves, so that a line that changes nothing writes the same.
    void savePlace(console::StateWriter& out) const;
    // Reads back what `savePlace` wrote; throws console::StateError on bytes it never writes.
    void loadPlace(console::StateReader& in);

    console::Console& console;
    world::WorldState state;
    presentation::LetterList letters;
    world::StateObserver afterLine;
    LoopPosition position;
    // Command lines read so far.
    int moves = 0;
    // The game was won: the victory is showing, or has ended the program.
    bool won = false;
    // Set once the program has ended: the status it returns to the operating system.
    std::optional<int> exitStatus;
    // Keys given before the console had played up to its prompt, in order.
    std::deque<console::Key> held;
};

// Prints the two opening lines and puts the eleven items in their starting places.
void startGame(console::Console& console, world::WorldState& state);

// The program on `game`, for tests and other drivers whose keys never need waiting for: the
// console's clock waited on for each time (a virtual clock jumps), a key taken from the
// console's front end when the game wants one (one due at a time waited for; none ready:
// the end of input), until the game ends. Returns the exit status. `game` is played once.
// The program and the page run assembly::Driver instead, which waits for keys too.
int runGame(Game& game, const GameOptions& options);
// The same on a Game of its own.
int runGame(console::Console& console, const GameOptions& options = {});

}  // namespace game
