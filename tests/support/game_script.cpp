#include "game_script.h"

#include <gtest/gtest.h>

#include <map>

#include "game/world/room_table.h"

namespace testing_support {

std::string keysFor(const Lines& lines) {
    std::string keys;
    for (const std::string& line : lines) keys += line + '\n';
    return keys;
}

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

namespace script {

Lines walkTo(game::world::RoomId room) {
    namespace rooms = game::world::rooms;
    static const std::map<game::world::RoomId, Lines> walks{
        {rooms::yourRoom, {}},
        {rooms::topOfStairs, {"N"}},
        {rooms::sisters, {"N", "N"}},
        {rooms::hallBrothIntersect, {"N", "E"}},
        {rooms::brothers, {"N", "E", "N"}},
        {rooms::cbIntersect, {"N", "E", "S"}},
        {rooms::closet, {"N", "E", "S", "S"}},
        {rooms::bathroom, {"N", "E", "S", "E"}},
        {rooms::bathroomShower, {"N", "E", "S", "E", "E"}},
    };
    return walks.at(room);
}

Lines preparedAtTopOfStairs() {
    return {"TAKE SHUTTLE",
            "TAKE GLASS",
            "N",
            "DROP GLASS",  // the milk on the stairs
            "E",
            "N",
            "TAKE SWORD",
            "TAKE HOOK",
            "PUT SWORD ON SHUTTLE",
            "S",
            "S",
            "E",
            "GAS SHUTTLE",
            "E",
            "TAKE AIRBAG",
            "W",
            "W",
            "N",
            "W"};
}

Lines arrivedDownstairs() { return preparedAtTopOfStairs() + Lines{"D"}; }

Lines inDepositRoomWithValuables() {
    return arrivedDownstairs() + Lines{"TAKE NUGGETS", "TAKE BAR OF GOLD", "TAKE PIPE", "TAKE DIAMOND", "S"};
}

Lines milkSpilled() { return {"TAKE GLASS", "N", "DROP GLASS"}; }

Lines milkInTowelDownstairs() {
    return arrivedDownstairs() + Lines{"UP", "E", "S", "S", "TAKE TOWEL", "N", "N", "W", "DROP TOWEL", "D"};
}

Lines carryingEverythingUpstairs() {
    return {"TAKE SHUTTLE", "TAKE GLASS", "N", "N", "TAKE SEATBELT", "S", "E", "N", "TAKE SWORD",
            "TAKE HOOK",    "S",          "S", "S", "TAKE TOWEL",    "N", "E", "E", "TAKE AIRBAG"};
}

}  // namespace script

std::vector<Exchange> exchanges(const Lines& transcript) {
    std::vector<Exchange> out;
    for (const std::string& row : transcript) {
        if (row.starts_with('>')) {
            out.push_back({row.substr(1), {}});
        } else if (!out.empty()) {
            out.back().output.push_back(row);
        }
    }
    return out;
}

Lines beforeFirstPrompt(const Lines& transcript) {
    Lines out;
    for (const std::string& row : transcript) {
        if (row.starts_with('>')) break;
        out.push_back(row);
    }
    return out;
}

Played play(const Lines& lines) {
    GameHarness h;
    h.host.type(keysFor(lines));
    Played played;
    played.status = h.runGame();
    played.finished = h.host.finished();
    played.keysLeft = h.host.keysLeft();
    played.exchanges = exchanges(h.host.lines());
    played.state = h.state();
    return played;
}

Lines replyTo(const Played& played, std::size_t index) {
    return index < played.exchanges.size() ? played.exchanges[index].output : Lines{};
}

std::string_view fieldName(float game::world::WorldState::*field) {
    using W = game::world::WorldState;
    if (field == &W::score) return "score";
    if (field == &W::seatbeltWorn) return "seatbeltWorn";
    if (field == &W::swordOnShuttle) return "swordOnShuttle";
    if (field == &W::milkOnStairs) return "milkOnStairs";
    if (field == &W::hasDescended) return "hasDescended";
    if (field == &W::shuttleGassed) return "shuttleGassed";
    if (field == &W::milkInTowel) return "milkInTowel";
    return "?";
}

void expectState(const game::world::WorldState& state, const StateCheck& check) {
    for (const auto& [item, where] : check.locations) {
        EXPECT_EQ(state.itemLocation[item], where) << "location of " << game::world::itemName(item);
    }
    for (const auto& [field, value] : check.numbers) {
        EXPECT_EQ(state.*field, value) << fieldName(field);
    }
    if (check.room) {
        EXPECT_EQ(state.currentRoom, check.room) << "currentRoom";
    }
}

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name << " [" << c.line << "]"; }

void expectCommand(const CommandCase& c) {
    const Played played = play(c.given + Lines{c.line});
    ASSERT_EQ(played.exchanges.size(), c.given.size() + 2)
        << "the game should prompt again after the line and end only with the keys";
    EXPECT_EQ(replyTo(played, c.given.size()), c.expected);
    expectState(played.state, c.then);
}

SoundLog::SoundLog(session::Session& session, const ScriptedFrontEnd& host)
    : host_(host), recorder_(session.clock(), [this](const RecordingOutput::Played& p) {
          queued_.push_back({p.entry, p.at, host_.lines().size()});
      }) {
    session.setSoundOutput(&recorder_);
}

std::vector<console::SoundEntry> halfNotesDownTheOctaves(char note) {
    // Octave-0 divisors of the four names the game plays.
    const std::map<char, std::uint32_t> octaveZero{{'A', 10847}, {'B', 9642}, {'C', 18078}, {'D', 16070}};
    std::vector<console::SoundEntry> notes;
    for (int octave = 6; octave >= 1; --octave) {
        std::uint32_t divisor = octaveZero.at(note);
        for (int i = 0; i < octave; ++i) divisor /= 2;
        notes.push_back({divisor, 510, 72});
    }
    return notes;
}

console::SoundEntry oneTickTone(int hz) { return {static_cast<std::uint32_t>(1193182 / hz), 32, 0}; }

console::Nanos endOfLastSound(const std::vector<std::pair<console::SoundEntry, console::Nanos>>& appended) {
    // A run of back-to-back entries is timed in whole note ticks from its first start.
    console::Nanos origin = 0;
    std::int64_t ticks = 0;
    console::Nanos end = 0;
    for (const auto& [entry, at] : appended) {
        if (at >= end) {
            origin = at;
            ticks = 0;
        }
        ticks += entry.totalTicks();
        end = origin + console::noteTicksToNanos(ticks);
    }
    return end;
}

std::string_view locationText(game::world::Location location) {
    if (location == game::world::carried) return "I";
    if (const std::optional<game::world::RoomId> room = location.room()) return game::world::roomKey(*room);
    return "";
}

}  // namespace testing_support

namespace game::world {
void PrintTo(RoomId room, std::ostream* os) { *os << room; }
void PrintTo(const Location& location, std::ostream* os) { *os << location; }
std::ostream& operator<<(std::ostream& os, RoomId room) { return os << '"' << roomKey(room) << '"'; }
std::ostream& operator<<(std::ostream& os, const Location& location) {
    return os << '"' << testing_support::locationText(location) << '"';
}
}  // namespace game::world
