#pragma once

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
// the room loop stands. It never blocks for a key: whoever owns the keyboard hands each key
// to `key`, so a blocking front end, a test and a stepping program drive it alike.
struct Game {
    explicit Game(console::Console& console) : console(console) {}
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The program up to its first wait for a key: the title (or its letters read past),
    // startGame, the first room and its prompt. Called once.
    void start(const GameOptions& options);
    // One key for the line being read. A line that Enter ends is handled in full, up to the
    // next prompt or to the end of the program. Ignored once the program has ended.
    void key(const console::Key& key);
    bool ended() const { return exitStatus.has_value(); }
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
};

// Prints the two opening lines and puts the eleven items in their starting places.
void startGame(console::Console& console, world::WorldState& state);

// The program on `game`, with keys from the console's front end until the game ends.
// Returns the exit status. `game` is played once.
int runGame(Game& game, const GameOptions& options);
// The same on a Game of its own.
int runGame(console::Console& console, const GameOptions& options = {});

}  // namespace game
