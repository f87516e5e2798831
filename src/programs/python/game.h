#pragma once

// quobb.Game: one game in virtual time, stepped one command at a time.

#include <pybind11/pybind11.h>

namespace programs::python {

// Adds the class Game to the module.
void registerGame(pybind11::module_& m);

}  // namespace programs::python
