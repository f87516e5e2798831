#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game_script.h"
#include "game/world/room_table.h"

namespace {

namespace rooms = game::world::rooms;
using game::world::RoomId;

// Every room the game can name, with the key text that names it.
const std::vector<std::pair<RoomId, std::string>> roomKeys{
    {rooms::yourRoom, "YOUR ROOM"},
    {rooms::topOfStairs, "TOP OF STAIRS"},
    {rooms::sisters, "YOUR SISTER'S"},
    {rooms::hallBrothIntersect, "HALL-BROTH INTERSECT"},
    {rooms::brothers, "YOUR BROTHER'S"},
    {rooms::cbIntersect, "C-B INTERSECT"},
    {rooms::closet, "CLOSET"},
    {rooms::bathroom, "BATHROOM"},
    {rooms::bathroomShower, "BATHROOM SHOWER"},
    {rooms::downstairs, "DOWNSTAIRS"},
    {rooms::deposit, "DEPOSIT"},
};

// Given every room, when its row is looked up, then it is that room's own row, under its key,
// and no two rooms share a row or a key.
TEST(RoomTable, EveryRoomHasItsOwnRow) {
    ASSERT_EQ(roomKeys.size(), game::world::roomCount);
    std::set<const game::world::Room*> rows;
    std::set<std::string> keys;
    for (const auto& [room, key] : roomKeys) {
        SCOPED_TRACE(key);
        const game::world::Room& row = game::world::roomById(room);
        EXPECT_EQ(row.id, room);
        EXPECT_EQ(game::world::roomKey(room), key);
        EXPECT_FALSE(row.title.empty());
        rows.insert(&row);
        keys.insert(std::string(row.key));
    }
    EXPECT_EQ(rows.size(), game::world::roomCount);
    EXPECT_EQ(keys.size(), game::world::roomCount);
}

// Given a room number that names no room (only a cast can make one), when its row is looked
// up, then the lookup fails loudly instead of handing out the first room.
TEST(RoomTable, ANumberThatNamesNoRoomFailsLoudly) {
    for (int bad : {static_cast<int>(game::world::roomCount), 12, 200, 255}) {
        EXPECT_THROW((void)game::world::roomById(static_cast<RoomId>(bad)), std::out_of_range) << bad;
    }
}

}  // namespace
