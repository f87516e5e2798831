#include "programs/python/vector_game.h"

#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "programs/python/info.h"
#include "programs/python/module_support.h"
#include "session/batch.h"
#include "session/session.h"

namespace programs::python {

namespace {

using session::BadInput;

// A step's infos, one for each game: each dict is made when it is first read (and then kept),
// from the digests copied out of the batch. A program that reads no infos, or one key of
// them all (`column`), does not pay for dicts it never looks at.
class Infos {
public:
    explicit Infos(std::vector<session::ResultDigest> digests) : digests_(std::move(digests)), made_(digests_.size()) {}

    std::size_t size() const { return digests_.size(); }

    py::object at(Py_ssize_t index) {
        const auto count = static_cast<Py_ssize_t>(digests_.size());
        if (index < 0) index += count;
        if (index < 0 || index >= count) throw py::index_error("infos index out of range");
        py::object& made = made_[static_cast<std::size_t>(index)];
        if (!made) made = infoOf(digests_[static_cast<std::size_t>(index)]);
        return made;
    }

    py::list all() {
        py::list out(digests_.size());
        for (std::size_t i = 0; i < digests_.size(); ++i) out[i] = at(static_cast<Py_ssize_t>(i));
        return out;
    }

    // One key's value for every game, as its dict would give it; a dict already read (and
    // perhaps changed) gives its own.
    py::list column(const py::str& key) {
        py::list out(digests_.size());
        for (std::size_t i = 0; i < digests_.size(); ++i) {
            out[i] = made_[i] ? made_[i][key] : fieldOf(key, digests_[i]);
        }
        return out;
    }

private:
    std::vector<session::ResultDigest> digests_;
    std::vector<py::object> made_;
};

class VectorGame {
public:
    VectorGame(std::size_t count, bool skipTitle, std::optional<std::size_t> threads,
               std::optional<int> maxEpisodeSteps)
        : skipTitle_(skipTitle),
          batch_(checkedCount(count), {.skipTitle = skipTitle}, checkedThreads(threads), checkedCap(maxEpisodeSteps),
                 true) {}

    py::tuple reset() {
        py::list observations(batch_.size());
        std::vector<session::ResultDigest> digests =
            resetEach([&](std::size_t i, py::object observation) { observations[i] = std::move(observation); });
        return py::make_tuple(std::move(observations), Infos(std::move(digests)));
    }

    // reset and step in Gymnasium's vector form: a tuple of observations, numpy arrays, and the
    // infos as a dict of arrays (vectorInfos).
    py::tuple resetArrays() {
        py::tuple observations(batch_.size());
        const std::vector<session::ResultDigest> digests = resetEach([&](std::size_t i, py::object observation) {
            PyTuple_SET_ITEM(observations.ptr(), static_cast<Py_ssize_t>(i), observation.release().ptr());
        });
        return py::make_tuple(std::move(observations), vectorInfos(digests));
    }

    py::tuple step(const py::handle& lines) {
        const std::size_t n = batch_.size();
        py::list observations(n), rewards(n), terminated(n), truncated(n);
        std::vector<session::ResultDigest> digests =
            stepEach(lines, [&](std::size_t i, py::object observation, const session::ResultDigest& digest) {
                const auto at = static_cast<Py_ssize_t>(i);
                PyList_SET_ITEM(observations.ptr(), at, observation.release().ptr());
                PyObject* reward = PyLong_FromLong(digest.reward);
                if (reward == nullptr) throw py::error_already_set();
                PyList_SET_ITEM(rewards.ptr(), at, reward);
                PyList_SET_ITEM(terminated.ptr(), at, newBool(digest.terminated));
                PyList_SET_ITEM(truncated.ptr(), at, newBool(digest.truncated));
            });
        return py::make_tuple(std::move(observations), std::move(rewards), std::move(terminated), std::move(truncated),
                              Infos(std::move(digests)));
    }

