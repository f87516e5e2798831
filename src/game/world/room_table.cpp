#include "game/world/room_table.h"

#include <array>

namespace game::world {

namespace {

using enum Word;
using namespace rooms;

constexpr Hook nothing = Hook::None;
constexpr Hook gasShuttle = Hook::GasShuttle;

constexpr Way to(RoomId room) { return {Leads::ToRoom, room}; }
constexpr Way noWay{Leads::Nowhere, yourRoom};  // `to` unused
constexpr Way descent{Leads::Descent, downstairs};
constexpr Way depositRoom{Leads::DepositRoom, downstairs};

// clang-format off
// The rooms of the house in RoomId order: key, banner, the hook tried first on every line,
// and where each direction leads. Whole lines are compared, so no two of a room's tests can
// take the same line and only the hook's place in the order matters. The deposit room's
// lines are its own prompt loop's.
//   room                key                     title                                      description                                        gap    hook        north                   south                   east                    west             up               down
constexpr std::array<Room, roomCount> roomTable{{
    {yourRoom,           "YOUR ROOM",            "YOUR ROOM.",                              "THERE ISN'T MUCH IN THIS EMPTY ROOM THESE DAYS.", true,  nothing,    to(topOfStairs),        noWay,                  noWay,                  noWay,           noWay,           noWay},
    {topOfStairs,        "TOP OF STAIRS",        "THE TOP OF THE STAIRS",                   "",                                                false, nothing,    to(sisters),            to(yourRoom),           to(hallBrothIntersect), noWay,           noWay,           descent},
    {sisters,            "YOUR SISTER'S",        "YOUR SISTER'S ROOM",                      "",                                                false, nothing,    noWay,                  to(topOfStairs),        noWay,                  noWay,           noWay,           noWay},
    {hallBrothIntersect, "HALL-BROTH INTERSECT", "THE HALLWAY-BROTHER'S ROOM INTERSECTION", "",                                                false, nothing,    to(brothers),           to(cbIntersect),        noWay,                  to(topOfStairs), noWay,           noWay},
    {brothers,           "YOUR BROTHER'S",       "BROTHER'S ROOM",                          "",                                                false, nothing,    noWay,                  to(hallBrothIntersect), noWay,                  noWay,           noWay,           noWay},
    {cbIntersect,        "C-B INTERSECT",        "CLOSET-BATH INTERSECTION",                "",                                                false, nothing,    to(hallBrothIntersect), to(closet),             to(bathroom),           noWay,           noWay,           noWay},
    {closet,             "CLOSET",               "THE CLOSET",                              "",                                                false, nothing,    to(cbIntersect),        noWay,                  noWay,                  noWay,           noWay,           noWay},
    {bathroom,           "BATHROOM",             "THE BATHROOM",                            "IT SMELLS LIKE GASOLINE IN HERE.",                true,  gasShuttle, noWay,                  noWay,                  to(bathroomShower),     to(cbIntersect), noWay,           noWay},
    {bathroomShower,     "BATHROOM SHOWER",      "THE SHOWER",                              "",                                                false, nothing,    noWay,                  noWay,                  noWay,                  to(bathroom),    noWay,           noWay},
    {downstairs,         "DOWNSTAIRS",           "DOWNSTAIRS!",                             "THE SOUND,OF TAPS,CAN BE HEARD FROM ALL AROUND.", false, nothing,    noWay,                  depositRoom,            noWay,                  noWay,           to(topOfStairs), noWay},
    {deposit,            "DEPOSIT",              "DEPOSIT ROOM",                            "",                                                false, nothing,    noWay,                  noWay,                  noWay,                  noWay,           noWay,           noWay},
}};
// clang-format on

constexpr bool inRoomIdOrder() {
    for (std::size_t i = 0; i < roomTable.size(); ++i) {
        if (static_cast<std::size_t>(roomTable[i].id) != i) return false;
    }
    return true;
}
static_assert(inRoomIdOrder(), "the room table is indexed by RoomId");

}  // namespace

Word wordOf(std::string_view command) {
    for (const Spelling& s : wordSpellings) {
        if (command == s.shortForm || command == s.longForm) return s.word;
    }
    return None;
}

// A value cast from outside the enumerators fails loudly rather than naming some room.
const Room& roomById(RoomId room) { return roomTable.at(static_cast<std::size_t>(room)); }

}  // namespace game::world
