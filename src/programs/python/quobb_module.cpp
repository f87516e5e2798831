// The game as a Python module: one Game object per game, stepped one command at a time in
// the manner of reinforcement-learning environments (reset, step, valid actions, saved
// states), and a VectorGame that steps many over a pool of threads; without depending on
// any of those environments' libraries.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/endgame/progress.h"
#include "game/loop/facts.h"
#include "game/world/room_table.h"
#include "game/world/world_state.h"
#include "session/batch.h"
#include "session/session.h"

namespace py = pybind11;

namespace {

using session::BadInput;

std::string typeName(const py::handle& object) {
    return py::str(py::type::of(object).attr("__name__")).cast<std::string>();
}

// A command line's bytes, seen in the str itself (valid while it lives). It must be a str;
// a character beyond ASCII (a lone surrogate too) is refused as the session refuses a byte.
std::string_view lineOf(const py::handle& line) {
    if (!PyUnicode_Check(line.ptr())) throw py::type_error("a command line is a str, not " + typeName(line));
    if (!PyUnicode_IS_ASCII(line.ptr())) {
        const Py_ssize_t length = PyUnicode_GET_LENGTH(line.ptr());
        for (Py_ssize_t i = 0; i < length; ++i) {
            const Py_UCS4 ch = PyUnicode_READ_CHAR(line.ptr(), i);
            if (ch > 126) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
                throw BadInput("a command line holds only printable ASCII; the character " + std::string(code) +
                               " at position " + std::to_string(i) + " is not");
            }
        }
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(line.ptr(), &size);
    if (data == nullptr) throw py::error_already_set();
    return {data, static_cast<std::size_t>(size)};
}

// A wait's milliseconds: an int (or anything with __index__, not a bool), 0 to a day.
std::int64_t millisecondsOf(const py::handle& ms) {
    if (PyBool_Check(ms.ptr()) || !PyIndex_Check(ms.ptr())) {
        throw py::type_error("wait takes whole milliseconds, an int, not " + typeName(ms));
    }
    const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(ms.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (value == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
    const std::string shown = py::str(index).cast<std::string>();
    if (overflow < 0 || (overflow == 0 && value < 0)) {
        throw BadInput("time only goes on: wait takes 0 ms or more, not " + shown);
    }
    if (overflow > 0 || value > session::Session::maxAdvanceMillis) {
        throw BadInput("wait takes at most " + std::to_string(session::Session::maxAdvanceMillis) +
                       " ms (a day) at a time, not " + shown);
    }
    return value;
}

std::string stateOf(const py::handle& state) {
    if (!py::isinstance<py::bytes>(state)) {
        throw py::type_error("a saved state is bytes from get_state(), not " + typeName(state));
    }
    return state.cast<std::string>();
}

// The Python objects every info dict is made of, made once: a step then makes no strings but
// its answer's, and that only the first time it is seen.
struct Names {
    py::str score{"score"}, maxScore{"max_score"}, moves{"moves"}, room{"room"}, inventory{"inventory"},
        itemsHere{"items_here"}, progress{"progress"}, done{"done"}, won{"won"}, exitStatus{"exit_status"};
    std::vector<py::str> rooms;
    std::unordered_map<std::string_view, py::str> items;
    // Every set of items made into a tuple so far, by the mask of its items.
    std::vector<py::object> itemSets =
        std::vector<py::object>(std::size_t{1} << (world::lastItem - world::firstItem + 1));
    // Likewise every set of progress rows, by its mask.
    std::vector<py::object> progressSets = std::vector<py::object>(std::size_t{1} << endgame::progressTable.size());
    std::vector<py::str> progressNames;
    py::str noRoom{""};
    // The info dict that every other is copied from, made at the first, and what it says.
    py::object infoTemplate;
    session::ResultDigest usualInfo{.maxScore = game::maxScore};
    // Answers seen so far, by their std::hash, up to a bound: the game's answers are few, a
    // program's typing is not. Two texts of one hash keep the first; the second is made anew.
    static constexpr std::size_t maxTexts = 1 << 14;
    struct Text {
        std::string text;
        py::str object;
    };
    std::unordered_map<std::size_t, Text> texts;

    Names() {
        for (std::size_t room = 0; room < world::roomCount; ++room) {
            rooms.emplace_back(std::string(session::roomTitle(static_cast<world::RoomId>(room))));
        }
        for (world::ItemId item = world::firstItem; item <= world::lastItem; ++item) {
            const std::string_view name = world::itemName(item);
            items.emplace(name, py::str(std::string(name)));
        }
        for (const endgame::ProgressRow& row : endgame::progressTable)
            progressNames.emplace_back(std::string(row.name));
    }

    py::str text(const std::string& answer, std::size_t hash) {
        if (auto found = texts.find(hash); found != texts.end()) {
            if (found->second.text == answer) return found->second.object;
            return py::str(answer);
        }
        py::str made(answer);
        if (texts.size() < maxTexts) texts.emplace(hash, Text{answer, made});
        return made;
    }
    py::str text(const std::string& answer) { return text(answer, std::hash<std::string_view>{}(answer)); }
    py::str text(const std::string& answer, const session::ResultDigest& digest) {
        return text(answer, digest.textHash);
    }
};

Names& names() {
    // Never destroyed: Python objects must not be released after the interpreter is gone.
    static Names* const made = new Names();
    return *made;
}

// A tuple of the items of a digest's mask, by the names commands take, in the game's order:
// each set of items is made into a tuple once, then shared (tuples do not change).
PyObject* itemTuple(std::uint16_t mask) {
    Names& n = names();
    py::object& made = n.itemSets[mask];
    if (!made) {
        const std::vector<std::string_view> items = session::itemsOf(mask);
        py::tuple tuple(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) tuple[i] = n.items.at(items[i]);
        made = std::move(tuple);
    }
    return made.inc_ref().ptr();
}

// A tuple of the progress rows of a digest's mask, in the table's order, each made once.
PyObject* progressTuple(std::uint16_t mask) {
    Names& n = names();
    py::object& made = n.progressSets[mask];
    if (!made) {
        py::list rows;
        for (std::size_t row = 0; row < endgame::progressTable.size(); ++row) {
            if ((mask & (1u << row)) != 0) rows.append(n.progressNames[row]);
        }
        made = py::tuple(rows);
    }
    return made.inc_ref().ptr();
}

// Sets key to a new reference, which it takes.
void put(PyObject* dict, const py::str& key, PyObject* value) {
    if (value == nullptr) throw py::error_already_set();
    const int failed = PyDict_SetItem(dict, key.ptr(), value);
    Py_DECREF(value);
    if (failed != 0) throw py::error_already_set();
}

PyObject* newBool(bool value) {
    PyObject* object = value ? Py_True : Py_False;
    Py_INCREF(object);
    return object;
}

PyObject* roomObject(const session::ResultDigest& result) {
    const Names& n = names();
    PyObject* room = result.room >= 0 ? n.rooms[static_cast<std::size_t>(result.room)].ptr() : n.noRoom.ptr();
    Py_INCREF(room);
    return room;
}

// The info dict of a digest, made key by key.
py::dict freshInfo(const session::ResultDigest& result) {
    const Names& n = names();
    auto dict = py::reinterpret_steal<py::dict>(_PyDict_NewPresized(10));
    if (!dict) throw py::error_already_set();
    PyObject* d = dict.ptr();
    put(d, n.score, PyLong_FromLong(result.score));
    put(d, n.maxScore, PyLong_FromLong(result.maxScore));
    put(d, n.moves, PyLong_FromLong(result.moves));
    put(d, n.room, roomObject(result));
    put(d, n.inventory, itemTuple(result.inventory));
    put(d, n.itemsHere, itemTuple(result.itemsHere));
    put(d, n.progress, progressTuple(result.progress));
    put(d, n.done, newBool(result.done));
    put(d, n.won, newBool(result.won));
    put(d, n.exitStatus, PyLong_FromLong(result.exitStatus));
    return dict;
}

// The info dict of every call, from the session's result alone (through its digest, which a
// batch makes on its own threads): a batch makes one for every game at every step. Each is a
// copy of one made for the values most steps share (a copy takes the keys' table whole, where
// inserting hashes and places each key), with what differs set after: the same keys in the
// same order, the same objects as values.
py::dict infoOf(const session::ResultDigest& result) {
    Names& n = names();
    const session::ResultDigest& usual = n.usualInfo;
    if (!n.infoTemplate) n.infoTemplate = freshInfo(usual);
    auto dict = py::reinterpret_steal<py::dict>(PyDict_Copy(n.infoTemplate.ptr()));
    if (!dict) throw py::error_already_set();
    PyObject* d = dict.ptr();
    if (result.score != usual.score) put(d, n.score, PyLong_FromLong(result.score));
    if (result.maxScore != usual.maxScore) put(d, n.maxScore, PyLong_FromLong(result.maxScore));
    if (result.moves != usual.moves) put(d, n.moves, PyLong_FromLong(result.moves));
    if (result.room != usual.room) put(d, n.room, roomObject(result));
    if (result.inventory != usual.inventory) put(d, n.inventory, itemTuple(result.inventory));
    if (result.itemsHere != usual.itemsHere) put(d, n.itemsHere, itemTuple(result.itemsHere));
    if (result.progress != usual.progress) put(d, n.progress, progressTuple(result.progress));
    if (result.done != usual.done) put(d, n.done, newBool(result.done));
    if (result.won != usual.won) put(d, n.won, newBool(result.won));
    if (result.exitStatus != usual.exitStatus) put(d, n.exitStatus, PyLong_FromLong(result.exitStatus));
    return dict;
}

py::dict infoOf(const session::StepResult& result) { return infoOf(session::digestOf(result, {})); }

// `count` values of `format` ("?" flags, "f" float32) as a read-only memoryview of `shape`,
// over a bytes object of its own: numpy.asarray takes it without copying, and the module
// needs no numpy.
py::object viewOf(const void* data, std::size_t bytes, const char* format, const std::vector<std::size_t>& shape) {
    const py::bytes owned(static_cast<const char*>(data), bytes);
    py::list dims;
    for (std::size_t dim : shape) dims.append(dim);
    return py::memoryview(owned).attr("cast")(format, dims);
}

// Every room with its exits, and every item where it is now: what a player finds out only by
// walking the house.
py::dict privilegedFacts(const world::WorldState& state) {
    using world::Leads;
    static constexpr std::pair<world::Word, const char*> directions[] = {
        {world::Word::North, "N"}, {world::Word::South, "S"}, {world::Word::East, "E"},
        {world::Word::West, "W"},  {world::Word::Up, "U"},    {world::Word::Down, "D"}};
    py::list rooms;
    for (std::size_t id = 0; id < world::roomCount; ++id) {
        const world::Room& room = world::roomById(static_cast<world::RoomId>(id));
        py::dict exits;
        py::dict special;
        for (const auto& [word, spelled] : directions) {
            const world::Way way = room.way(word);
            if (way.leads == Leads::Nowhere) continue;
            // The deposit room is left by N to the room it was entered from.
            exits[spelled] =
                std::string(session::roomTitle(way.leads == Leads::DepositRoom ? world::rooms::deposit : way.to));
            if (way.leads == Leads::Descent) special[spelled] = "the ride down the stairs";
        }
        if (room.id == world::rooms::deposit) exits["N"] = std::string(session::roomTitle(world::rooms::downstairs));
        py::dict row;
        row["name"] = std::string(room.title);
        row["key"] = std::string(room.key);
        row["exits"] = std::move(exits);
        row["rides"] = std::move(special);
        rooms.append(std::move(row));
    }
    py::list objects;
    for (world::ItemId item = world::firstItem; item <= world::lastItem; ++item) {
        const world::Location at = state.itemLocation[static_cast<std::size_t>(item)];
        py::dict row;
        row["name"] = std::string(world::itemName(item));
        if (at == world::carried) {
            row["location"] = "carried";
        } else if (const std::optional<world::RoomId> room = at.room()) {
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

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// One object is used by one thread at a time; a second thread that comes while the first has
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
        return py::make_tuple(names().text(joined(result.lines)), infoOf(result));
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
        return py::make_tuple(names().text(text_, digest.textHash), static_cast<int>(result_.score - scoreBefore),
                              result_.done, false, infoOf(digest));
    }

    session::Options options_;
    session::Session session_;
    session::StepResult result_;
    std::string text_;
    Busy busy_;
};

// An object made by __new__ alone was never constructed: pybind11 would hand its methods
// memory that holds no object. Every method finds its object here, which refuses that (and
// an object of another type, in a call through the class).
template <class T>
T& live(const py::handle& self, const char* name) {
    if (!py::isinstance<T>(self))
        throw py::type_error(std::string("expected a quobb.") + name + ", not " + typeName(self));
    auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
    const py::detail::value_and_holder held =
        instance->get_value_and_holder(py::detail::get_type_info(typeid(T)), false);
    if (!held || !held.holder_constructed()) {
        throw py::type_error(std::string("this quobb.") + name + " was never made: make one with quobb." + name + "()");
    }
    return *held.value_ptr<T>();
}

Game& live(const py::handle& self) { return live<Game>(self, "Game"); }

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
        const Names& n = names();
        py::list out(digests_.size());
        for (std::size_t i = 0; i < digests_.size(); ++i) {
            if (made_[i]) {
                out[i] = made_[i][key];
                continue;
            }
            const session::ResultDigest& d = digests_[i];
            if (key.equal(n.score))
                out[i] = py::int_(d.score);
            else if (key.equal(n.maxScore))
                out[i] = py::int_(d.maxScore);
            else if (key.equal(n.moves))
                out[i] = py::int_(d.moves);
            else if (key.equal(n.room))
                out[i] = d.room >= 0 ? n.rooms[static_cast<std::size_t>(d.room)] : n.noRoom;
            else if (key.equal(n.inventory))
                out[i] = py::reinterpret_steal<py::object>(itemTuple(d.inventory));
            else if (key.equal(n.itemsHere))
                out[i] = py::reinterpret_steal<py::object>(itemTuple(d.itemsHere));
            else if (key.equal(n.progress))
                out[i] = py::reinterpret_steal<py::object>(progressTuple(d.progress));
            else if (key.equal(n.done))
                out[i] = py::bool_(d.done);
            else if (key.equal(n.won))
                out[i] = py::bool_(d.won);
            else if (key.equal(n.exitStatus))
                out[i] = py::int_(d.exitStatus);
            else
                throw py::key_error(key);
        }
        return out;
    }

private:
    std::vector<session::ResultDigest> digests_;
    std::vector<py::object> made_;
};

// One-dimensional numpy arrays, made through numpy's own Python API and written through their
// buffers: the module needs numpy only for these (a VectorGame's arrays, what Gymnasium's
// vector environments hand out), and no build against numpy's headers.
class Numpy {
    // First: the dtypes below are made from it.
    py::object numpy_ = py::module_::import("numpy");
    py::object empty_ = numpy_.attr("empty");

    Numpy() = default;
    py::object dtype(const char* name) const { return numpy_.attr("dtype")(name); }

public:
    static Numpy& get() {
        // Never destroyed, as names(); numpy is imported at the first array.
        static Numpy* const made = new Numpy();
        return *made;
    }

    const py::object int64 = dtype("int64"), float64 = dtype("float64"), boolean = dtype("bool"),
                     object = dtype("object");

    // A new array of n elements of one of the dtypes above, and where its elements lie.
    template <class T>
    std::pair<py::object, T*> empty(const py::object& type, std::size_t n) const {
        py::object array = empty_(n, type);
        Py_buffer view;
        if (PyObject_GetBuffer(array.ptr(), &view, PyBUF_WRITABLE) != 0) throw py::error_already_set();
        T* data = static_cast<T*>(view.buf);
        const bool fits = view.itemsize == static_cast<Py_ssize_t>(sizeof(T));
        PyBuffer_Release(&view);  // the array keeps its memory while it lives
        if (!fits) throw std::runtime_error("numpy made an array of another element size than asked");
        return {std::move(array), data};
    }
};

// numpy's bool is one byte holding 0 or 1.
using NumpyBool = unsigned char;
static_assert(sizeof(NumpyBool) == 1);

// Object arrays start filled with None; each element written here takes a new reference.
void setObject(PyObject** element, PyObject* value) {
    PyObject* old = *element;
    *element = value;
    Py_XDECREF(old);
}

// "_" + key, made once for each key (the keys are names()'s, which live for good).
const py::str& maskKey(const py::str& key) {
    static auto* const made = new std::unordered_map<PyObject*, py::str>();
    auto found = made->find(key.ptr());
    if (found == made->end()) found = made->emplace(key.ptr(), py::str("_" + key.cast<std::string>())).first;
    return found->second;
}

// A step's infos as Gymnasium's vector environments give them: for each key of the info dict,
// in the same order, an array with every game's value (int64, bool, or objects: the same str
// and tuple objects the dicts hold), and beside it "_" + key, the mask of the games that have
// the key: all of them, one array shared by every key.
py::dict vectorInfos(const std::vector<session::ResultDigest>& digests) {
    const Names& n = names();
    const Numpy& np = Numpy::get();
    const std::size_t count = digests.size();
    // A pair, not a structured binding, for the lambdas below to capture.
    const std::pair<py::object, NumpyBool*> all = np.empty<NumpyBool>(np.boolean, count);
    const py::object& mask = all.first;
    std::fill(all.second, all.second + count, NumpyBool{1});
    py::dict infos;
    const auto add = [&](const py::str& key, py::object array) {
        infos[key] = std::move(array);
        infos[maskKey(key)] = mask;
    };
    const auto numbers = [&](const py::str& key, auto field) {
        auto [array, out] = np.empty<std::int64_t>(np.int64, count);
        for (std::size_t i = 0; i < count; ++i) out[i] = field(digests[i]);
        add(key, std::move(array));
    };
    const auto flags = [&](const py::str& key, auto field) {
        auto [array, out] = np.empty<NumpyBool>(np.boolean, count);
        for (std::size_t i = 0; i < count; ++i) out[i] = field(digests[i]) ? 1 : 0;
        add(key, std::move(array));
    };
    const auto objects = [&](const py::str& key, auto field) {
        auto [array, out] = np.empty<PyObject*>(np.object, count);
        for (std::size_t i = 0; i < count; ++i) setObject(&out[i], field(digests[i]));
        add(key, std::move(array));
    };
    using Digest = session::ResultDigest;
    numbers(n.score, [](const Digest& d) { return d.score; });
    numbers(n.maxScore, [](const Digest& d) { return d.maxScore; });
    numbers(n.moves, [](const Digest& d) { return d.moves; });
    objects(n.room, [](const Digest& d) { return roomObject(d); });
    objects(n.inventory, [](const Digest& d) { return itemTuple(d.inventory); });
    objects(n.itemsHere, [](const Digest& d) { return itemTuple(d.itemsHere); });
    objects(n.progress, [](const Digest& d) { return progressTuple(d.progress); });
    flags(n.done, [](const Digest& d) { return d.done; });
    flags(n.won, [](const Digest& d) { return d.won; });
    numbers(n.exitStatus, [](const Digest& d) { return d.exitStatus; });
    return infos;
}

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
        py::str made = names().text(batch_.slot(i).text, digest);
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

    py::class_<Game>(m, "Game", "One game in virtual time; games are independent of one another.")
        .def(py::init<bool, bool>(), py::kw_only(), py::arg("skip_title") = true, py::arg("until_prompt") = true)
        .def(
            "reset",
            [](const py::object& self, std::optional<bool> skip, std::optional<bool> until) {
                return live(self).reset(skip, until);
            },
            py::kw_only(), py::arg("skip_title") = py::none(), py::arg("until_prompt") = py::none(),
            "A new game, up to its first prompt unless until_prompt is False: (observation, info).")
        .def(
            "step", [](const py::object& self, const py::handle& line) { return live(self).step(line); },
            py::arg("command"),
            "Types a command line: (observation, reward, terminated, truncated, info); reward is the score's change.\n"
            "A line typed while the game still plays is typed ahead: the game plays on to its prompt first.")
        .def(
            "wait", [](const py::object& self, const py::handle& ms) { return live(self).wait(ms); }, py::arg("ms"),
            "Lets ms milliseconds of virtual time pass (an int, 0 to 86400000), playing what falls due:\n"
            "(observation, reward, terminated, truncated, info), as step gives. After the end, GameOver.")
        .def(
            "keys", [](const py::object& self, const py::bytes& keys) { return live(self).keys(keys); },
            py::arg("keys"), "Raw key bytes, as a terminal would send them: (observation, info).")
        .def(
            "valid_actions", [](const py::object& self) { return live(self).validActions(); },
            "The command lines that change the world here, each tried on a copy.")
        .def(
            "candidate_actions",
            [](const py::object& self) {
                live(self);
                return session::Session::candidateActions();
            },
            "Every command line valid_actions() tries (the same for every game).")
        .def(
            "action_mask", [](const py::object& self) { return live(self).actionMask(); },
            "valid_actions() as one bool for each of candidate_actions(), in its order: a read-only memoryview\n"
            "(numpy.asarray takes it as a bool array).")
        .def(
            "compact_observation", [](const py::object& self) { return live(self).compactObservation(); },
            "The world as COMPACT_OBSERVATION_SIZE float32 numbers, a read-only memoryview: the room, the items\n"
            "carried, the items here, the preparations and the score over 100 (see docs/python.md).")
        .def(
            "privileged_facts", [](const py::object& self) { return live(self).facts(); },
            "Privileged facts, which a player is never shown: every room with its exits, every object and where it\n"
            "is now, the game's flags. For agents that are allowed to know the map (as Jericho's world objects).")
        .def(
            "get_state", [](const py::object& self) { return live(self).getState(); },
            "The whole game and its screen as bytes (picklable).")
        .def(
            "set_state", [](const py::object& self, const py::handle& state) { live(self).setState(state); },
            py::arg("state"), "Goes back to a state from get_state().")
        .def(
            "state_hash", [](const py::object& self) { return live(self).stateHash(); },
            "A hash of the world alone, not of the screen or the move count.")
        .def(
            "copy", [](const py::object& self) { return live(self).copy(); }, "An independent game in the same state.")
        .def("__copy__", [](const py::object& self) { return live(self).copy(); })
        .def(
            "__deepcopy__", [](const py::object& self, const py::handle&) { return live(self).copy(); },
            py::arg("memo"))
        .def(
            "screen", [](const py::object& self) { return live(self).screen(); },
            "The 25 rows of the screen, trailing blanks trimmed.")
        .def(
            "info", [](const py::object& self) { return live(self).info(); }, "Where the game stands, without a move.")
        .def_property_readonly("skip_title", [](const py::object& self) { return live(self).skipTitle(); })
        .def_property_readonly("until_prompt", [](const py::object& self) { return live(self).untilPrompt(); })
        .def_property_readonly(
            "at_prompt", [](const py::object& self) { return live(self).atPrompt(); },
            "Whether the game waits for a line with all it was given played.")
        // Pickled as Game() and __setstate__, which every protocol from 0 on can write.
        .def("__reduce__",
             [](const py::object& self) {
                 Game& game = live(self);
                 return py::make_tuple(py::type::of(self), py::tuple(), game.getPickled());
             })
        .def("__getstate__", [](const py::object& self) { return live(self).getPickled(); })
        // pybind11 takes a method named __setstate__ for a constructor, which a made game then
        // ignores: the package names this one __setstate__ in Python.
        .def(
            "_set_pickled", [](const py::object& self, const py::handle& saved) { live(self).setPickled(saved); },
            py::arg("state"),
            "Restores a pickled game in place; anything else raises TypeError or BadInput and changes nothing.");

    py::class_<Infos>(m, "Infos",
                      "A step's info dicts, one for each game, a sequence whose dicts are made when first read.")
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
        .def("tolist", &Infos::all, "Every info dict, in a list.")
        .def("column", &Infos::column, py::arg("key"),
             "One key's value for every game, in a list (KeyError for a key the infos do not have).");

    py::class_<VectorGame>(m, "VectorGame",
                           "Many games stepped at once over a pool of threads, the interpreter lock let go.\n\n"
                           "A game that ended (or reached max_episode_steps) on one step is reset on its next: that\n"
                           "step's line is not typed, and its result is the new game's first answer, with reward 0\n"
                           "and terminated and truncated False (Gymnasium's next-step autoreset).")
        .def(py::init<std::size_t, bool, std::optional<std::size_t>, std::optional<int>>(), py::arg("num_envs"),
             py::kw_only(), py::arg("skip_title") = true, py::arg("threads") = py::none(),
             py::arg("max_episode_steps") = py::none())
        .def(
            "reset", [](const py::object& self) { return vector(self).reset(); },
            "Every game anew: (observations, infos), a list and an Infos of num_envs each.")
        .def(
            "step", [](const py::object& self, const py::handle& commands) { return vector(self).step(commands); },
            py::arg("commands"),
            "One command line for each game: (observations, rewards, terminated, truncated, infos), lists of\n"
            "num_envs each and an Infos (a sequence of dicts). A wrong count or a bad line raises BadInput\n"
            "(TypeError for a non-str) before any game moves.")
        .def(
            "reset_arrays", [](const py::object& self) { return vector(self).resetArrays(); },
            "reset in Gymnasium's vector form: (observations, infos), a tuple of str and a dict of numpy arrays\n"
            "(each key's values and its mask \"_\" + key). Needs numpy.")
        .def(
            "step_arrays",
            [](const py::object& self, const py::handle& commands) { return vector(self).stepArrays(commands); },
            py::arg("commands"),
            "step in Gymnasium's vector form: (observations, rewards, terminated, truncated, infos), a tuple of\n"
            "str, numpy arrays of float64, bool and bool, and a dict of numpy arrays as reset_arrays gives. Needs\n"
            "numpy.")
        .def(
            "state_hashes", [](const py::object& self) { return vector(self).stateHashes(); },
            "Each game's state_hash(), in order.")
        .def(
            "action_masks", [](const py::object& self) { return vector(self).actionMasks(); },
            "Each game's action_mask(), made on the batch's threads: a read-only memoryview of num_envs rows\n"
            "of len(candidate_actions()) bools (a game that has ended, awaiting its reset, has none set).")
        .def(
            "compact_observations", [](const py::object& self) { return vector(self).compactObservations(); },
            "Each game's compact_observation(), made on the batch's threads: a read-only memoryview of num_envs\n"
            "rows of COMPACT_OBSERVATION_SIZE float32 numbers.")
        .def(
            "valid_actions", [](const py::object& self) { return vector(self).validActions(); },
            "Each game's valid_actions(), made on the batch's threads: a list of lists of str.")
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