    py::tuple stepArrays(const py::handle& lines) {
        const Numpy& np = Numpy::get();
        const std::size_t n = batch_.size();
        py::tuple observations(n);
        auto rewards = np.empty<double>(np.float64, n);
        auto terminated = np.empty<NumpyBool>(np.boolean, n);
        auto truncated = np.empty<NumpyBool>(np.boolean, n);
        const std::vector<session::ResultDigest> digests =
            stepEach(lines, [&](std::size_t i, py::object observation, const session::ResultDigest& digest) {
                PyTuple_SET_ITEM(observations.ptr(), static_cast<Py_ssize_t>(i), observation.release().ptr());
                rewards.second[i] = digest.reward;
                terminated.second[i] = digest.terminated ? 1 : 0;
                truncated.second[i] = digest.truncated ? 1 : 0;
            });
        return py::make_tuple(std::move(observations), std::move(rewards.first), std::move(terminated.first),
                              std::move(truncated.first), vectorInfos(digests));
    }

    // Every game's valid-action mask and compact observation, made on the batch's threads
    // with the interpreter lock let go; kept until the next step or reset.
    void computeFacts() {
        if (factsFresh_) return;
        {
            py::gil_scoped_release free;
            batch_.computeFacts();
        }
        factsFresh_ = true;
    }
    py::object actionMasks() {
        const Busy::Hold hold(busy_);
        computeFacts();
        const std::size_t k = session::Batch::maskSize();
        return viewOf(batch_.mask(0), batch_.size() * k, "?", {batch_.size(), k});
    }
    py::object compactObservations() {
        const Busy::Hold hold(busy_);
        computeFacts();
        constexpr std::size_t d = session::compactObservationSize;
        return viewOf(batch_.observation(0), batch_.size() * d * sizeof(float), "f", {batch_.size(), d});
    }
    py::list validActions() {
        const Busy::Hold hold(busy_);
        computeFacts();
        const std::vector<std::string>& candidates = session::Session::candidateActions();
        std::vector<py::str> lines(candidates.begin(), candidates.end());
        py::list all(batch_.size());
        for (std::size_t i = 0; i < batch_.size(); ++i) {
            py::list valid;
            const std::uint8_t* mask = batch_.mask(i);
            for (std::size_t a = 0; a < candidates.size(); ++a) {
                if (mask[a] != 0) valid.append(lines[a]);
            }
            all[i] = std::move(valid);
        }
        return all;
    }

    std::vector<std::uint64_t> stateHashes() const {
        const Busy::Hold hold(busy_);
        std::vector<std::uint64_t> hashes(batch_.size());
        for (std::size_t i = 0; i < batch_.size(); ++i) hashes[i] = batch_.game(i).stateHash();
        return hashes;
    }
    std::size_t size() const { return batch_.size(); }
    std::size_t threads() const { return batch_.threads(); }
    bool skipTitle() const { return skipTitle_; }
    std::optional<int> maxEpisodeSteps() const {
        if (batch_.maxEpisodeSteps() == 0) return std::nullopt;
        return batch_.maxEpisodeSteps();
    }

private:
    // Resets every game, handing each game's observation to `take`; gives the digests.
    template <class Take>
    std::vector<session::ResultDigest> resetEach(Take&& take) {
        const Busy::Hold hold(busy_);
        {
            py::gil_scoped_release free;
            factsFresh_ = false;
            batch_.reset();
        }
        std::vector<session::ResultDigest> digests(batch_.size());
        for (std::size_t i = 0; i < batch_.size(); ++i) {
            take(i, answerOf(i, batch_.digest(i)));
            digests[i] = batch_.digest(i);
        }
        return digests;
    }

