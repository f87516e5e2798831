#include "programs/python/game.h"

#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/world/room_table.h"
#include "game/world/world_state.h"
#include "programs/python/info.h"
#include "programs/python/module_support.h"
#include "session/batch.h"
#include "session/session.h"

namespace programs::python {

namespace {

// Every room with its exits, and every item where it is now: what a player finds out only by
// walking the house.
py::dict privilegedFacts(const game::world::WorldState& state) {
    using game::world::Leads;
    py::list rooms;
    for (std::size_t id = 0; id < game::world::roomCount; ++id) {
        const game::world::Room& room = game::world::roomById(static_cast<game::world::RoomId>(id));
        py::dict exits;
        py::dict special;
        for (const game::world::Spelling& spelling : game::world::wordSpellings) {
            const game::world::Way way = room.way(spelling.word);
            const py::str spelled(std::string(spelling.shortForm));
            if (way.leads == Leads::Nowhere) continue;
            // The deposit room is left by N to the room it was entered from.
            exits[spelled] =
                std::string(session::roomTitle(way.leads == Leads::DepositRoom ? game::world::rooms::deposit : way.to));
            if (way.leads == Leads::Descent) special[spelled] = "the ride down the stairs";
        }
        if (room.id == game::world::rooms::deposit)
            exits["N"] = std::string(session::roomTitle(game::world::rooms::downstairs));
        py::dict row;
        row["name"] = std::string(room.title);
        row["key"] = std::string(room.key);
        row["exits"] = std::move(exits);
        row["rides"] = std::move(special);
        rooms.append(std::move(row));
    }
    py::list objects;
    for (game::world::ItemId item = game::world::firstItem; item <= game::world::lastItem; ++item) {
        const game::world::Location at = state.itemLocation[static_cast<std::size_t>(item)];
        py::dict row;
        row["name"] = std::string(game::world::itemName(item));
        if (at == game::world::carried) {
            row["location"] = "carried";
        } else if (const std::optional<game::world::RoomId> room = at.room()) {
            row["location"] = std::string(session::roomTitle(*room));
        } else {
            row["location"] = "";  // out of play: worn, attached, spilled or deposited
        }
        objects.append(std::move(row));
    }
    py::dict flags;
    flags["seatbelt_worn"] = state.seatbeltWorn == 1;
    flags["sword_on_shuttle"] = state.swordOnShuttle == 1;
    flags["milk_on_stairs"] = state.milkOnStairs == 1;
    flags["shuttle_gassed"] = state.shuttleGassed == 1;
    flags["has_descended"] = state.hasDescended == 1;
    flags["milk_in_towel"] = state.milkInTowel == 1;
    py::dict facts;
    facts["privileged"] = true;
    facts["room"] = std::string(session::roomTitle(state.currentRoom));
    facts["rooms"] = std::move(rooms);
    facts["objects"] = std::move(objects);
    facts["flags"] = std::move(flags);
    return facts;
}

// Raw keys this long, and waits this long, are worth letting go of the interpreter lock for.
constexpr std::size_t longKeys = 256;
constexpr std::int64_t longWaitMillis = 1000;

class Game {
public:
    Game(bool skipTitle, bool untilPrompt)
        : options_{.skipTitle = skipTitle, .untilPrompt = untilPrompt}, session_(options_) {}

    py::tuple reset(std::optional<bool> skipTitle, std::optional<bool> untilPrompt) {
        const Busy::Hold hold(busy_);
        if (skipTitle) options_.skipTitle = *skipTitle;
        if (untilPrompt) options_.untilPrompt = *untilPrompt;
        session::StepResult result;
        {
            py::gil_scoped_release free;
            result = session_.reset(options_, session::Detail::LinesOnly);
        }
        return py::make_tuple(textObject(joined(result.lines)), infoOf(result));
    }

    // A step holds on to the interpreter: it takes well under a microsecond and a half, less
    // than handing the interpreter lock to another thread and back costs. The long calls (a
    // reset through the title, the search for valid actions, a long run of raw keys) let go
    // of it, and so does VectorGame, whose one call steps many games.
    //
    // A line typed while the game is still playing (the title, an answer, the ride: only
    // with until_prompt off) is typed ahead, as a player would: the game plays on to its
    // prompt first, then reads the line, and the observation holds what it wrote on the way.
    // If the game ends on the way, the line is not typed and the result tells the end.
    py::tuple step(const py::handle& line) {
        const std::string_view command = lineOf(line);
        session::Session::checkLine(command);
        const Busy::Hold hold(busy_);
        if (session_.done()) throw session::GameOver("the game has ended: reset it to play again");
        const float before = session_.score();
        text_.clear();
        if (!session_.atPrompt()) {
            result_ = session_.playToPrompt(session::Detail::LinesOnly);
            for (const std::string& written : result_.lines) text_.append(written).push_back('\n');
        }
        if (!session_.done()) {
            session_.step(command, result_, session::Detail::LinesOnly);
            for (const std::string& answer : result_.lines) text_.append(answer).push_back('\n');
        }
        return stepResult(before);
    }

