#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/console.h"
#include "game/endgame/endgame.h"

namespace game::endgame {

namespace {

using world::WorldState;
namespace items = world::items;

// A row's demand on one preparation: don't care, exactly 1 (carried), exactly 0 (not carried).
enum class Need : std::uint8_t { Any, On, Off };

bool meets(Need need, bool on, bool off) {
    switch (need) {
        case Need::Any: return true;
        case Need::On: return on;
        case Need::Off: return off;
    }
    return false;
}
bool meetsFlag(Need need, world::Flag flag) { return meets(need, flag == 1, flag == 0); }

// How a ride ends once its story has been told.
enum class Ending : std::uint8_t {
    GameOver,    // the program ends
    Downstairs,  // landed safely: descended, the gas used up, the loop enters "DOWNSTAIRS"
};

// The stories, line by line.
constexpr std::array<std::string_view, 1> lockedSeatbelt{
    "YOUR SHUTTLE CRASHES AND YOU CANNOT ESCAPE BECAUSE OF A LOCKED SEATBELT.",
};
constexpr std::array<std::string_view, 2> haltOnTopStep{
    "THE SHUTTLE COMES TO A HALT ON THE TOP STEP.",
    "A MAN FROM DOWN STAIRS COMES INTO VIEW AND FINISHES THE GAME WITH HIS FIST.",
};
constexpr std::array<std::string_view, 2> gasDoesNoGood{
    "THE GAS IN THE SHUTTLE DOES NO GOOD AS THE SHUTTLE SLIDES DOWNSTAIRS.",
    "THE MAN KILLS YOU EASILY AS HE STABS YOU IN THE FACE.",
};
constexpr std::array<std::string_view, 2> landedAndStabbed{
    "THE GAS MAKES THE SHUTTLE GO FAST WHILE IT SLIDES ON THE MILK AND YOU LAND",
    "DOWNSTAIRS. THE MAN FINDS YOU AND STABS YOU IN THE FACE!",
};
constexpr std::array<std::string_view, 3> pipeTouchesGas{
    "YOU FLY DOWNSTAIRS SLIDING ON COLD MILK AND GAS!",
    "THE SWORD STABS THROUGH THE MAN WHILE HE IS SMOKING A PIPE!",
    "YOU TRY TO CATCH IT,BUT THE PIPE TOUCHES SOME GAS!",
};
constexpr std::array<std::string_view, 3> bashIntoWall{
    "YOU FLY DOWNSTAIRS SLIDING ON COLD MILK AND GAS!",
    "THE SWORD STABS THE MAN AND YOUR HOOK CATCHES HIS PIPE!",
    "YOU BASH INTO THE WALL BECAUSE YOU DIDN'T STOP!",
};
constexpr std::array<std::string_view, 5> safeLanding{
    "THE SHUTTLE RUNS ON GAS AND SLIDES ON MILK AS IT FLIES DOWNSTAIRS.",
    "YOUR SWORD STABS THE MAN AND HE TOSSES THE PIPE ONTO YOUR HOOK.",
    "YOU SLAM INTO THE AIR BAG AS YOU HIT DOWNSTAIRS,SAFELY!!!",
    "BY THE WAY,YOU USED ALL THE GAS UP ON THE STAIRS.",
    "THE SHUTTLE FALLS OPEN AND YOUR LONG LOST DIAMOND SLIDES OUT.",
};

struct RideRow {
    Need belt, gas, milk, sword, hook, airbag;
    std::span<const std::string_view> story;  // printed in order
    Ending ending;
};

using enum Need;
using enum Ending;

// Ride outcomes, tried top to bottom; the first row whose conditions all hold is taken.
//   belt gas  milk sword hook airbag story             ending
constexpr std::array<RideRow, 7> rideRows{{
    {On, Any, Any, Any, Any, Any, lockedSeatbelt, GameOver},
    {Any, Off, Any, Any, Any, Any, haltOnTopStep, GameOver},
    {Any, On, Off, Any, Any, Any, gasDoesNoGood, GameOver},
    {Any, On, On, Off, Any, Any, landedAndStabbed, GameOver},
    {Any, On, On, On, Off, Any, pipeTouchesGas, GameOver},
    {Any, On, On, On, On, Off, bashIntoWall, GameOver},
    {Any, On, On, On, On, On, safeLanding, Downstairs},
}};

bool applies(const RideRow& row, const WorldState& s) {
    return meetsFlag(row.belt, s.seatbeltWorn) && meetsFlag(row.gas, s.shuttleGassed) &&
           meetsFlag(row.milk, s.milkOnStairs) && meetsFlag(row.sword, s.swordOnShuttle) &&
           meets(row.hook, s.isCarried(items::hook), !s.isCarried(items::hook)) &&
           meets(row.airbag, s.isCarried(items::airbag), !s.isCarried(items::airbag));
}

}  // namespace

DescentResult descendStairs(console::Console& console, WorldState& state) {
    if (!state.isCarried(items::shuttle)) {
        console.printLine("YOU WOULD NEED THE SHUTTLE FOR THAT.");
        return DescentResult::Stay;
    }
    if (state.hasDescended == 1) return DescentResult::Downstairs;

    console.printLine("YOU START YOUR DESCENT DOWN THE STAIRS! GOOD LUCK!");
    for (const RideRow& row : rideRows) {
        if (!applies(row, state)) continue;
        for (std::string_view line : row.story) console.printLine(line);
        if (row.ending == Downstairs) {
            state.hasDescended = 1;
            state.shuttleGassed = 0;
            return DescentResult::Downstairs;
        }
        break;
    }
    // Every failed ride ends the game right after its story (and so would no row at all).
    console.endProgram();
}

}  // namespace game::endgame
