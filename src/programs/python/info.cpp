#include "programs/python/info.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "game/endgame/progress.h"
#include "game/loop/facts.h"
#include "game/world/world_state.h"
#include "programs/python/module_support.h"
#include "session/status_fields.h"

namespace programs::python {

namespace {

// The Python objects every info dict is made of, made once: a step then makes no strings but
// its answer's, and that only the first time it is seen.
struct Names {
    // The status table's names, in its order, and "_" + each, the key of its mask in the vector form.
    std::vector<py::str> keys, maskKeys;
    std::vector<py::str> rooms;
    std::unordered_map<std::string_view, py::str> items;
    // Every set of items made into a tuple so far, by the mask of its items.
    std::vector<py::object> itemSets =
        std::vector<py::object>(std::size_t{1} << (game::world::lastItem - game::world::firstItem + 1));
    // Likewise every set of progress rows, by its mask.
    std::vector<py::object> progressSets =
        std::vector<py::object>(std::size_t{1} << game::endgame::progressTable.size());
    std::vector<py::str> progressNames;
    py::str noRoom{""};
    // The info dict that every other is copied from, made at the first, and what it says.
    py::object infoTemplate;
    session::ResultDigest usualInfo{.maxScore = game::maxScore};
    // Each field's value in it, read once.
    std::array<int, session::statusFields.size()> usualValues{};
    // Answers seen so far, by their std::hash, up to a bound: the game's answers are few, a
    // program's typing is not. Two texts of one hash keep the first; the second is made anew.
    static constexpr std::size_t maxTexts = 1 << 14;
    struct Text {
        std::string text;
        py::str object;
    };
    std::unordered_map<std::size_t, Text> texts;

