// The game as a Python module: one Game object per game, stepped one command at a time in
// the manner of reinforcement-learning environments (reset, step, valid actions, saved
// states), and a VectorGame that steps many over a pool of threads; without depending on
// any of those environments' libraries.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <utility>
#include <vector>

#include "game/endgame/progress.h"
#include "game/loop/facts.h"
#include "programs/python/game.h"
#include "programs/python/info.h"
#include "programs/python/module_support.h"
#include "programs/python/vector_game.h"
#include "session/session.h"

namespace py = pybind11;

namespace {

std::vector<std::string> walkthrough() {
    const auto lines = game::walkthrough();
    return {lines.begin(), lines.end()};
}

std::vector<std::pair<std::string, std::string>> progressSteps() {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const game::endgame::ProgressRow& row : game::endgame::progressTable)
        rows.emplace_back(row.name, row.description);
    return rows;
}

}  // namespace

// Every docstring is the stubs' (programs::python::doc).
PYBIND11_MODULE(_quobb, m) {
    using programs::python::doc;
    m.doc() = doc("");
    m.attr("__version__") = QUOBB_VERSION;
    m.attr("MAX_SCORE") = game::maxScore;
    // Tried in the reverse order of registering.
    py::register_exception<session::GameOver>(m, "GameOver", PyExc_RuntimeError).attr("__doc__") = doc("GameOver");
    py::register_exception<session::BadInput>(m, "BadInput", PyExc_ValueError).attr("__doc__") = doc("BadInput");

    m.attr("COMPACT_OBSERVATION_SIZE") = session::compactObservationSize;
    m.def(
        "how_to_play", [] { return std::string(game::howToPlay); }, doc("how_to_play"));
    m.def("progress_steps", &progressSteps, doc("progress_steps"));
    m.def("walkthrough", &walkthrough, doc("walkthrough"));
    m.def("candidate_actions", &session::Session::candidateActions, doc("candidate_actions"));
    m.def("status_fields", &programs::python::statusFieldRows, doc("status_fields"));

    programs::python::registerGame(m);
    programs::python::registerVectorGame(m);
}
