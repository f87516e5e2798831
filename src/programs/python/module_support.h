#pragma once

// What every class of the Python module shares: turning Python's arguments into the game's,
// with the errors a bad one gets, and the guards every method goes through.

#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace programs::python {

namespace py = pybind11;

// The docstring of `name` ("Game.step", "" for the module's), as the stubs give it (the build
// makes stub_docs.h from _quobb.pyi): a name they give none is a fault found at import.
const char* doc(std::string_view name);

std::string typeName(const py::handle& object);

// A command line's bytes, seen in the str itself (valid while it lives). It must be a str;
// a character beyond ASCII (a lone surrogate too) is refused as the session refuses a byte.
std::string_view lineOf(const py::handle& line);

// A wait's milliseconds: an int (or anything with __index__, not a bool), 0 to a day.
std::int64_t millisecondsOf(const py::handle& ms);

// A saved state's bytes (TypeError for anything but bytes).
std::string stateOf(const py::handle& state);

// `count` values of `format` ("?" flags, "f" float32) as a read-only memoryview of `shape`,
// over a bytes object of its own: numpy.asarray takes it without copying, and the module
// needs no numpy.
py::object viewOf(const void* data, std::size_t bytes, const char* format, const std::vector<std::size_t>& shape);

// The lines with a newline after each.
std::string joined(const std::vector<std::string>& lines);

// Sets key to a new reference, which it takes.
void put(PyObject* dict, const py::str& key, PyObject* value);

PyObject* newBool(bool value);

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

}  // namespace programs::python
