#include "game/world/world_state.h"

#include <array>

#include "console/state_bytes.h"

namespace game::world {

namespace {

using namespace rooms;

// clang-format off
// The items in ItemId order, from 1; each row holds every text the game has for its item.
//    name           start            lying here                  carried               examined
constexpr std::array<Item, 11> itemTable{{
    {"SEATBELT",    sisters,         "THE SEATBELT IS HERE.",    "THE SEATBELT.",    "THIS BELT CAN BE WORN WHILE RIDING THE SHUTTLE DOWN THE STAIRS."},
    {"SWORD",       brothers,        "THE SWORD IS HERE.",       "THE SWORD.",       "THIS SWORD IS VERY SHARP! IT LOOKS LIKE IT CAN BE PUT ON A SHUTTLE."},
    {"HOOK",        brothers,        "THE HOOK IS HERE.",        "THE HOOK.",        "THIS HOOK IS SO SHARP IT LOOKS AS THOUGH IT COULD CATCH FLAMES TO PREVENT FIRE!"},
    {"SHUTTLE",     yourRoom,        "THE SHUTTLE IS HERE.",     "THE SHUTTLE.",     "THIS SHUTTLE CAN BE ROAD DOWN STAIRS AND COULD HAVE A SWORD ATTACHED TO IT."},
    {"GLASS",       yourRoom,        "THE GLASS IS HERE.",       "THE GLASS.",       "THIS GLASS IS FULL OF FREEZING COLD MILK AND LOOKS LIKE IT COULD BE SLIPPERY!"},
    {"AIRBAG",      bathroomShower,  "THE AIRBAG IS HERE.",      "THE AIRBAG.",      "THIS BAG WILL SAVE YOU FROM A RIDE DOWN STAIRS ON SOME FREEZING COLD MILK."},
    {"TOWEL",       closet,          "THE TOWEL IS HERE.",       "THE TOWEL.",       "THIS TOWEL CAN CONTAIN MILK FROM A FULL GLASS!"},
    {"NUGGETS",     downstairs,      "THE NUGGETS ARE HERE.",    "THE NUGGETS.",     "PURELY MONEY,DEPOSIT THIS IN THE MACHINE FOR POINTS."},
    {"BAR OF GOLD", downstairs,      "THE BAR OF GOLD IS HERE.", "THE BAR OF GOLD.", "PURELY MONEY,DEPOSIT THIS IN THE MACHINE FOR POINTS."},
    {"PIPE",        downstairs,      "THE PIPE IS HERE.",        "THE PIPE.",        "A GOLDEN PIPE,YOUR PRIZE FOR KILLING THE MAN."},
    {"DIAMOND",     downstairs,      "THE DIAMOND IS HERE.",     "THE DIAMOND.",     "AN AWESOME 3 POUND DIAMOND! THE SECRET TO THE SHUTTLE'S SPEED AND CONTROL!"},
}};
// clang-format on
static_assert(itemTable.size() == static_cast<std::size_t>(lastItem - firstItem + 1));

}  // namespace

const Item& itemInfo(ItemId item) { return itemTable[static_cast<std::size_t>(item - firstItem)]; }

namespace {
// The current room's byte before the first room is entered.
constexpr std::uint8_t noRoom = 0xFF;
}  // namespace

RoomId roomFromCode(std::uint8_t code) {
    if (code >= roomCount) throw console::StateError("a room is out of range");
    return static_cast<RoomId>(code);
}

Location Location::fromCode(std::uint8_t code) {
    if (code == carriedCode) return carried;
    if (code == outOfPlayCode) return outOfPlay;
    return roomFromCode(code);
}

void WorldState::save(console::StateWriter& out) const {
    for (Location location : itemLocation) out.u8(location.code());
    out.u8(currentRoom ? static_cast<std::uint8_t>(*currentRoom) : noRoom);
    for (float number : {score, seatbeltWorn, swordOnShuttle, milkOnStairs, hasDescended, shuttleGassed, milkInTowel}) {
        out.f32(number);
    }
}

void WorldState::load(console::StateReader& in) {
    for (Location& location : itemLocation) location = Location::fromCode(in.u8());
    if (itemLocation[0] != outOfPlay) throw console::StateError("the item numbered 0 is in play");
    const std::uint8_t room = in.u8();
    currentRoom = room == noRoom ? std::nullopt : std::optional(roomFromCode(room));
    score = in.wholeIn(0, winningScore, "the score");
    for (float* flag : {&seatbeltWorn, &swordOnShuttle, &milkOnStairs, &hasDescended, &shuttleGassed, &milkInTowel}) {
        *flag = in.wholeIn(0, 1, "a flag");
    }
}

}  // namespace game::world
