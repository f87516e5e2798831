// The game as a Python module: one Game object per game, stepped one command at a time in
// the manner of reinforcement-learning environments (reset, step, valid actions, saved
// states), without depending on any of their libraries.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "session/session.h"
#include "game/world/world_state.h"

namespace py = pybind11;

namespace {

constexpr int maxScore = 100;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// A command line must be a str: bytes, numbers and None are refused before the game sees them.
std::string lineOf(const py::handle& line) {
    if (!py::isinstance<py::str>(line)) {
        throw py::type_error(std::string("a command line is a str, not ") +
                             std::string(py::str(py::type::of(line).attr("__name__"))));
    }
    return line.cast<std::string>();
}

std::string stateOf(const py::handle& state) {
    if (!py::isinstance<py::bytes>(state)) {
        throw py::type_error(std::string("a saved state is bytes from get_state(), not ") +
                             std::string(py::str(py::type::of(state).attr("__name__"))));
    }
    return state.cast<std::string>();
}

// The Python objects every info dict is made of, made once: a step then builds no strings
// but its text.
struct Names {
    py::str score{"score"}, maxScore{"max_score"}, moves{"moves"}, room{"room"}, inventory{"inventory"},
        won{"won"}, exitStatus{"exit_status"};
    std::vector<py::str> rooms;
    std::vector<py::str> items;
    py::str noRoom{""};
    Names() {
        for (std::size_t room = 0; room < world::roomCount; ++room) {
            rooms.emplace_back(std::string(session::roomName(static_cast<world::RoomId>(room))));
        }
        for (world::ItemId item = world::firstItem; item <= world::lastItem; ++item) {
            items.emplace_back(std::string(world::itemName(item)));
        }
    }
};

const Names& names() {
    // Never destroyed: Python objects must not be released after the interpreter is gone.
    static const Names* const made = new Names();
    return *made;
}

// One game is used by one thread at a time; a second thread that comes while the first has
// let go of the interpreter lock is refused, rather than let the two race.
class Busy {
public:
    Busy() = default;
    Busy(Busy&&) noexcept {}
    Busy& operator=(Busy&&) noexcept { return *this; }

    class Hold {
    public:
        explicit Hold(const Busy& busy) : busy_(busy) {
            if (busy_.flag_.exchange(true)) throw std::runtime_error("this game is in use by another thread");
        }
        ~Hold() { busy_.flag_.store(false); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        const Busy& busy_;
    };

private:
    mutable std::atomic<bool> flag_{false};
};

// Raw keys this long are worth letting go of the interpreter lock for.
constexpr std::size_t longKeys = 256;

class Game {
public:
    explicit Game(bool skipTitle) : options_{.skipTitle = skipTitle}, session_(options_) {}

    py::tuple reset(std::optional<bool> skipTitle) {
        const Busy::Hold hold(busy_);
        if (skipTitle) options_.skipTitle = *skipTitle;
        session::StepResult result;
        {
            py::gil_scoped_release free;
            result = session_.reset(options_, session::Detail::LinesOnly);
        }
        return py::make_tuple(joined(result.lines), info(result));
    }

    // A step holds on to the interpreter: it takes about a microsecond and a half, less than
    // handing the interpreter lock to another thread and back costs, so threads stepping
    // games side by side went three times slower in all when each step let go of it. The
    // long calls (a reset through the title, the search for valid actions, a long run of
    // raw keys) let go of it, and there threads do scale.
    py::tuple step(const py::handle& line) {
        const std::string command = lineOf(line);
        const Busy::Hold hold(busy_);
        const float before = session_.score();
        const session::StepResult result = session_.step(command, session::Detail::LinesOnly);
        return py::make_tuple(joined(result.lines), static_cast<int>(result.score - before), result.done, false, info(result));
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
        return py::make_tuple(joined(result.lines), info(result));
    }

    std::vector<std::string> validActions() const {
        const Busy::Hold hold(busy_);
        py::gil_scoped_release free;
        return session_.validActions();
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
        Game twin(options_.skipTitle);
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
        return info(session_.status(session::Detail::LinesOnly));
    }
    bool skipTitle() const { return options_.skipTitle; }

private:
    py::dict info(const session::StepResult& result) const {
        const Names& n = names();
        py::list inventory;
        const world::WorldState& state = session_.world();
        for (world::ItemId item = world::firstItem; item <= world::lastItem; ++item) {
            if (state.isCarried(item)) inventory.append(n.items[static_cast<std::size_t>(item - world::firstItem)]);
        }
        py::dict out;
        out[n.score] = py::int_(static_cast<int>(result.score));
        out[n.maxScore] = py::int_(maxScore);
        out[n.moves] = py::int_(result.moves);
        out[n.room] = result.room ? n.rooms[static_cast<std::size_t>(*result.room)] : n.noRoom;
        out[n.inventory] = std::move(inventory);
        out[n.won] = py::bool_(result.won);
        if (result.done) out[n.exitStatus] = py::int_(result.exitStatus);
        return out;
    }

    session::Options options_;
    session::Session session_;
    Busy busy_;
};

}  // namespace

PYBIND11_MODULE(quobb, m) {
    m.doc() = "QUOBB VELDRAKE, stepped one command at a time: reset, step, valid_actions, get_state/set_state.";
    m.attr("__version__") = QUOBB_VERSION;
    m.attr("MAX_SCORE") = maxScore;
    // Tried in the reverse order: BadInput is a logic_error too.
    py::register_exception<session::GameOver>(m, "GameOver", PyExc_RuntimeError);
    py::register_exception<session::BadInput>(m, "BadInput", PyExc_ValueError);

    py::class_<Game>(m, "Game", "One game in virtual time; games are independent of one another.")
        .def(py::init<bool>(), py::kw_only(), py::arg("skip_title") = false)
        .def("reset", &Game::reset, py::kw_only(), py::arg("skip_title") = py::none(),
             "A new game up to its first prompt: (observation, info).")
        .def("step", &Game::step, py::arg("command"),
             "Types a command line: (observation, reward, terminated, truncated, info); reward is the score's change.")
        .def("keys", &Game::keys, py::arg("keys"), "Raw key bytes, as a terminal would send them: (observation, info).")
        .def("valid_actions", &Game::validActions, "The command lines that change the world here, each tried on a copy.")
        .def("get_state", &Game::getState, "The whole game and its screen as bytes (picklable).")
        .def("set_state", &Game::setState, py::arg("state"), "Goes back to a state from get_state().")
        .def("state_hash", &Game::stateHash, "A hash of the world alone, not of the screen or the move count.")
        .def("copy", &Game::copy, "An independent game in the same state.")
        .def("__copy__", &Game::copy)
        .def("__deepcopy__", [](const Game& game, const py::dict&) { return game.copy(); })
        .def("screen", &Game::screen, "The 25 rows of the screen, trailing blanks trimmed.")
        .def("info", py::overload_cast<>(&Game::info, py::const_), "Where the game stands, without a move.")
        .def(py::pickle(
            [](const Game& game) { return py::make_tuple(game.skipTitle(), game.getState()); },
            [](const py::tuple& saved) {
                if (saved.size() != 2) throw py::value_error("not a pickled quobb.Game");
                Game game(saved[0].cast<bool>());
                game.setState(saved[1]);
                return game;
            }));
}
