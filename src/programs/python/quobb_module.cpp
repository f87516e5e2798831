// The game as a Python module: one Game object per game, stepped one command at a time in
// the manner of reinforcement-learning environments (reset, step, valid actions, saved
// states), and a VectorGame that steps many over a pool of threads; without depending on
// any of those environments' libraries.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "game/endgame/progress.h"
#include "game/loop/facts.h"
#include "programs/python/game.h"
#include "programs/python/info.h"
#include "programs/python/vector_game.h"
#include "session/session.h"

namespace py = pybind11;

namespace {

std::vector<std::string> walkthrough() {
    const auto lines = game::walkthrough();
    return {lines.begin(), lines.end()};
}

}  // namespace

PYBIND11_MODULE(_quobb, m) {
    m.doc() = "QUOBB VELDRAKE, stepped one command at a time (Game) or many games at once (VectorGame).";
    m.attr("__version__") = QUOBB_VERSION;
    m.attr("MAX_SCORE") = game::maxScore;
    // Tried in the reverse order of registering.
    py::register_exception<session::GameOver>(m, "GameOver", PyExc_RuntimeError);
    py::register_exception<session::BadInput>(m, "BadInput", PyExc_ValueError);

    m.attr("COMPACT_OBSERVATION_SIZE") = session::compactObservationSize;
    m.def(
        "how_to_play", [] { return std::string(game::howToPlay); },
        "The rules an agent is told before it plays: the same text as the MCP server's prompt how_to_play.");
    m.def(
        "progress_steps",
        [] {
            py::list rows;
            for (const endgame::ProgressRow& row : endgame::progressTable) {
                rows.append(py::make_tuple(std::string(row.name), std::string(row.description)));
            }
            return rows;
        },
        "The game's progress table, (name, description) in its order: what info['progress'] names.");
    m.def("walkthrough", &walkthrough,
          "The command lines that win the game from its first prompt, title shown or not.");
    m.def("candidate_actions", &session::Session::candidateActions,
          "Every command line valid_actions() tries: directions, INV, each item verb with each item, the set phrases, "
          "WIN.");
    m.def("status_fields", &quobb_python::statusFieldRows,
          "The fields of every info dict, (name, type, description) in their order: the same table as the MCP\n"
          "server's status.");

    quobb_python::registerGame(m);
    quobb_python::registerVectorGame(m);
}