    // Lets virtual time pass, as step's result: what the game wrote meanwhile, and the
    // score's change (none, unless a line typed ahead was read meanwhile).
    py::tuple wait(const py::handle& ms) {
        const std::int64_t milliseconds = millisecondsOf(ms);
        const Busy::Hold hold(busy_);
        if (session_.done()) throw session::GameOver("the game has ended: reset it to play again");
        const float before = session_.score();
        {
            std::optional<py::gil_scoped_release> free;
            if (milliseconds >= longWaitMillis) free.emplace();
            result_ = session_.advance(milliseconds, session::Detail::LinesOnly);
        }
        text_.clear();
        for (const std::string& written : result_.lines) text_.append(written).push_back('\n');
        return stepResult(before);
    }

    py::tuple keys(const py::bytes& bytes) {
        const std::string raw = bytes;
        const Busy::Hold hold(busy_);
        session::StepResult result;
        {
            std::optional<py::gil_scoped_release> free;
            if (raw.size() > longKeys) free.emplace();
            result = session_.keys(raw, session::Detail::LinesOnly);
        }
        return py::make_tuple(joined(result.lines), infoOf(result));
    }

    std::vector<std::string> validActions() const {
        const Busy::Hold hold(busy_);
        py::gil_scoped_release free;
        return session_.validActions();
    }
    py::object actionMask() const {
        const Busy::Hold hold(busy_);
        std::vector<std::uint8_t> mask;
        {
            py::gil_scoped_release free;
            session_.validActionMask(mask);
        }
        return viewOf(mask.data(), mask.size(), "?", {mask.size()});
    }
    py::object compactObservation() const {
        const Busy::Hold hold(busy_);
        float numbers[session::compactObservationSize];
        session::compactObservation(session_.world(), numbers);
        return viewOf(numbers, sizeof numbers, "f", {session::compactObservationSize});
    }
    py::dict facts() const {
        const Busy::Hold hold(busy_);
        return privilegedFacts(session_.world());
    }
    py::bytes getState() const {
        const Busy::Hold hold(busy_);
        return py::bytes(session_.state());
    }
    // A restore takes a few microseconds: like a step, it keeps the interpreter lock.
    void setState(const py::handle& state) {
        const std::string bytes = stateOf(state);
        const Busy::Hold hold(busy_);
        session_.restore(bytes);
    }
    std::uint64_t stateHash() const {
        const Busy::Hold hold(busy_);
        return session_.stateHash();
    }
    Game copy() const {
        Game twin(options_.skipTitle, options_.untilPrompt);
        const Busy::Hold hold(busy_);
        twin.session_.restore(session_.state());
        return twin;
    }
    std::vector<std::string> screen() const {
        const Busy::Hold hold(busy_);
        return session_.screenRows();
    }
    py::dict info() const {
        const Busy::Hold hold(busy_);
        return infoOf(session_.status(session::Detail::LinesOnly));
    }
    bool skipTitle() const { return options_.skipTitle; }
    bool untilPrompt() const { return options_.untilPrompt; }
    bool atPrompt() const {
        const Busy::Hold hold(busy_);
        return session_.atPrompt();
    }

    // What pickling keeps: the options and the whole state.
    py::tuple getPickled() const { return py::make_tuple(skipTitle(), getState(), untilPrompt()); }
    // Back to a pickled game: all of it is checked before anything changes. A pickle made
    // before until_prompt was kept is (skip_title, state), and plays on to every prompt.
    void setPickled(const py::handle& saved) {
        const bool shaped = py::isinstance<py::tuple>(saved) && (py::len(saved) == 2 || py::len(saved) == 3) &&
                            py::isinstance<py::bool_>(saved[py::int_(0)]) &&
                            (py::len(saved) == 2 || py::isinstance<py::bool_>(saved[py::int_(2)]));
        if (!shaped) {
            throw py::type_error("a pickled quobb.Game is (skip_title: bool, state: bytes, until_prompt: bool), not " +
                                 typeName(saved));
        }
        const py::tuple fields = py::reinterpret_borrow<py::tuple>(saved);
        const std::string bytes = stateOf(fields[1]);
        const bool untilPrompt = fields.size() == 2 || fields[2].cast<bool>();
        const Busy::Hold hold(busy_);
        if (untilPrompt == options_.untilPrompt) {
            session_.restore(bytes);
        } else {
            // A session plays on to prompts or not as it was made: one made that way takes the
            // state (it skips the title, so making it costs little).
            session::Session remade({.skipTitle = true, .untilPrompt = untilPrompt});
            remade.restore(bytes);
            session_ = std::move(remade);
        }
        options_.skipTitle = fields[0].cast<bool>();
        options_.untilPrompt = untilPrompt;
    }

private:
    py::tuple stepResult(float scoreBefore) {
        const session::ResultDigest digest = session::digestOf(result_, text_);
        return py::make_tuple(textObject(text_, digest.textHash), static_cast<int>(result_.score - scoreBefore),
                              result_.done, false, infoOf(digest));
    }