    // Steps every game by its line, handing each game's observation and digest to `take` as
    // its block lands; gives the digests.
    template <class Take>
    std::vector<session::ResultDigest> stepEach(const py::handle& lines, Take&& take) {
        if (!PyList_Check(lines.ptr()) && !PyTuple_Check(lines.ptr())) {
            throw py::type_error("VectorGame.step takes a list of command lines, not " + typeName(lines));
        }
        // A list of its own, holding each line: the batch reads the lines' text in place, and
        // another thread could change the caller's list while the interpreter lock is let go.
        const auto sequence = py::reinterpret_steal<py::list>(PySequence_List(lines.ptr()));
        if (!sequence) throw py::error_already_set();
        const Busy::Hold hold(busy_);
        views_.resize(static_cast<std::size_t>(py::len(sequence)));
        for (std::size_t i = 0; i < views_.size(); ++i) {
            try {
                views_[i] = lineOf(sequence[i]);
            } catch (const BadInput& error) {
                throw BadInput("line " + std::to_string(i) + ": " + error.what());
            }
        }
        batch_.begin(views_);  // checks every line and sets the threads going
        factsFresh_ = false;
        // The threads step the games with the interpreter lock let go; this thread makes the
        // results of each block as it lands, and lets go of the lock while it waits for one.
        struct Finish {
            session::Batch& batch;
            bool done = false;
            ~Finish() {
                if (done) return;
                py::gil_scoped_release free;
                try {
                    batch.finish();
                } catch (...) {
                    // The error being unwound for is the one to report.
                }
            }
        } finish{batch_};
        std::vector<session::ResultDigest> digests(batch_.size());
        for (std::size_t block = 0; block < batch_.blocks(); ++block) {
            if (!batch_.blockReady(block)) {
                py::gil_scoped_release free;
                batch_.awaitBlock(block);
            }
            for (std::size_t i = batch_.blockFirst(block); i < batch_.blockLast(block); ++i) {
                const session::ResultDigest& digest = batch_.digest(i);
                take(i, answerOf(i, digest), digest);
                digests[i] = digest;
            }
        }
        finish.done = true;
        batch_.finish();  // the blocks are all in: this only collects the threads
        return digests;
    }

    // A batch that big is a mistake, not a workload: each game holds tens of kilobytes.
    static constexpr std::size_t maxGames = 1 << 20;
    static constexpr std::size_t maxThreads = 1024;

    static std::size_t checkedCount(std::size_t count) {
        if (count == 0 || count > maxGames) {
            throw BadInput("a VectorGame has 1 to " + std::to_string(maxGames) + " games, not " +
                           std::to_string(count));
        }
        return count;
    }
    static std::size_t checkedThreads(std::optional<std::size_t> threads) {
        if (!threads) return 0;
        if (*threads == 0 || *threads > maxThreads) {
            throw BadInput("threads is None or 1 to " + std::to_string(maxThreads) + ", not " +
                           std::to_string(*threads));
        }
        return *threads;
    }
    static int checkedCap(std::optional<int> cap) {
        if (!cap) return 0;
        if (*cap <= 0) throw BadInput("max_episode_steps is None or at least 1, not " + std::to_string(*cap));
        return *cap;
    }

    // Game i's answer as a str: by its number, once the batch has numbered it and it has been
    // made, without reading its text (which the stepping thread wrote, in another core's cache).
    py::object answerOf(std::size_t i, const session::ResultDigest& digest) {
        const std::uint32_t number = digest.answer;
        if (number < answers_.size() && answers_[number]) return answers_[number];
        py::str made = textObject(batch_.slot(i).text, digest.textHash);
        if (number != session::ResultDigest::noAnswer) {
            if (number >= answers_.size()) answers_.resize(std::size_t{number} + 1);
            answers_[number] = made;
        }
        return made;
    }

