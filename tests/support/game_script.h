#pragma once

// Helpers for tests that play the game through Headless: scripts of command lines, the
// transcript cut into exchanges (one prompt row and what the game printed after it), and
// checks on the state the game ended in.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "console/clock.h"
#include "console/sound_queue.h"
#include "game_harness.h"
#include "headless.h"
#include "recording_output.h"
#include "game/world/room_table.h"
#include "game/world/world_state.h"

namespace testing_support {

using Lines = std::vector<std::string>;

// The keys that type each line and press Enter after it.
std::string keysFor(const Lines& lines);
// `a` followed by `b`.
Lines operator+(Lines a, const Lines& b);

namespace script {
// From "YOUR ROOM" to the room `key` by the shortest walk, taking nothing. Upstairs only.
Lines walkTo(game::world::RoomId room);
// Everything the ride needs, from the start of the game to the top of the stairs: gas, milk
// spilled, sword attached, hook and airbag carried, seatbelt left in the sister's room.
Lines preparedAtTopOfStairs();
// The prepared ride taken: the game stands in "DOWNSTAIRS" on its first arrival.
Lines arrivedDownstairs();
// Downstairs with the four valuables carried, then into the deposit room.
Lines inDepositRoomWithValuables();
// The glass taken and dropped at the top of the stairs: the milk is spilled there.
Lines milkSpilled();
// After the first ride: the towel fetched and dropped onto the milk at the top of the
// stairs, then down again. The towel with the milk in it lies downstairs, where the player is.
Lines milkInTowelDownstairs();
// Items 1 to 7 carried, standing in the shower.
Lines carryingEverythingUpstairs();
}  // namespace script

// One prompt row (its text after ">") and the rows printed after it, up to the next prompt.
struct Exchange {
    std::string echo;
    Lines output;
};

// The transcript cut at every prompt row; rows before the first prompt are left out.
std::vector<Exchange> exchanges(const Lines& transcript);
// The rows before the first prompt: the opening lines and the first room.
Lines beforeFirstPrompt(const Lines& transcript);

// A whole game played to the end of its keys (or to its end inside the game).
struct Played {
    int status = -1;
    bool finished = false;
    std::size_t keysLeft = 0;
    std::vector<Exchange> exchanges;
    game::world::WorldState state;
};
Played play(const Lines& lines);

// What the game printed in answer to line number `index` (from 0) of the script; empty if
// the game never read that line.
Lines replyTo(const Played& played, std::size_t index);

// A check on the state a game ended in: the locations of some items and the values of some
// fields. Anything not named is not checked.
struct StateCheck {
    std::vector<std::pair<game::world::ItemId, game::world::Location>> locations = {};
    std::vector<std::pair<float game::world::WorldState::*, float>> numbers = {};
    std::optional<game::world::RoomId> room = {};  // checked if set
};
void expectState(const game::world::WorldState& state, const StateCheck& check);

// The names that field pointers print under in a failure.
std::string_view fieldName(float game::world::WorldState::*field);

// One row of a table of commands: given these lines, the line under test prints exactly
// `expected` (and nothing else: no banner, no list), the prompt comes back, and the game ends
// up as `then` says.
struct CommandCase {
    std::string name;  // letters, digits and underscores: it names the test
    Lines given;
    std::string line;
    Lines expected;
    StateCheck then = {};
};
void PrintTo(const CommandCase& c, std::ostream* os);
// Plays the row and checks it.
void expectCommand(const CommandCase& c);

// Every entry the sound queue was given, with the time of the append and how many rows the
// transcript held then (so each entry can be told to the command that queued it).
class SoundLog {
public:
    struct Queued {
        console::SoundEntry entry;
        console::Nanos at;
        std::size_t rowsBefore;
    };
    SoundLog(session::Session& session, const ScriptedFrontEnd& host);
    SoundLog(const SoundLog&) = delete;
    SoundLog& operator=(const SoundLog&) = delete;
    const std::vector<Queued>& queued() const { return queued_; }

private:
    const ScriptedFrontEnd& host_;
    std::vector<Queued> queued_;
    RecordingOutput recorder_;
};

// Timer divisors of one note name (A, B, C or D) in octaves 6 down to 1, as the game's music
// strings play it: a half note each, 510 note ticks sounding and 72 silent.
std::vector<console::SoundEntry> halfNotesDownTheOctaves(char note);
// One tone of one clock tick at `hz`.
console::SoundEntry oneTickTone(int hz);

// When the last of `log` has sounded in full, entries starting as soon as they are appended
// to an idle queue and otherwise right after the one ahead of them.
console::Nanos endOfLastSound(const std::vector<std::pair<console::SoundEntry, console::Nanos>>& appended);

// A location as the game's text names it: a room key, "I" or "".
std::string_view locationText(game::world::Location location);

}  // namespace testing_support

// How failures show rooms and locations: by their key text.
namespace game::world {
void PrintTo(RoomId room, std::ostream* os);
void PrintTo(const Location& location, std::ostream* os);
std::ostream& operator<<(std::ostream& os, RoomId room);
std::ostream& operator<<(std::ostream& os, const Location& location);
}  // namespace game::world
