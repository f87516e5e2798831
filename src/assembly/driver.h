#pragma once

#include <cstddef>
#include <optional>

#include "assembly/assembly.h"
#include "console/clock.h"
#include "console/front_end.h"
#include "game/loop/game.h"

namespace assembly {

// When to call the driver again: once the game's clock reaches `at` (none: no time), or once
// what `keys` names is ready, whichever comes first. Nothing more once `ended`.
struct Next {
    bool ended = false;
    std::optional<console::Nanos> at;
    console::WaitOn keys;
    friend bool operator==(const Next&, const Next&) = default;
};

// The one loop of a game, which the program and the page both run: it plays what is due,
// hands on each key the chain in front of the player gives (replay, saved game, recording, the
// player's front end), and says when to call it next. It never waits: the program waits once
// on what it names (sys::Waiter, keys and time together), the page sets a timer or waits for
// its next event. In real time a key is taken as soon as it is there (up to maxTakenAhead
// held), and the game holds it until it reads a line; in virtual time the time jumps, and a
// key is taken when the game wants one. After the end it waits, as for any key, for a front end's closing key.
class Driver {
public:
    Driver(Assembly& assembly, const game::GameOptions& options) : assembly_(assembly), options_(options) {}
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // The first call starts the game (its title, or the first room).
    Next step();
    // The program must stop now, with `status` (a signal, the display gone): the chain gives
    // its stop as its next key (a recording notes it), or the driver makes one.
    void stop(int status);

    // The keys the game may hold before the driver takes no more: a line or two typed during
    // a pause, not a whole paste (whose rest stays unread, and unrecorded, should the game end).
    static constexpr std::size_t maxTakenAhead = 64;

    game::Game& game() { return game_; }
    // Once the game has ended: the status the program exits with.
    std::optional<int> exitStatus() const { return game_.exitStatus; }

private:
    void hand(const console::Key& key);

    Assembly& assembly_;
    game::GameOptions options_;
    game::Game game_{assembly_.console()};
    bool started_ = false;
    // A key that ends the input has been handed on: the chain is not asked again.
    bool inputEnded_ = false;
};

}  // namespace assembly
