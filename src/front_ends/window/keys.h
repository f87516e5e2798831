#pragma once

#include <SDL.h>

#include <vector>

#include "console/front_end.h"

namespace front_ends::window {

// What one SDL event asks of the window front end.
struct EventMeaning {
    enum class Action { None, Keys, ToggleFullscreen, Close, Interrupt };
    Action action = Action::None;
    std::vector<console::Key> keys;  // for Keys, in order
};

// The keys the terminal gives, from SDL key and text events: printable characters 32 to 126
// as typed, Backspace, Left, Esc and Enter; F11 and Alt+Enter toggle full screen, Ctrl+Q
// and the window manager's close end the program, Ctrl+C interrupts it as in a terminal;
// everything else means nothing.
EventMeaning meaningOf(const SDL_Event& event);

}  // namespace front_ends::window
