#include <array>
#include <string_view>

#include "game/commands/commands.h"
#include "game/commands/verbs.h"
#include "console/console.h"
#include "game/world/room_table.h"

namespace game::commands {

namespace {

using console::Console;
using world::WorldState;

void refuseGet(Console& console, WorldState&) { console.printLine("THAT IS NOT A USABLE COMMAND;USE TAKE PLEASE!"); }

// A compass word the room has no exit for; up and down are not walls and stay silent.
bool bangIntoWall(Console& console, WorldState& state) {
    using enum world::Word;
    for (world::Word w : {North, South, West, East}) {
        if (world::isWord(w, state.command)) {
            console.printLine("YOU BANG INTO THE WALL.");
            return true;
        }
    }
    return false;
}

struct PrefixRow {
    std::string_view word;
    void (*handle)(Console&, WorldState&);
};

// Prefix words, tried first and in this order; the first match owns the line for good.
constexpr std::array<PrefixRow, 5> prefixRows{{
    {verbs::remove.word, removeItem},
    {verbs::drop.word, dropItem},
    {verbs::take.word, takeItem},
    {verbs::get.word, refuseGet},
    {verbs::inventory.word, showInventory},
}};

// Then whole-line handlers, in this order; each either takes the line or leaves no trace.
constexpr std::array<bool (*)(Console&, WorldState&), 4> lineRows{
    wearSeatbelt,
    putSwordOnShuttle,
    bangIntoWall,
    examineItem,
};

}  // namespace

bool isItemPhrase(std::string_view command, std::string_view verb, world::ItemId item) {
    const std::string_view name = world::itemName(item);
    return command.size() == verb.size() + 1 + name.size() && command.starts_with(verb) &&
           command[verb.size()] == ' ' && command.ends_with(name);
}

void dispatchCommand(Console& console, WorldState& state) {
    for (const PrefixRow& row : prefixRows) {
        if (std::string_view(state.command).starts_with(row.word)) {
            row.handle(console, state);
            return;
        }
    }
    for (auto handle : lineRows) {
        if (handle(console, state)) return;
    }
    // Anything else is ignored without a word, on purpose.
}

}  // namespace game::commands
