#pragma once

// The texts a player sees, written out once for the tests that compare whole replies: how
// each room shows itself, how each item is listed, and the replies that recur.

#include <map>
#include <string>
#include <vector>

#include "game/world/room_table.h"
#include "game/world/world_state.h"

namespace testing_support::texts {

// The game's first screen, down to its first prompt.
inline const std::vector<std::string> firstScreen{
    "YOU KNOW THERE IS GOLD SOMEWHERE IN THIS HOUSE!",
    "YOU CAN'T FIND IT BECAUSE YOUR QUOBB VELDRAKE!",
    "YOUR ROOM.",
    "",
    "THERE ISN'T MUCH IN THIS EMPTY ROOM THESE DAYS.",
    "THE SHUTTLE IS HERE.",
    "THE GLASS IS HERE.",
    ">",
};

inline const std::map<game::world::RoomId, std::vector<std::string>>& banners() {
    namespace rooms = game::world::rooms;
    static const std::map<game::world::RoomId, std::vector<std::string>> table{
        {rooms::yourRoom, {"YOUR ROOM.", "", "THERE ISN'T MUCH IN THIS EMPTY ROOM THESE DAYS."}},
        {rooms::topOfStairs, {"THE TOP OF THE STAIRS"}},
        {rooms::sisters, {"YOUR SISTER'S ROOM"}},
        {rooms::hallBrothIntersect, {"THE HALLWAY-BROTHER'S ROOM INTERSECTION"}},
        {rooms::brothers, {"BROTHER'S ROOM"}},
        {rooms::cbIntersect, {"CLOSET-BATH INTERSECTION"}},
        {rooms::closet, {"THE CLOSET"}},
        {rooms::bathroom, {"THE BATHROOM", "", "IT SMELLS LIKE GASOLINE IN HERE."}},
        {rooms::bathroomShower, {"THE SHOWER"}},
        {rooms::downstairs, {"DOWNSTAIRS!", "THE SOUND,OF TAPS,CAN BE HEARD FROM ALL AROUND."}},
        {rooms::deposit, {"DEPOSIT ROOM"}},
    };
    return table;
}

inline const std::vector<std::string>& banner(game::world::RoomId room) { return banners().at(room); }

// Indexed by ItemId; 0 unused.
inline const std::vector<std::string>& hereLines() {
    static const std::vector<std::string> lines{
        "",
        "THE SEATBELT IS HERE.",
        "THE SWORD IS HERE.",
        "THE HOOK IS HERE.",
        "THE SHUTTLE IS HERE.",
        "THE GLASS IS HERE.",
        "THE AIRBAG IS HERE.",
        "THE TOWEL IS HERE.",
        "THE NUGGETS ARE HERE.",
        "THE BAR OF GOLD IS HERE.",
        "THE PIPE IS HERE.",
        "THE DIAMOND IS HERE.",
    };
    return lines;
}

// Indexed by ItemId; 0 unused.
inline const std::vector<std::string>& carriedLines() {
    static const std::vector<std::string> lines{
        "",           "THE SEATBELT.", "THE SWORD.",       "THE HOOK.", "THE SHUTTLE.", "THE GLASS.", "THE AIRBAG.",
        "THE TOWEL.", "THE NUGGETS.",  "THE BAR OF GOLD.", "THE PIPE.", "THE DIAMOND.",
    };
    return lines;
}

// A room's banner and the lines of the items lying in it, as an entry shows it.
inline std::vector<std::string> entryOf(const game::world::WorldState& state, game::world::RoomId room) {
    std::vector<std::string> lines = banner(room);
    for (game::world::ItemId item = game::world::firstItem; item <= game::world::lastItem; ++item) {
        if (state.itemLocation[item] == room) lines.push_back(hereLines()[item]);
    }
    return lines;
}

// The inventory as the state has it.
inline std::vector<std::string> inventoryOf(const game::world::WorldState& state) {
    std::vector<std::string> lines{"YOU ARE CARRYING:"};
    for (game::world::ItemId item = game::world::firstItem; item <= game::world::lastItem; ++item) {
        if (state.itemLocation[item] != game::world::carried) continue;
        const bool gassed = item == game::world::items::shuttle && state.shuttleGassed == 1;
        lines.push_back(gassed ? "YOUR SHUTTLE HAS GAS IN IT!" : carriedLines()[item]);
    }
    return lines;
}

inline constexpr const char* taken = "TAKEN.";
inline constexpr const char* cannotTake = "YOU ALREADY HAVE IT OR IT'S NOT IN THIS ROOM.";
inline constexpr const char* dropped = "DROPPED.";
inline constexpr const char* cannotDrop = "YOU MIGHT BE ABLE TO DROP IT IF YOU HAD IT!";
inline constexpr const char* milkSpills = "THE MILK TIPS OVER AND SPILLS ON THE THE STAIRS!";
inline constexpr const char* towelSoaks = "THE TOWEL SLIDES DOWN THE STAIRS AND SOAKS UP THE MILK!";
inline constexpr const char* useTake = "THAT IS NOT A USABLE COMMAND;USE TAKE PLEASE!";
inline constexpr const char* wall = "YOU BANG INTO THE WALL.";
inline constexpr const char* cannotRemove = "YOU CAN'T REMOVE THAT.";
inline constexpr const char* needShuttle = "YOU WOULD NEED THE SHUTTLE FOR THAT.";
inline constexpr const char* carrying = "YOU ARE CARRYING:";

}  // namespace testing_support::texts