    bool skipTitle_;
    bool factsFresh_ = false;
    session::Batch batch_;
    std::vector<py::object> answers_;
    std::vector<std::string_view> views_;
    Busy busy_;
};

VectorGame& vector(const py::handle& self) { return live<VectorGame>(self, "VectorGame"); }

// The Infos a step returns: a sequence of info dicts.
void registerInfos(py::module_& m) {
    py::class_<Infos>(m, "Infos", doc("Infos"))
        .def("__len__", &Infos::size)
        .def("__getitem__", &Infos::at, py::arg("index"))
        .def(
            "__getitem__",
            [](Infos& infos, const py::slice& slice) {
                const py::list all = infos.all();
                PyObject* part = PyObject_GetItem(all.ptr(), slice.ptr());
                if (part == nullptr) throw py::error_already_set();
                return py::reinterpret_steal<py::object>(part);
            },
            py::arg("index"))
        .def("__iter__", [](Infos& infos) { return py::iter(infos.all()); })
        .def("__eq__",
             [](Infos& infos, const py::object& other) -> py::object {
                 if (py::isinstance<Infos>(other)) return py::bool_(infos.all().equal(other.cast<Infos&>().all()));
                 if (py::isinstance<py::list>(other)) return py::bool_(infos.all().equal(other));
                 return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             })
        .def("__repr__", [](Infos& infos) { return py::repr(infos.all()); })
        // Pickled as the list it stands for: every pybind11 class needs a __reduce__ of its
        // own, or protocols 0 and 1 abort in copyreg.
        .def("__reduce__",
             [](Infos& infos) { return py::make_tuple(py::type::of(py::list()), py::make_tuple(infos.all())); })
        .def("tolist", &Infos::all, doc("Infos.tolist"))
        .def("column", &Infos::column, py::arg("key"),
             "One key's value for every game, in a list (KeyError for a key the infos do not have).");
}

}  // namespace

void registerVectorGame(py::module_& m) {
    registerInfos(m);
    py::class_<VectorGame>(m, "VectorGame", doc("VectorGame"))
        .def(py::init<std::size_t, bool, std::optional<std::size_t>, std::optional<int>>(), py::arg("num_envs"),
             py::kw_only(), py::arg("skip_title") = true, py::arg("threads") = py::none(),
             py::arg("max_episode_steps") = py::none(), doc("VectorGame.__init__"))
        .def(
            "reset", [](const py::object& self) { return vector(self).reset(); }, doc("VectorGame.reset"))
        .def(
            "step", [](const py::object& self, const py::handle& commands) { return vector(self).step(commands); },
            py::arg("commands"), doc("VectorGame.step"))
        .def(
            "reset_arrays", [](const py::object& self) { return vector(self).resetArrays(); },
            doc("VectorGame.reset_arrays"))
        .def(
            "step_arrays",
            [](const py::object& self, const py::handle& commands) { return vector(self).stepArrays(commands); },
            py::arg("commands"), doc("VectorGame.step_arrays"))
        .def(
            "state_hashes", [](const py::object& self) { return vector(self).stateHashes(); },
            doc("VectorGame.state_hashes"))
        .def(
            "action_masks", [](const py::object& self) { return vector(self).actionMasks(); },
            doc("VectorGame.action_masks"))
        .def(
            "compact_observations", [](const py::object& self) { return vector(self).compactObservations(); },
            doc("VectorGame.compact_observations"))
        .def(
            "valid_actions", [](const py::object& self) { return vector(self).validActions(); },
            doc("VectorGame.valid_actions"))
        .def_property_readonly("num_envs", [](const py::object& self) { return vector(self).size(); })
        .def_property_readonly("threads", [](const py::object& self) { return vector(self).threads(); })
        .def_property_readonly("skip_title", [](const py::object& self) { return vector(self).skipTitle(); })
        .def_property_readonly("max_episode_steps",
                               [](const py::object& self) { return vector(self).maxEpisodeSteps(); })
        .def("__len__", [](const py::object& self) { return vector(self).size(); })
        .def("__reduce__", [](const py::object&) -> py::tuple {
            throw py::type_error(
                "a quobb.VectorGame cannot be pickled: pickle its settings and make a new one, "
                "or step Game objects, which pickle");
        });
}

}  // namespace programs::python