    Names() {
        for (std::size_t i = 0; i < session::statusFields.size(); ++i) {
            usualValues[i] = session::statusFields[i].digested(usualInfo);
        }
        for (const session::StatusField& field : session::statusFields) {
            keys.emplace_back(std::string(field.name));
            maskKeys.emplace_back("_" + std::string(field.name));
        }
        for (std::size_t room = 0; room < game::world::roomCount; ++room) {
            rooms.emplace_back(std::string(session::roomTitle(static_cast<game::world::RoomId>(room))));
        }
        for (game::world::ItemId item = game::world::firstItem; item <= game::world::lastItem; ++item) {
            const std::string_view name = game::world::itemName(item);
            items.emplace(name, py::str(std::string(name)));
        }
        for (const game::endgame::ProgressRow& row : game::endgame::progressTable)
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
        for (std::size_t row = 0; row < game::endgame::progressTable.size(); ++row) {
            if ((mask & (1u << row)) != 0) rows.append(n.progressNames[row]);
        }
        made = py::tuple(rows);
    }
    return made.inc_ref().ptr();
}

PyObject* roomObject(const Names& n, int room) {
    PyObject* object = room >= 0 ? n.rooms[static_cast<std::size_t>(room)].ptr() : n.noRoom.ptr();
    Py_INCREF(object);
    return object;
}

// A field's value for a digest as a new reference: the same objects for the same values.
PyObject* fieldObject(const session::StatusField& field, const session::ResultDigest& result) {
    const int value = field.digested(result);
    switch (field.form) {
        case session::DigestForm::Number: return PyLong_FromLong(value);
        case session::DigestForm::Flag: return newBool(value != 0);
        case session::DigestForm::Room: return roomObject(names(), value);
        case session::DigestForm::Items: return itemTuple(static_cast<std::uint16_t>(value));
        case session::DigestForm::Progress: return progressTuple(static_cast<std::uint16_t>(value));
    }
    throw std::logic_error("a status field of no known form");
}

// The info dict of a digest, made key by key.
py::dict freshInfo(const session::ResultDigest& result) {
    const Names& n = names();
    auto dict = py::reinterpret_steal<py::dict>(_PyDict_NewPresized(session::statusFields.size()));
    if (!dict) throw py::error_already_set();
    for (std::size_t i = 0; i < session::statusFields.size(); ++i) {
        put(dict.ptr(), n.keys[i], fieldObject(session::statusFields[i], result));
    }
    return dict;
}

// Object arrays start filled with None; each element written here takes a new reference.
void setObject(PyObject** element, PyObject* value) {
    PyObject* old = *element;
    *element = value;
    Py_XDECREF(old);
}

}  // namespace

py::str textObject(const std::string& answer) { return names().text(answer); }
py::str textObject(const std::string& answer, std::size_t hash) { return names().text(answer, hash); }

// A batch makes one for every game at every step. Each is a copy of one made for the values
// most steps share (a copy takes the keys' table whole, where inserting hashes and places each
// key), with what differs set after: the same keys in the same order, the same objects as values.
py::dict infoOf(const session::ResultDigest& result) {
    Names& n = names();
    const session::ResultDigest& usual = n.usualInfo;
    if (!n.infoTemplate) n.infoTemplate = freshInfo(usual);
    auto dict = py::reinterpret_steal<py::dict>(PyDict_Copy(n.infoTemplate.ptr()));
    if (!dict) throw py::error_already_set();
    for (std::size_t i = 0; i < session::statusFields.size(); ++i) {
        const session::StatusField& field = session::statusFields[i];
        if (field.digested(result) != n.usualValues[i]) put(dict.ptr(), n.keys[i], fieldObject(field, result));
    }
    return dict;
}

py::dict infoOf(const session::StepResult& result) { return infoOf(session::digestOf(result, {})); }

py::object fieldOf(const py::str& key, const session::ResultDigest& result) {
    const Names& n = names();
    for (std::size_t i = 0; i < session::statusFields.size(); ++i) {
        if (key.equal(n.keys[i])) {
            return py::reinterpret_steal<py::object>(fieldObject(session::statusFields[i], result));
        }
    }
    throw py::key_error(key);
}

Numpy& Numpy::get() {
    // Never destroyed, as names(); numpy is imported at the first array.
    static Numpy* const made = new Numpy();
    return *made;
}

py::dict vectorInfos(const std::vector<session::ResultDigest>& digests) {
    const Names& n = names();
    const Numpy& np = Numpy::get();
    const std::size_t count = digests.size();
    auto [mask, all] = np.empty<NumpyBool>(np.boolean, count);
    std::fill(all, all + count, NumpyBool{1});
    py::dict infos;
    for (std::size_t f = 0; f < session::statusFields.size(); ++f) {
        const session::StatusField& field = session::statusFields[f];
        py::object array;
        if (field.form == session::DigestForm::Number) {
            auto [made, out] = np.empty<std::int64_t>(np.int64, count);
            for (std::size_t i = 0; i < count; ++i) out[i] = field.digested(digests[i]);
            array = std::move(made);
        } else if (field.form == session::DigestForm::Flag) {
            auto [made, out] = np.empty<NumpyBool>(np.boolean, count);
            for (std::size_t i = 0; i < count; ++i) out[i] = field.digested(digests[i]) != 0 ? 1 : 0;
            array = std::move(made);
        } else {
            auto [made, out] = np.empty<PyObject*>(np.object, count);
            for (std::size_t i = 0; i < count; ++i) setObject(&out[i], fieldObject(field, digests[i]));
            array = std::move(made);
        }
        infos[n.keys[f]] = std::move(array);
        infos[n.maskKeys[f]] = mask;
    }
    return infos;
}

py::list statusFieldRows() {
    py::list rows;
    for (const session::StatusField& field : session::statusFields) {
        py::handle type;
        switch (field.type) {
            case session::FieldType::Integer: type = reinterpret_cast<PyObject*>(&PyLong_Type); break;
            case session::FieldType::Boolean: type = reinterpret_cast<PyObject*>(&PyBool_Type); break;
            case session::FieldType::Text: type = reinterpret_cast<PyObject*>(&PyUnicode_Type); break;
            case session::FieldType::TextList: type = reinterpret_cast<PyObject*>(&PyTuple_Type); break;
        }
        rows.append(py::make_tuple(std::string(field.name), type, std::string(field.description)));
    }
    return rows;
}

}  // namespace programs::python
