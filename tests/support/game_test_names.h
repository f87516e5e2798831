#pragma once

// The names the game's tests reach for, gathered once: `using namespace game_test;`.

#include "game_script.h"
#include "game_texts.h"
#include "game/world/room_table.h"
#include "game/world/world_state.h"

namespace game_test {

using testing_support::CaseName;
using testing_support::CommandCase;
using testing_support::Lines;
using testing_support::play;
using testing_support::Played;
using testing_support::replyTo;
using testing_support::operator+;
namespace script = testing_support::script;
namespace texts = testing_support::texts;
namespace rooms = game::world::rooms;
namespace items = game::world::items;
using W = game::world::WorldState;
using game::world::carried;
using game::world::outOfPlay;

}  // namespace game_test