    session::Options options_;
    session::Session session_;
    session::StepResult result_;
    std::string text_;
    Busy busy_;
};

Game& live(const py::handle& self) { return programs::python::live<Game>(self, "Game"); }

}  // namespace

void registerGame(py::module_& m) {
    py::class_<Game>(m, "Game", doc("Game"))
        .def(py::init<bool, bool>(), py::kw_only(), py::arg("skip_title") = true, py::arg("until_prompt") = true,
             doc("Game.__init__"))
        .def(
            "reset",
            [](const py::object& self, std::optional<bool> skip, std::optional<bool> until) {
                return live(self).reset(skip, until);
            },
            py::kw_only(), py::arg("skip_title") = py::none(), py::arg("until_prompt") = py::none(), doc("Game.reset"))
        .def(
            "step", [](const py::object& self, const py::handle& line) { return live(self).step(line); },
            py::arg("command"), doc("Game.step"))
        .def(
            "wait", [](const py::object& self, const py::handle& ms) { return live(self).wait(ms); }, py::arg("ms"),
            doc("Game.wait"))
        .def(
            "keys", [](const py::object& self, const py::bytes& keys) { return live(self).keys(keys); },
            py::arg("keys"), doc("Game.keys"))
        .def(
            "valid_actions", [](const py::object& self) { return live(self).validActions(); },
            doc("Game.valid_actions"))
        .def(
            "candidate_actions",
            [](const py::object& self) {
                live(self);
                return session::Session::candidateActions();
            },
            doc("Game.candidate_actions"))
        .def(
            "action_mask", [](const py::object& self) { return live(self).actionMask(); }, doc("Game.action_mask"))
        .def(
            "compact_observation", [](const py::object& self) { return live(self).compactObservation(); },
            doc("Game.compact_observation"))
        .def(
            "privileged_facts", [](const py::object& self) { return live(self).facts(); }, doc("Game.privileged_facts"))
        .def(
            "get_state", [](const py::object& self) { return live(self).getState(); }, doc("Game.get_state"))
        .def(
            "set_state", [](const py::object& self, const py::handle& state) { live(self).setState(state); },
            py::arg("state"), doc("Game.set_state"))
        .def(
            "state_hash", [](const py::object& self) { return live(self).stateHash(); }, doc("Game.state_hash"))
        .def(
            "copy", [](const py::object& self) { return live(self).copy(); }, doc("Game.copy"))
        .def("__copy__", [](const py::object& self) { return live(self).copy(); })
        .def(
            "__deepcopy__", [](const py::object& self, const py::handle&) { return live(self).copy(); },
            py::arg("memo"))
        .def(
            "screen", [](const py::object& self) { return live(self).screen(); }, doc("Game.screen"))
        .def(
            "info", [](const py::object& self) { return live(self).info(); }, doc("Game.info"))
        .def_property_readonly("skip_title", [](const py::object& self) { return live(self).skipTitle(); })
        .def_property_readonly("until_prompt", [](const py::object& self) { return live(self).untilPrompt(); })
        .def_property_readonly(
            "at_prompt", [](const py::object& self) { return live(self).atPrompt(); }, doc("Game.at_prompt"))
        // Pickled as Game() and __setstate__, which every protocol from 0 on can write.
        .def("__reduce__",
             [](const py::object& self) {
                 Game& game = live(self);
                 return py::make_tuple(py::type::of(self), py::tuple(), game.getPickled());
             })
        .def(
            "__getstate__", [](const py::object& self) { return live(self).getPickled(); }, doc("Game.__getstate__"))
        // pybind11 takes a method named __setstate__ for a constructor, which a made game then
        // ignores: the package names this one __setstate__ in Python.
        .def(
            "_set_pickled", [](const py::object& self, const py::handle& saved) { live(self).setPickled(saved); },
            py::arg("state"), doc("Game.__setstate__"));
}

}  // namespace programs::python
