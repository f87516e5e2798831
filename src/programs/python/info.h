#pragma once

// A game's status as Python objects: the info dicts every call returns, made from the status
// table (session/status_fields.h) field by field, and the arrays of Gymnasium's vector form.

#include <pybind11/pybind11.h>

#include <vector>

#include "session/batch.h"
#include "session/session.h"

namespace programs::python {

namespace py = pybind11;

// The answer text as a str, made once for each text seen (up to a bound); `hash` is its
// std::hash, where the caller has it.
py::str textObject(const std::string& answer);
py::str textObject(const std::string& answer, std::size_t hash);

// The info dict of every call, from the session's result alone (through its digest, which a
// batch makes on its own threads).
py::dict infoOf(const session::ResultDigest& result);
py::dict infoOf(const session::StepResult& result);

// One field's value for a digest, as its dict holds it; KeyError for a key no info has.
py::object fieldOf(const py::str& key, const session::ResultDigest& result);

// A step's infos as Gymnasium's vector environments give them: for each key of the info dict,
// in the same order, an array with every game's value (int64, bool, or objects: the same str
// and tuple objects the dicts hold), and beside it "_" + key, the mask of the games that have
// the key: all of them, one array shared by every key.
py::dict vectorInfos(const std::vector<session::ResultDigest>& digests);

// The status table as the module gives it: (name, type, description), in its order.
py::list statusFieldRows();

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
    static Numpy& get();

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

}  // namespace programs::python
