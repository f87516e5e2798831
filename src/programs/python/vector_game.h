#pragma once

// quobb.VectorGame: many games stepped at once over a pool of threads, and the Infos its
// steps return.

#include <pybind11/pybind11.h>

namespace programs::python {

// Adds the classes Infos and VectorGame to the module.
void registerVectorGame(pybind11::module_& m);

}  // namespace programs::python
