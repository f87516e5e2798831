#include "world/room_table.h"

#include <algorithm>

namespace world {

namespace {

using enum Word;
using enum Leads;
using namespace rooms;

struct Spelling {
    Word word;
    std::string_view shortForm;
    std::string_view longForm;
};

// Every direction, and looking, in its two accepted spellings.
constexpr std::array<Spelling, 7> spellings{{
    {North, "N", "NORTH"},
    {South, "S", "SOUTH"},
    {East,  "E", "EAST"},
    {West,  "W", "WEST"},
    {Up,    "U", "UP"},
    {Down,  "D", "DOWN"},
    {Look,  "L", "LOOK"},
}};

constexpr RoomTest none{None, ToRoom, ""};  // an unused slot

// The rooms of the house, with the tests each tries on a line, in order.
//        key                 title                                      description                                          gap    tests
constexpr std::array<world::Room, 10> roomTable{{
    {yourRoom,           "YOUR ROOM.",                               "THERE ISN'T MUCH IN THIS EMPTY ROOM THESE DAYS.", true,
        {{{North, ToRoom, topOfStairs}, {Look, SameRoom, ""}, none, none, none}}},
    {topOfStairs,        "THE TOP OF THE STAIRS",                    "",                                                false,
        {{{South, ToRoom, yourRoom}, {North, ToRoom, sisters}, {East, ToRoom, hallBrothIntersect}, {Down, Descent, ""}, {Look, SameRoom, ""}}}},
    {sisters,            "YOUR SISTER'S ROOM",                       "",                                                false,
        {{{South, ToRoom, topOfStairs}, {Look, SameRoom, ""}, none, none, none}}},
    {hallBrothIntersect, "THE HALLWAY-BROTHER'S ROOM INTERSECTION",  "",                                                false,
        {{{North, ToRoom, brothers}, {West, ToRoom, topOfStairs}, {South, ToRoom, cbIntersect}, {Look, SameRoom, ""}, none}}},
    {brothers,           "BROTHER'S ROOM",                           "",                                                false,
        {{{South, ToRoom, hallBrothIntersect}, {Look, SameRoom, ""}, none, none, none}}},
    {cbIntersect,        "CLOSET-BATH INTERSECTION",                 "",                                                false,
        {{{South, ToRoom, closet}, {North, ToRoom, hallBrothIntersect}, {East, ToRoom, bathroom}, {Look, SameRoom, ""}, none}}},
    {closet,             "THE CLOSET",                               "",                                                false,
        {{{Look, SameRoom, ""}, {North, ToRoom, cbIntersect}, none, none, none}}},
    {bathroom,           "THE BATHROOM",                             "IT SMELLS LIKE GASOLINE IN HERE.",                true,
        {{{None, GasShuttle, ""}, {West, ToRoom, cbIntersect}, {East, ToRoom, bathroomShower}, {Look, SameRoom, ""}, none}}},
    {bathroomShower,     "THE SHOWER",                               "",                                                false,
        {{{West, ToRoom, bathroom}, {Look, SameRoom, ""}, none, none, none}}},
    {downstairs,         "DOWNSTAIRS!",                              "THE SOUND,OF TAPS,CAN BE HEARD FROM ALL AROUND.", false,
        {{{Look, SameRoom, ""}, {South, DepositRoom, ""}, {Up, ToRoom, topOfStairs}, none, none}}},
}};

}  // namespace

bool isWord(Word word, std::string_view command) {
    for (const Spelling& s : spellings) {
        if (s.word == word) return command == s.shortForm || command == s.longForm;
    }
    return false;
}

const world::Room& roomByKey(RoomKey key) {
    const auto* found = std::find_if(roomTable.begin(), roomTable.end(),
                                     [&](const Room& r) { return r.key == key; });
    return found != roomTable.end() ? *found : roomTable.front();
}

}  // namespace world
