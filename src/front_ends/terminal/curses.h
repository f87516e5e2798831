#pragma once

// ncursesw for the terminal front end's own files only.
#include <curses.h>

// curses defines these as macros; the screen model has members of the same names.
#undef border
#undef clear
#undef erase
