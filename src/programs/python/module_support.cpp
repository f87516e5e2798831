#include "programs/python/module_support.h"

#include <cstdio>
#include <stdexcept>

#include "session/session.h"
#include "stub_docs.h"

namespace programs::python {

using session::BadInput;

const char* doc(std::string_view name) {
    for (const auto& [stubbed, text] : stubDocs) {
        if (stubbed == name) return text;
    }
    throw std::logic_error("the stubs give no docstring for " + std::string(name));
}

std::string typeName(const py::handle& object) {
    return py::str(py::type::of(object).attr("__name__")).cast<std::string>();
}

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

py::object viewOf(const void* data, std::size_t bytes, const char* format, const std::vector<std::size_t>& shape) {
    const py::bytes owned(static_cast<const char*>(data), bytes);
    py::list dims;
    for (std::size_t dim : shape) dims.append(dim);
    return py::memoryview(owned).attr("cast")(format, dims);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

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

}  // namespace programs::python
